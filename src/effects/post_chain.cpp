#include "effects/post_chain.h"

#include "effects/echo.h"
#include "effects/one_pole_filters.h"

namespace {

constexpr std::uint32_t ShortEchoFrames = 3500; // 0.159 s
constexpr float ShortEchoGain = 0.2f;
constexpr std::uint32_t LongEchoFrames = 6000; // 0.272 s
constexpr float LongEchoGain = 0.3f;

// The pulse lead gets a brighter top; the positive noise a softer one.
constexpr std::int32_t BoostedChannel = 2;
constexpr float BoostCoefficient = 0.3f;
constexpr std::int32_t SmoothedChannel = 11;
constexpr float SmoothingCoefficient = 0.5f;

} // namespace

void applyPostChain(std::int32_t channel)
{
    addEcho(ShortEchoFrames, ShortEchoGain);
    // The second echo repeats the first one's repeats as well.
    addEcho(LongEchoFrames, LongEchoGain);
    if (channel == BoostedChannel) {
        highBoostTrack(BoostCoefficient);
    }
    if (channel == SmoothedChannel) {
        lowPassTrack(SmoothingCoefficient);
    }
}

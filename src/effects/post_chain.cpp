/*
 * Builds a channel's effects as a short list of plain data and runs that list in place over the
 * whole track buffer. The tile-based chains take their stages from the same list, so a change to a
 * constant or to the order here reaches them too.
 */
#include "effects/post_chain.h"

#include "effects/echo.h"
#include "effects/one_pole_filters.h"

namespace {

constexpr ChainStage ShortEcho = {ChainStage::Echo, 3500, 0.2f}; // 0.159 s
// The second echo repeats the first one's repeats as well.
constexpr ChainStage LongEcho = {ChainStage::Echo, 6000, 0.3f}; // 0.272 s

// The pulse lead gets a brighter top; the positive noise a softer one.
constexpr std::int32_t BoostedChannel = 2;
// Gain 1 / 1.3, about 0.77, at 0 Hz and 1 / 0.7, about 1.43, at 11,025 Hz.
constexpr ChainStage Boost = {ChainStage::HighBoost, 0, 0.3f};
constexpr std::int32_t SmoothedChannel = 11;
constexpr ChainStage Smoothing = {ChainStage::LowPass, 0, 0.5f};

} // namespace

PostChain postChainOf(std::int32_t channel)
{
    // The echoes fill slots 0 and 1, so count is also the index of the one free slot, enough for a
    // single filter.
    PostChain chain = {{ShortEcho, LongEcho, {}}, 2};
    if (channel == BoostedChannel) {
        chain.stages[chain.count++] = Boost;
    }
    if (channel == SmoothedChannel) {
        chain.stages[chain.count++] = Smoothing;
    }
    return chain;
}

void applyPostChain(std::int32_t channel)
{
    const PostChain chain = postChainOf(channel);
    for (std::int32_t s = 0; s < chain.count; ++s) {
        const ChainStage& stage = chain.stages[s];
        switch (stage.kind) {
        case ChainStage::Echo:
            addEcho(static_cast<std::uint32_t>(stage.delay), stage.parameter);
            break;
        case ChainStage::HighBoost:
            highBoostTrack(stage.parameter);
            break;
        case ChainStage::LowPass:
            lowPassTrack(stage.parameter);
            break;
        }
    }
}

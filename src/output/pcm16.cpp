#include "output/pcm16.h"

#include <cstdint>
#include <cstring>

#include "driver/sound_buffers.h"

void convertToPcm16()
{
    // The same storage seen as floats and as words: bytes are copied, so
    // neither view is read through a pointer of the other type.
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(MixBuffer);
    for (int i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        float sample;
        std::memcpy(&sample, bytes + 4 * static_cast<std::size_t>(i), sizeof sample);
        const auto truncated = static_cast<std::int32_t>(static_cast<double>(sample) * 32767.0);
        const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(truncated));
        std::memcpy(bytes + 2 * static_cast<std::size_t>(i), &word, sizeof word);
    }
}

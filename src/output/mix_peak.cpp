#include "output/mix_peak.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sound/sound_buffers.h"
#include "sound/vector_clones.h"

namespace {

constexpr std::uint32_t SignBit = 0x80000000u;
constexpr std::uint32_t InfinityBits = 0x7F800000u;

// The magnitude of a sample as the bits of its absolute value, which for
// every float but NaN order as the magnitudes do; a NaN counts as 0. Signed,
// as the processor's baseline vector instructions compare signed integers.
std::int32_t magnitudeBits(float sample)
{
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    bits &= ~SignBit;
    return static_cast<std::int32_t>(bits <= InfinityBits ? bits : 0);
}

// The largest magnitude among the samples [begin, end), as bits: integer
// arithmetic, which the compiler puts in vector registers.
WAVE_WIDEST_LANES
std::int32_t largestIn(const float* samples, std::int32_t begin, std::int32_t end)
{
    std::int32_t largest = 0;
    for (std::int32_t i = begin; i < end; ++i) {
        const std::int32_t bits = magnitudeBits(samples[i]);
        largest = largest > bits ? largest : bits;
    }
    return largest;
}

float magnitudeOfBits(std::int32_t bits)
{
    float magnitude;
    std::memcpy(&magnitude, &bits, sizeof magnitude);
    return magnitude;
}

} // namespace

MixPeak mixPeak()
{
    // Outside its span the mix is +0.0. The span is read in blocks, and only
    // the first block that holds the largest magnitude is read again, for
    // the first sample that has it.
    constexpr std::int32_t Block = 1024;
    std::int32_t largest = 0;
    std::int32_t peakBlock = MixSpan.begin;
    for (std::int32_t block = MixSpan.begin; block < MixSpan.end; block += Block) {
        const std::int32_t inBlock = largestIn(MixBuffer, block, std::min(block + Block, MixSpan.end));
        if (inBlock > largest) {
            largest = inBlock;
            peakBlock = block;
        }
    }
    MixPeak peak;
    for (std::int32_t i = peakBlock; largest != 0 && i < MixSpan.end; ++i) {
        if (magnitudeBits(MixBuffer[i]) == largest) {
            peak = {magnitudeOfBits(largest), i / 2};
            break;
        }
    }
    return peak;
}

std::int32_t louderSample(const float* samples, std::int32_t count, float than)
{
    const std::int32_t largest = largestIn(samples, 0, count);
    if (largest <= magnitudeBits(than)) {
        return -1;
    }
    std::int32_t i = 0;
    while (magnitudeBits(samples[i]) != largest) {
        ++i;
    }
    return i;
}

#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/sound_constants.h"

/// A run of samples [begin, end) of one of the sample buffers outside which
/// every sample holds +0.0, bit for bit. The render keeps one beside each
/// buffer, so that its passes, the PCM conversion and the reset work only
/// where there may be sound: most of the 180 seconds is silence, and pages
/// of the buffers that are never written never become resident.
/// A span may be wider than the sound it bounds, never narrower.
struct SampleSpan {
    std::int32_t begin = 0; ///< first sample, 0 to SND_BUFFER_SAMPLES
    std::int32_t end = 0;   ///< one past the last, begin to SND_BUFFER_SAMPLES
};

/// No sample may be non-zero.
inline constexpr SampleSpan NoSamples{0, 0};

/// Any sample may be non-zero.
inline constexpr SampleSpan WholeBuffer{0, SND_BUFFER_SAMPLES};

inline bool isEmpty(SampleSpan span)
{
    return span.end <= span.begin;
}

/// The smallest span that covers both.
inline SampleSpan unite(SampleSpan a, SampleSpan b)
{
    if (isEmpty(a)) {
        return b;
    }
    if (isEmpty(b)) {
        return a;
    }
    return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

/// The samples of `span` that lie in [begin, end); empty when none do.
inline SampleSpan clip(SampleSpan span, std::int32_t begin, std::int32_t end)
{
    const SampleSpan clipped{std::max(span.begin, begin), std::min(span.end, end)};
    return isEmpty(clipped) ? NoSamples : clipped;
}

/// The frames [first, last) as samples.
inline constexpr SampleSpan framesSpan(std::int32_t first, std::int32_t last)
{
    return {2 * first, 2 * last};
}

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "face/wave.h"

// Moments in a song as the command line writes them. Each form carries its
// own mark, so that none can be read as another: seconds end in "s" (90s,
// 12.5s), minutes and seconds have a colon (1:30, 0:07.25), a bar begins
// with "b" (b17, counted from 1). A bare number is none of them.

/// A moment: a frame of the block for a time, or a bar, whose frames
/// depend on the song's timing.
struct TimePoint {
    /// Frames from the song's start, 0 up; for a time. Beyond the block
    /// (SND_BUFFER_FRAMES) for a time past it.
    std::int64_t frame = 0;
    /// The bar, from 1; 0 for a time.
    std::int64_t bar = 0;
};

/// Two moments, FROM-TO, as --loop takes them.
struct TimeRange {
    TimePoint from;
    TimePoint to;
};

/// Reads one moment. False when `text` is in none of the forms.
bool readTimePoint(std::string_view text, TimePoint& point);

/// Reads FROM-TO, each a moment. False when either is not one.
bool readTimeRange(std::string_view text, TimeRange& range);

/// The frame of `point` on `timing`: a bar's first frame, or, as the end
/// of a range, the frame after its last (a range written in bars holds its
/// last bar whole). -1 when that lies beyond the block.
std::int32_t frameOf(const TimePoint& point, const UnitTiming& timing, bool asEnd);

/// What is wrong with `text` as a moment, for the message about `option`
/// (a bare number is asked to say what it is).
std::string timeProblem(std::string_view option, std::string_view text);

/// A frame (0 to SND_BUFFER_FRAMES) as minutes and whole seconds, "1:06".
std::string clockText(std::int32_t frame);

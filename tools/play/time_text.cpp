/*
 * Turns the written forms of a moment into a TimePoint and that into a frame, and words the
 * message for text in no form. Each reader checks the whole shape before it writes its result, so
 * readTimePoint can try them in turn. A bar of 0 marks a time, which frameOf uses to tell the two
 * kinds apart.
 */
#include "play/time_text.h"

#include <charconv>
#include <cmath>

#include "face/wave.h"
#include "play/song_bars.h"

namespace {

// Larger than any 32-bit frame number, yet small enough that multiplying it by 60 and adding to it
// stay within 64 bits.
constexpr std::int64_t Beyond = std::int64_t{1} << 40;

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits with at most one decimal point inside them: 12, 12.5, 0.25.
bool isDecimal(std::string_view text)
{
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        return allDigits(text);
    }
    return allDigits(text.substr(0, point)) && allDigits(text.substr(point + 1));
}

// Seconds as frames, the nearest frame; a value far past the block is
// Beyond, whatever its size.
std::int64_t framesOfSeconds(std::string_view decimal)
{
    double seconds = 0.0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), seconds);
    if (!(seconds < 1.0e6)) {
        return Beyond;
    }
    return std::llround(seconds * SND_SAMPLE_RATE);
}

bool readSeconds(std::string_view text, TimePoint& point)
{
    if (text.size() < 2 || text.back() != 's' || !isDecimal(text.substr(0, text.size() - 1))) {
        return false;
    }
    point = {framesOfSeconds(text.substr(0, text.size() - 1)), 0};
    return true;
}

// M:SS with two digits of seconds below 60, and maybe a fraction: 1:05.5.
bool readMinutesAndSeconds(std::string_view text, TimePoint& point)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view minutes = text.substr(0, colon);
    const std::string_view seconds = text.substr(colon + 1);
    // The shape tests refuse 1:5 and 1:5.5 (one digit of seconds), 1:055 (a third digit) and 1:60
    // (a first digit above 5).
    if (!allDigits(minutes) || !isDecimal(seconds) || seconds.size() < 2 || seconds.find('.') == 1 ||
        (seconds.size() > 2 && seconds[2] != '.') || seconds[0] > '5') {
        return false;
    }
    const std::int64_t secondFrames = framesOfSeconds(seconds);
    // Minutes are read as if they were seconds and multiplied by 60: 1:30 gives the frames of 30 s
    // plus 60 times those of 1 s. More than six digits go straight to Beyond.
    const std::int64_t minuteFrames = minutes.size() > 6 ? Beyond : framesOfSeconds(minutes) * 60;
    point = {std::min(minuteFrames + secondFrames, Beyond), 0};
    return true;
}

bool readBar(std::string_view text, TimePoint& point)
{
    if (text.size() < 2 || text[0] != 'b' || !allDigits(text.substr(1))) {
        return false;
    }
    const std::string_view digits = text.substr(1);
    std::int64_t bar = Beyond;
    // Up to nine digits are parsed; a longer number keeps Beyond as its bar.
    if (digits.size() <= 9) {
        std::from_chars(digits.data(), digits.data() + digits.size(), bar);
    }
    // b0 is refused: bars count from 1, and a stored 0 would be taken for a time.
    if (bar < 1) {
        return false;
    }
    point = {0, bar};
    return true;
}

} // namespace

bool readTimePoint(std::string_view text, TimePoint& point)
{
    return readSeconds(text, point) || readMinutesAndSeconds(text, point) || readBar(text, point);
}

bool readTimeRange(std::string_view text, TimeRange& range)
{
    // The range is split at the first dash. When only the second moment is bad, range.from has
    // already been written, so the range is not to be used after a false.
    const std::size_t dash = text.find('-');
    return dash != std::string_view::npos && readTimePoint(text.substr(0, dash), range.from) &&
           readTimePoint(text.substr(dash + 1), range.to);
}

// In a range b5-b8, the start is the first frame of bar 5 and the end is the first frame of bar 9.
std::int32_t frameOf(const TimePoint& point, const UnitTiming& timing, bool asEnd)
{
    if (point.bar == 0) {
        // An end is one past the last frame, so it may equal SND_BUFFER_FRAMES; a start must be a
        // frame inside the block.
        const std::int64_t last = asEnd ? SND_BUFFER_FRAMES : SND_BUFFER_FRAMES - 1;
        return point.frame <= last ? static_cast<std::int32_t>(point.frame) : -1;
    }
    if (!asEnd) {
        return barStart(timing, point.bar);
    }
    // The end of the last bar that fits is the end of the block.
    const std::int32_t next = barStart(timing, point.bar + 1);
    return next >= 0 ? next : barStart(timing, point.bar) >= 0 ? SND_BUFFER_FRAMES : -1;
}

std::string timeProblem(std::string_view option, std::string_view text)
{
    const std::string shown = printableText(text);
    // A bare 90 could be either, so both 90s and b90 are offered; 12.5 can only be seconds, as
    // bars have no fraction.
    if (allDigits(text)) {
        return std::string(option) + " " + shown + ": seconds or a bar? Write " + shown + "s for seconds, or b" +
               shown + " for bar " + shown;
    }
    if (isDecimal(text)) {
        return std::string(option) + " " + shown + ": write " + shown + "s for seconds";
    }
    return std::string(option) + " " + shown +
           ": a moment is written in seconds (90s, 12.5s), minutes and seconds (1:30) or as a bar (b17)";
}

std::string clockText(std::int32_t frame)
{
    const std::int32_t seconds = frame / SND_SAMPLE_RATE;
    const std::int32_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

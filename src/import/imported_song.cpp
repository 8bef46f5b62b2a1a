/*
 * Handles the end code of step lists, finds a track's name, and words numbers, tempos and bars for
 * messages and comments.
 */
#include "import/imported_song.h"

#include <cstdio>

std::size_t unitsOf(const std::vector<StepCode>& codes)
{
    return !codes.empty() && codes.back() == STEP_END ? codes.size() - 1 : codes.size();
}

bool isNote(StepCode code)
{
    return code != STEP_HOLD && code != STEP_REST && code != STEP_END;
}

std::vector<StepCode> rendererCodes(std::vector<StepCode> units, std::int32_t capacity)
{
    if (units.size() < static_cast<std::size_t>(capacity)) {
        units.push_back(STEP_END);
    }
    return units;
}

std::string_view firstName(std::span<const unsigned char> bytes, const MidiTrack& track)
{
    for (const MidiEvent& event : track.events) {
        if (event.kind == MidiEvent::Kind::Meta && event.status == MidiMetaTrackName) {
            // The first name event ends the search, even when its text is empty.
            return eventData(bytes, event);
        }
    }
    return {};
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

std::string decimal(double value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string tempoText(double tempo)
{
    std::string text = decimal(tempo, 2);
    // The text has two decimals, so the loop stops at the point at the latest: 120.00 becomes 120,
    // 120.50 becomes 120.5.
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string barOf(std::uint64_t unit)
{
    // Units 0 to 15 are bar 1, unit 16 opens bar 2.
    return "bar " + number(unit / BarUnits + 1);
}

/*
 * Track numbers are checked in two stages: their form and fixed range as the command line is read,
 * with no song needed, and their upper bound later, against the track count of the song itself.
 */
#include "common/track_choice.h"

#include <string_view>

bool readTrackNumber(const char* text, std::int32_t& track)
{
    const std::string_view digits(text);
    // At most ten digits keep std::stoll from overflowing, so it can't throw here. Leading zeros
    // count: "0000000002" gives 2, one more zero is refused. On false, `track` is left as it was.
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    const long long value = std::stoll(std::string(digits));
    if (value < 1 || value > 2147483647) {
        return false;
    }
    track = static_cast<std::int32_t>(value);
    return true;
}

std::string trackNumberNeeded(const std::string& option)
{
    return option + " needs the number of a track, as in " + option +
           " 2: tracks count from 1, in the order the song writes them";
}

std::string missingTrackProblem(const Song& song, const std::vector<std::int32_t>& solo,
                                const std::vector<std::int32_t>& mute)
{
    const std::int32_t tracks = trackCount(song);
    // Solo goes first, and only the first number past the end is reported.
    for (const bool soloed : {true, false}) {
        for (const std::int32_t track : soloed ? solo : mute) {
            if (track > tracks) {
                return std::string(soloed ? "--solo " : "--mute ") + std::to_string(track) + ": the song has " +
                       std::to_string(tracks) + (tracks == 1 ? " track" : " tracks") +
                       ", numbered from 1 in the order written";
            }
        }
    }
    return "";
}

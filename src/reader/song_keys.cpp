/*
 * Answers questions about a song file's keys and builds the message text for misused ones. A fixed
 * table, searched by exact name, serves values of the wrong kind; the tempo and swing messages are
 * put together from the key and the value written. Nothing is kept between calls.
 */
#include "reader/song_keys.h"

#include <array>

#include "reader/source_text.h"

namespace {

struct KeyMeaning {
    std::string_view key;
    std::string_view message;
};

constexpr std::array<KeyMeaning, 9> WrongKindMessages = {{
    {"title", "'title' must be a string, as in title = \"My piece\""},
    {"tempo", "'tempo' must be a number of beats a minute, 40 to 300, as in tempo = 100"},
    {"swing", "'swing' must be a number from 0.5 (even) to 0.75, the share of each pair of units that the first "
              "takes, as in swing = 0.6"},
    {"channel", "'channel' must be a whole number, as in channel = 3"},
    {"mix", "'mix' must be a number, as in mix = 0.5"},
    {"left", "'left' must be a number, as in left = 0.5"},
    {"right", "'right' must be a number, as in right = 0.5"},
    {"steps", "'steps' must be a string of step tokens, as in steps = \"C4 - - .\""},
    {"mute", "'mute' is true or false, as in mute = true, which renders the track without mixing it in"},
}};

// Changes only ASCII A to Z, whatever the locale, so the bytes of a UTF-8 character pass through
// unchanged.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lower;
}

} // namespace

std::string wrongKindMessage(std::string_view key)
{
    for (const KeyMeaning& meaning : WrongKindMessages) {
        // The match is case-sensitive: "Tempo" finds no entry and gets the empty string.
        if (meaning.key == key) {
            return std::string(meaning.message);
        }
    }
    return {};
}

bool isTempoAlias(std::string_view key)
{
    // No alias is longer than five characters, so a longer key is refused before it is copied. The
    // exact key "tempo" is no alias, but "Tempo" is.
    if (key.size() > 5 || key == "tempo") {
        return false;
    }
    const std::string lower = lowerCase(key);
    return lower == "tempo" || lower == "bpm" || lower == "speed";
}

std::string timeInARenderMessage(std::string_view key, std::string_view example)
{
    const bool swing = lowerCase(key) == "swing";
    // Any key but swing is answered as tempo: "BPM" with "90" suggests tempo = 90, "Swing" without
    // an example swing = 0.6.
    const std::string value = example.empty() ? (swing ? "0.6" : "100") : shortenedForMessage(example);
    const std::string assignment = (swing ? "swing = " : "tempo = ") + value;
    return std::string(swing ? "the swing" : "the tempo") + " is the song's, not a render's: write " + assignment
           + " once at the top of the file, before the first table";
}

std::string tempoAliasMessage(std::string_view key, std::string_view example)
{
    return "unknown key " + quotedForMessage(key) + ": the song's speed is its tempo, in beats a minute (40 to 300), "
           + "as in tempo = " + (example.empty() ? std::string("100") : shortenedForMessage(example));
}

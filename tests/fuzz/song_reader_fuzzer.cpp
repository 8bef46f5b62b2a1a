// libFuzzer's target for the song reader: whatever the text, it is refused
// in one line of reasonable length that names a place within it and shows
// no control character, or read into a song the renderer can take whole,
// with the tokens that made each unit at places within the text. Built
// with the sanitizers, any read out of bounds or undefined operation on the
// way, and any recursion deeper than the stack the test gives it, is a
// failure too; an input that takes longer than the run's -timeout is one as
// well.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reader/song_file.h"
#include "reader/source_text.h"
#include "sound/sound_constants.h"
#include "sound/unit_timing.h"

namespace {

constexpr std::string_view Name = "fuzz.toml";
// Far more than any message needs: the longest quote a few names and tokens,
// each cut after 32 characters.
constexpr std::size_t MostMessageBytes = 1024;

[[noreturn]] void fail(const char* what, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", what, message.c_str());
    std::abort();
}

std::size_t lineCount(std::string_view text)
{
    std::size_t lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// The digits at `at`, and the ':' after them.
bool numberThenColon(const std::string& text, std::size_t& at, std::size_t& number)
{
    const std::size_t first = at;
    number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 10) {
        number = 10 * number + static_cast<std::size_t>(text[at++] - '0');
    }
    return at > first && at < text.size() && text[at++] == ':';
}

// "fuzz.toml:LINE:COLUMN: what", LINE within the text, on one line of
// UTF-8.
void checkMessage(const std::string& message, std::string_view text)
{
    if (message.rfind(std::string(Name) + ":", 0) != 0) {
        fail("not named", message);
    }
    std::size_t at = Name.size() + 1;
    std::size_t line = 0;
    std::size_t column = 0;
    if (!numberThenColon(message, at, line) || !numberThenColon(message, at, column) || line == 0 || column == 0
        || message.compare(at, 1, " ") != 0 || message.size() < at + 2) {
        fail("malformed", message);
    }
    if (line > lineCount(text)) {
        fail("line outside the text", message);
    }
    if (message.size() > MostMessageBytes) {
        fail("a message of more than 1024 bytes", message.substr(0, 200));
    }
    if (firstInvalidUtf8(message) != std::string::npos) {
        fail("a message that is not UTF-8", message);
    }
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto byte = static_cast<unsigned char>(message[i]);
        const bool c1 = byte == 0xC2 && i + 1 < message.size() && (static_cast<unsigned char>(message[i + 1]) & 0xE0) == 0x80;
        if (byte < 0x20 || byte == 0x7F || c1) {
            fail("a control character in the message", message);
        }
    }
}

// Steps that end in one end code, or fill the track without one, in storage
// of exactly that size; finite gains.
void checkRenderable(const Song& song)
{
    if (song.renders.empty()) {
        fail("a song without renders was read", song.title);
    }
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        const TrackSpec& render = song.renders[r];
        const std::vector<StepCode>& steps = song.codesOf(r);
        if (render.steps != steps.data()) {
            fail("a render that reads codes not its own", std::to_string(r));
        }
        std::size_t ends = 0;
        for (const StepCode code : steps) {
            ends += code == STEP_END ? 1 : 0;
        }
        const bool ended = ends == 1 && !steps.empty() && steps.back() == STEP_END;
        const bool full = ends == 0 && steps.size() == static_cast<std::size_t>(unitsThatFit(song.timing));
        if (!(ended || full) || steps.capacity() != steps.size()) {
            fail("steps the renderer cannot take", std::to_string(steps.size()) + " codes");
        }
        if (!std::isfinite(render.mixGain) || !std::isfinite(render.leftGain) || !std::isfinite(render.rightGain)) {
            fail("a gain that is not finite", std::to_string(render.mixGain));
        }
    }
}

// The units of `steps`, without its end code.
std::size_t unitsOf(const std::vector<StepCode>& steps)
{
    return steps.empty() || steps.back() != STEP_END ? steps.size() : steps.size() - 1;
}

// Every unit of every track has the tokens that made it, each a range
// within the text, and the unit after the last has none.
void checkOrigins(const Song& song, const SongOrigins& origins, std::string_view text)
{
    const std::size_t lines = lineCount(text);
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        const TrackSpec& render = song.renders[r];
        const auto track = static_cast<std::size_t>(render.track - 1);
        if (render.voice != 1) {
            continue; // the voices of a track share its tokens
        }
        if (track >= origins.tracks.size()) {
            fail("a track without its tokens", std::to_string(render.track));
        }
        const std::size_t units = unitsOf(song.codesOf(r));
        for (std::size_t unit = 0; unit < units; ++unit) {
            const std::vector<SourceRange> tokens = unitTokens(origins, track, unit);
            if (tokens.empty() || tokens.size() > 17) {
                fail("a unit made by no token", std::to_string(unit));
            }
            for (const SourceRange& token : tokens) {
                if (token.end < token.begin || token.end.line > lines) {
                    fail("a token's range out of place", std::to_string(token.begin.line));
                }
            }
        }
        if (!unitTokens(origins, track, units).empty()) {
            fail("tokens for a unit beyond the track", std::to_string(units));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Song song;
    SongReport report;
    const bool read = parseSong(text, std::string(Name), song, report);
    if (read) {
        checkRenderable(song);
    }
    if (!read && report.diagnostics.size() != 1) {
        fail("a refusal without its one fault", std::to_string(report.diagnostics.size()) + " diagnostics");
    }
    for (const Diagnostic& diagnostic : report.diagnostics) {
        if ((diagnostic.severity == Severity::Error) == read) {
            fail("a diagnostic of the wrong weight", diagnostic.message);
        }
        checkMessage(locatedLine(diagnostic), text);
    }
    if (!read) {
        return 0;
    }
    SongOrigins origins;
    Song traced;
    SongReport tracedReport;
    if (!parseSong(text, std::string(Name), traced, tracedReport, origins)
        || traced.renders.size() != song.renders.size()) {
        fail("a song read otherwise with its origins", std::to_string(tracedReport.diagnostics.size()));
    }
    checkOrigins(song, origins, text);
    return 0;
}

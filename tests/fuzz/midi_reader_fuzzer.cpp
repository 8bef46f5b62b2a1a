// libFuzzer's target for the MIDI import: whatever the bytes, they are
// refused in one line at a byte within them, or brought in as a song file
// whose text the song reader takes whole. Built with the sanitizers, any
// read out of bounds or undefined operation on the way is a failure too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "import/midi_import.h"
#include "reader/song_file.h"
#include "reader/source_text.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", what, message.c_str());
    std::abort();
}

// One line of UTF-8 without a control character.
void checkLine(const std::string& message)
{
    if (message.empty() || firstInvalidUtf8(message) != std::string::npos) {
        fail("a message that is empty or not UTF-8", message);
    }
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            fail("a control character in the message", message);
        }
    }
}

void checkPlace(const MidiReport& report, std::size_t size)
{
    checkLine(report.message);
    if (report.offset != NoByteOffset && report.offset > size) {
        fail("a byte beyond the file", std::to_string(report.offset) + ": " + report.message);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    MidiSongText song;
    MidiReport fault;
    if (!midiFileAsSongText(bytes, "fuzz.mid", song, fault)) {
        checkPlace(fault, size);
        return 0;
    }
    for (const MidiReport& warning : song.warnings) {
        checkPlace(warning, size);
    }
    Song read;
    SongReport report;
    if (!parseSong(song.text, "fuzz.toml", read, report)) {
        const std::string problem = report.diagnostics.empty() ? "" : locatedLine(report.diagnostics[0]);
        fail("a song whose text does not read back", problem + "\n" + song.text);
    }
    return 0;
}

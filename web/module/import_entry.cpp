// The module's entry for bringing a MIDI file in as a song: the page hands
// it the bytes of a file dropped on its editor or opened, and puts the
// song's text in the editor, through the same import as wave-import. What
// the reading found is kept as data for the page to read after the call:
// the fault with its byte, or the warnings with theirs. Names are
// unmangled, for JavaScript.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <span>
#include <string>

#include "face/wave.h"

namespace {

// Of the last import: the song's text, its warnings, or its fault.
MidiSongText ImportedText;
MidiReport ImportFault;

} // namespace

extern "C" {

/// Reads the MIDI file of `length` bytes at `bytes`, called `name` (UTF-8,
/// zero-terminated) in the song's heading, into a song file's text. 1 when
/// it could: waveImportedSong() holds the text, waveImportWarningCount()
/// warnings what the reading moved or left out. 0 when the file is refused:
/// waveImportFaultMessage() says why, at waveImportFaultOffset(). May be
/// called any number of times in one instance: it renders nothing.
EMSCRIPTEN_KEEPALIVE std::int32_t waveImportMidi(const unsigned char* bytes, std::int32_t length, const char* name)
{
    const std::span<const unsigned char> file(bytes, static_cast<std::size_t>(length < 0 ? 0 : length));
    ImportFault = MidiReport{};
    return midiFileAsSongText(file, name, ImportedText, ImportFault) ? 1 : 0;
}

/// The song file's text of the last import that succeeded; empty after one
/// that was refused. UTF-8, zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveImportedSong()
{
    return ImportedText.text.c_str();
}

/// The warnings of the last import, 0 after a refusal.
EMSCRIPTEN_KEEPALIVE std::int32_t waveImportWarningCount()
{
    return static_cast<std::int32_t>(ImportedText.warnings.size());
}

/// Warning `index` (0 to waveImportWarningCount() - 1): one line, beginning
/// with "warning: ", without the file's name or its byte. UTF-8,
/// zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveImportWarningMessage(std::int32_t index)
{
    return ImportedText.warnings[static_cast<std::size_t>(index)].message.c_str();
}

/// The byte of the file that warning `index` is about, from 0; -1 for one
/// about the whole file.
EMSCRIPTEN_KEEPALIVE double waveImportWarningOffset(std::int32_t index)
{
    const std::size_t offset = ImportedText.warnings[static_cast<std::size_t>(index)].offset;
    return offset == NoByteOffset ? -1.0 : static_cast<double>(offset);
}

/// Why the last import was refused: one line, without the file's name or
/// its byte; empty after one that succeeded. UTF-8, zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveImportFaultMessage()
{
    return ImportFault.message.c_str();
}

/// The byte of the file where the reading stopped, from 0; -1 for a fault
/// of the whole file (no note in it).
EMSCRIPTEN_KEEPALIVE double waveImportFaultOffset()
{
    return ImportFault.offset == NoByteOffset ? -1.0 : static_cast<double>(ImportFault.offset);
}

} // extern "C"

/*
 * Tries a MIDI file's embedded song record first and its notes second, then turns the resulting
 * song into text.
 */
#include "import/midi_import.h"

#include "import/notes_song.h"
#include "import/recorded_song.h"
#include "reader/song_text_writer.h"

bool importMidi(std::span<const unsigned char> bytes, std::string_view name, ImportedSong& imported,
                MidiReport& fault)
{
    imported = ImportedSong{};
    fault = MidiReport{};
    MidiFile file;
    if (!readMidiFile(bytes, file, fault)) {
        return false;
    }
    // Any other outcome goes on with the same `imported`, to whose warnings readSongOfNotes
    // appends.
    if (readRecordedSong(bytes, file, imported) == RecordedSong::Restored) {
        return true;
    }
    return readSongOfNotes(bytes, file, name, imported, fault);
}

bool midiFileAsSongText(std::span<const unsigned char> bytes, std::string_view name, MidiSongText& song,
                        MidiReport& fault)
{
    song = MidiSongText{};
    ImportedSong imported;
    if (!importMidi(bytes, name, imported, fault)) {
        // `song` stays empty here, and warnings gathered before the fault are dropped with
        // `imported`.
        return false;
    }
    song.text = songText(imported.song, imported.heading, imported.trackNotes);
    song.warnings = std::move(imported.warnings);
    return true;
}

#pragma once

#include <span>
#include <string_view>

#include "import/imported_song.h"
#include "midi/midi_file.h"

// A MIDI file read from its notes, as any other program's file is: the
// rules are midi_import.h's.

/// The song of `file`'s notes, read from `bytes`, into `imported`, the file
/// called `name` in its heading. False, with `fault` set, for a file of
/// format 2 or one without a note.
bool readSongOfNotes(std::span<const unsigned char> bytes, const MidiFile& file, std::string_view name,
                     ImportedSong& imported, MidiReport& fault);

#pragma once

#include <cstdint>
#include <span>
#include <string>

// The library's one face for its front ends: wave-export, wave-import, the
// web page's module, the players to come. Through this header alone a front
// end
//
//   reads a song: parseSong (text to Song, its report as Diagnostic data,
//     locatedLine for the usual NAME:LINE:COLUMN: line), SongFileMaxBytes;
//   has the built-in piece: builtinSongText, TrackSchedule;
//   renders a song or the piece and converts it to PCM: renderPcm below,
//     audibleFrameCount, wrapWarning;
//   hears some tracks alone: trackCount, silenceTracks;
//   writes what it has: wavHeader, wavDataBytes, midiSongOf;
//   brings a MIDI file in: midiFileAsSongText (its bytes to a song file's
//     text, the warnings and the fault as MidiReport data, each at its byte),
//     MidiFileMaxBytes, NoByteOffset;
//   shows names safely: printableText;
//   and knows the sound: SND_SAMPLE_RATE, SND_CHANNELS, SND_BUFFER_FRAMES.
//
// Files, devices and streams stay with the front end.

#include "import/midi_import.h"
#include "output/audible_length.h"
#include "output/mix_peak.h"
#include "output/wav_file.h"
#include "piece/builtin_song.h"
#include "piece/track_schedule.h"
#include "reader/song_file.h"
#include "reader/source_text.h"
#include "song/midi_song.h"
#include "song/song.h"
#include "song/track_selection.h"
#include "sound/sound_constants.h"

/// A song or the piece rendered and converted to PCM, as a front end hands
/// it on.
struct RenderedPcm {
    /// SND_BUFFER_SAMPLES 16-bit words, frames interleaved left then right,
    /// in the first half of MixBuffer's storage (pcmWords()).
    const std::int16_t* words = nullptr;
    /// Of the mix before its conversion.
    MixPeak peak;
};

/// The renders of `song`, or the built-in piece's (TrackSchedule) when it
/// is null; they point into the song, which must outlive them.
std::span<const TrackSpec> rendersOf(const Song* song);

/// Renders `song`, or the built-in piece when it is null, from silence,
/// takes the mix's peak and converts the mix in place to PCM
/// (convertToPcm16). The progress lines go to standard output.
RenderedPcm renderPcm(const Song* song);

/// What to say when the mix reaches beyond full scale, where its 16-bit
/// words wrap around: "warning: the mix reaches M times full scale at S s;
/// ...", M and S to two decimals. Empty when `peak` is below
/// FirstWrappingMagnitude. One line of ASCII, for every front end to show as
/// it is.
std::string wrapWarning(const MixPeak& peak);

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
//     or in time order, tile by tile: beginRender below, renderNextTile,
//     renderedFrames, pcmWords; audibleFrameCount, wrapWarning;
//   hears some tracks alone: trackCount, silenceTracks, soundsInMix;
//   writes what it has: wavHeader, wavDataBytes, midiSongOf;
//   brings a MIDI file in: midiFileAsSongText (its bytes to a song file's
//     text, the warnings and the fault as MidiReport data, each at its byte),
//     MidiFileMaxBytes, NoByteOffset;
//   shows names safely: printableText;
//   and knows the sound: SND_SAMPLE_RATE, SND_CHANNELS, SND_BUFFER_FRAMES,
//     and a song's time: UnitTiming, unitStart, unitLength, unitsThatFit.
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
#include "song/song_render.h"
#include "song/track_selection.h"
#include "sound/sound_constants.h"
#include "sound/unit_timing.h"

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

// soundsInMix(render), whether a render is heard, comes with
// song/song_render.h.

/// Renders `song`, or the built-in piece when it is null, from silence, to
/// its words, and takes the mix's peak: beginRender, then renderNextTile
/// until the whole block is done. The progress lines go to standard output.
RenderedPcm renderPcm(const Song* song);

/// Begins rendering `song` (the built-in piece when null) in time order
/// from silence, as renderPcm renders it whole: clears the sound state and
/// prints the same progress lines ("SND_UNIT_NUM = 1440", then "Render Track
/// ch[%d]" for each render that sounds, in schedule order), then renders
/// nothing yet. The song must outlive the render. Then renderNextTile,
/// renderedFrames and pcmWords (song/song_render.h) hand out its words tile
/// by tile.
void beginRender(const Song* song);

/// beginRender with the noise source back at its first draw, as the first
/// render of a process has it: for a front end that renders one song after
/// another in one process (a player that follows a song as it is saved, the
/// page's live switch), so that each sounds as it does on its own, in
/// wave-export's file, and not as it would after the songs before it.
void beginRenderAnew(const Song* song);

/// What to say when the mix of the last render of `song` (the piece when
/// null) reaches beyond full scale, where its 16-bit words wrap around:
/// "warning: the mix reaches M times full scale at S s, most of it from
/// track T (C); beyond 1.0 its 16-bit words wrap around to the other sign:
/// multiply every mix gain by F or less", M, S, C and F to two decimals, at
/// most three tracks named (song/loud_mix.h). Empty when `peak` is below
/// FirstWrappingMagnitude. One line of ASCII, for every front end to show as
/// it is.
std::string wrapWarning(const MixPeak& peak, const Song* song = nullptr);

#pragma once

#include <string>

// The library's one face for its front ends: wave-export, the web page's
// module, the players to come. Through this header alone a front end reads a
// song (text to Song, with its report as data), renders it or the built-in
// piece and converts the mix to PCM, and writes what it has: the WAV header,
// the MIDI file, the report's lines. Files, devices and streams stay with the
// front end; the sound constants it needs come from here too.

#include "output/audible_length.h"
#include "output/mix_peak.h"
#include "output/wav_file.h"
#include "song/builtin_song.h"
#include "song/midi_song.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_render.h"
#include "song/source_text.h"
#include "song/track_schedule.h"
#include "song/track_selection.h"
#include "sound/sound_constants.h"

/// What to say when the mix reaches beyond full scale, where its 16-bit
/// words wrap around: "warning: the mix reaches M times full scale at S s;
/// ...", M and S to two decimals. Empty when `peak` is below
/// FirstWrappingMagnitude. One line of ASCII, for every front end to show as
/// it is.
std::string wrapWarning(const MixPeak& peak);

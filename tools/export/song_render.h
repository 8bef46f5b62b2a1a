#pragma once

#include "export/song_file.h"

/// The song into MixBuffer as the player renders its piece: resets the sound
/// state, prints "SND_UNIT_NUM = 1440", then calls renderTrack for each
/// render in order, which prints its own line unless it skips a channel
/// above 16. The noise goes on from wherever the random source stands, so
/// the song sounds as written only as the first render of the process.
/// When the mix goes beyond full scale, where its 16-bit words will wrap
/// around, a warning on standard error says how far and where.
void renderSong(const Song& song);

/// The largest magnitude in MixBuffer, 1.0 being full scale, and the frame
/// at which it first occurs (0 to 3,968,999).
struct MixPeak {
    double magnitude = 0.0;
    std::int32_t frame = 0;
};
MixPeak mixPeak();

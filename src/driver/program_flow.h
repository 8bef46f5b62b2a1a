#pragma once

/// The start of every render of a piece: resets the sound state and prints
/// "SND_UNIT_NUM = 1440", the capacity of a track in units.
void beginRender();

/// From the reset to the finished mix: resets the sound state, prints
/// "SND_UNIT_NUM = 1440", and renders every row of TrackSchedule in order
/// into MixBuffer. Draws the whole noise sequence of the piece, so it gives
/// the piece only when it is the first render of the process.
void renderPiece();

/// The whole program: renderPiece, playback, the notice, the shutdown.
/// Returns the exit code, always 0; no platform result is examined.
int runProgram();

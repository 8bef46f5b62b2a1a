#pragma once

#include "play/play_options.h"
#include "play/playable_song.h"

// wave-play's one loop, on the program's one thread: it renders the song a
// tile at a time, keeps the device's queue filled from the words rendered,
// answers the keys, reads the song again when it is saved, and draws the
// status line, until the song has been heard to its last sound, a key or a
// signal ends it, or the device fails. The device plays on its own thread.

/// How the play ended.
struct PlayOutcome {
    /// The exit code, when no signal ended the play.
    int exitCode = 0;
    /// The signal that ended the play, or 0.
    int signalNumber = 0;
};

/// Plays `first` (read from `options`, and read again from them on each
/// save when they ask to watch) on the open device, with the signals caught
/// (catchPlaySignals) and the song watched when asked. The terminal and the
/// status line are put back as they were before it returns; the device
/// stays open.
PlayOutcome runPlayLoop(const PlayOptions& options, PlayableSong first);

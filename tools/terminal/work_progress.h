#pragma once

#include <chrono>
#include <cstdio>

// A bar that shows how far a long piece of work has gone, on a terminal
// alone: it appears once the work has taken more than a second, is redrawn
// now and then, and goes when the work is done, leaving the terminal as it
// was. A file or a pipe gets nothing of it. One at a time. The times are
// the caller's, on the steady clock.

using ProgressClock = std::chrono::steady_clock;

/// Starts, at `now`, work whose progress may be shown on `stream`.
void beginProgress(std::FILE* stream, ProgressClock::time_point now);

/// Says that `share` (0 to 1) of the work is done at `now`.
void showProgress(double share, ProgressClock::time_point now);

/// Ends the work: the bar, if it was shown, is cleared.
void endProgress();

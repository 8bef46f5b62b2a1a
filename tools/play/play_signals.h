#pragma once

// The signals that reach wave-play while it plays, each turned into a flag
// that the play loop reads: those that end a process (Ctrl-C, a closed
// terminal, kill) end the play, which then puts the terminal back and ends
// the process by the same signal; Ctrl-Z stops it once the terminal is put
// back; a terminal of another size has the status line drawn again.

/// Catches the signals from now on.
void catchPlaySignals();

/// The signal that asks the player to end, or 0.
int endingSignal();

/// Whether Ctrl-Z (SIGTSTP) came since the last call.
bool stopWasAsked();

/// Whether the terminal changed its size (SIGWINCH) since the last call.
bool windowChanged();

/// Stops the process as Ctrl-Z would have without the player's handler,
/// and returns once it goes on (SIGCONT).
void stopHere();

/// Ends the process by `signalNumber`, as the signal itself would have.
[[noreturn]] void endBySignal(int signalNumber);

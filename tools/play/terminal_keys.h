#pragma once

#include <string>

// Standard input as wave-play reads its keys from it: when it is a terminal
// and the player is in its foreground, each key as it is pressed, without
// echo or line editing. The terminal's own keys for signals (Ctrl-C,
// Ctrl-\, Ctrl-Z) stay as they are. What is set is put back at the end, and
// before the player stops (Ctrl-Z), and set again when it goes on.

/// Whether standard input is a terminal whose foreground the player is in.
bool keyboardCanBeRead();

/// Sets the terminal to hand over each key at once, without echo. False,
/// with nothing changed, where keys cannot be read.
bool takeKeyboard();

/// Puts the terminal back as takeKeyboard found it; nothing when it took none.
void giveKeyboardBack();

/// Whether takeKeyboard has the terminal.
bool keyboardTaken();

/// Reads the bytes that are waiting on standard input into `pending` (call
/// it when poll says there are some). False when the terminal is gone (it
/// was closed or hung up).
bool readKeyBytes(std::string& pending);

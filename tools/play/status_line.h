#pragma once

#include <string>

#include "play/status_text.h"

// wave-play's status line on standard error, while standard error is a
// terminal whose foreground the player is in: nothing of it goes to a file
// or a pipe. The cursor is hidden while it is shown. Messages go above it,
// each on a line of its own.

/// Shows the status line from now on, where it can be shown; nothing is
/// drawn until drawStatus.
void showStatus();

/// Takes the status line away and shows the cursor again.
void hideStatus();

/// Whether the status line is shown.
bool statusShown();

/// Draws `status` over the line, when shown and when it changed.
void drawStatus(const PlayStatus& status);

/// Writes `line` on a line of its own on standard error, above the status
/// line, which is drawn again at the next drawStatus.
void say(const std::string& line);

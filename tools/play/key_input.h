#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The keys that wave-play answers, from the bytes a terminal sends for
// them: space, q, and the arrows, which come as escape sequences (ESC [ C,
// or ESC O C where the terminal is in its application mode). Ctrl-C is the
// terminal's own: it sends the interrupt signal.

enum class Key { PauseOrPlay, Quit, BarBack, BarOn };

/// Takes the keys out of `pending`, the bytes read so far, in order; what
/// no key is made of is dropped, and the start of an escape sequence that
/// has not yet come whole is left in `pending` for the next read.
std::vector<Key> takeKeys(std::string& pending);

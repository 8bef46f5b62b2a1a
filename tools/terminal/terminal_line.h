#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// One line on a terminal that a program rewrites in place while it works
// (wave-export's progress, wave-play's status), and that goes when the
// work is done. Only where the stream is a terminal: a file or a pipe gets
// nothing of it. The line is rewritten with a carriage return and cleared
// with spaces, which every terminal and console takes alike. One such line
// per process.

/// Whether `stream` writes to a terminal.
bool isTerminal(std::FILE* stream);

/// The columns of the terminal that `stream` writes to; 80 when it does
/// not say.
int terminalColumns(std::FILE* stream);

/// The columns that `text` takes on a terminal: a wide character two, a
/// combining one none, as the locale's character set has them.
std::size_t columnsOf(std::string_view text);

/// The longest start of `text` that takes at most `columns` columns, cut
/// between characters.
std::string_view fittingStart(std::string_view text, std::size_t columns);

/// `share` (0 to 1) of `width` columns, 2 or more, drawn as "[####----]".
std::string progressBar(double share, int width);

/// Writes `text` over the line, from its first column, and clears what is
/// left of what was written there before. `text` is one line of printable
/// characters taking fewer columns than the terminal has, or it would wrap
/// and could not be rewritten.
void rewriteLine(std::FILE* stream, std::string_view text);

/// Clears the line and leaves the cursor at its start.
void eraseLine(std::FILE* stream);

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The status line that wave-play keeps on the terminal: where the song is,
// in time, on a bar across the song, and in bars.

struct PlayStatus {
    /// The song's title, or its file's name, printable.
    std::string_view title;
    /// The frame heard.
    std::int32_t heard = 0;
    /// The frame after the song's last sound; -1 while not yet known.
    std::int32_t end = -1;
    /// The bar heard, from 1.
    std::int32_t bar = 1;
    bool paused = false;
    /// The loop as written on the command line, or empty.
    std::string_view loop;
};

/// The line, in fewer than `columns` columns, as
/// "Title  0:12 / 1:06  [#####-------]  bar 7  paused  loop b5-b8": the bar
/// shrinks first, then the title is cut, and where even that is not
/// enough the line is cut at its end.
std::string statusText(const PlayStatus& status, int columns);

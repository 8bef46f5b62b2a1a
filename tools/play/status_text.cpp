/*
 * Builds the status line by measuring the clock and the tail first and sharing what is left
 * between title and bar. Widths are counted in terminal columns, not bytes. A last cut to the room
 * covers the case where the clock and tail alone are too wide.
 */
#include "play/status_text.h"

#include <algorithm>

#include "play/time_text.h"
#include "terminal/terminal_line.h"

namespace {

constexpr char Gap[] = "  ";
constexpr std::size_t GapColumns = 2;
// A bar narrower than this says nothing; wider than this, nothing more.
constexpr std::size_t NarrowestBar = 8;
constexpr std::size_t WidestBar = 40;
constexpr char Cut[] = "...";

std::string shortened(std::string_view text, std::size_t columns)
{
    if (columnsOf(text) <= columns) {
        return std::string(text);
    }
    // In three columns or fewer the dots would take all the room, so the text is cut without them.
    if (columns <= sizeof Cut - 1) {
        return std::string(fittingStart(text, columns));
    }
    return std::string(fittingStart(text, columns - (sizeof Cut - 1))) + Cut;
}

} // namespace

std::string statusText(const PlayStatus& status, int columns)
{
    const std::string clock =
        clockText(status.heard) + " / " + (status.end >= 0 ? clockText(status.end) : std::string("-:--"));
    std::string tail = "bar " + std::to_string(status.bar);
    if (status.paused) {
        tail += std::string(Gap) + "paused";
    }
    if (!status.loop.empty()) {
        tail += std::string(Gap) + "loop " + std::string(status.loop);
    }
    // Never the last column: a line that reaches it wraps on some terminals.
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 0));
    const std::size_t fixed = columnsOf(clock) + GapColumns + columnsOf(tail);
    const std::size_t left = room > fixed + 2 * GapColumns ? room - fixed - 2 * GapColumns : 0;
    const std::size_t titleColumns = columnsOf(status.title);
    // With 50 columns, an 11-column clock, a 5-column tail and a 10-column title, room is 49, left
    // is 27 and the bar gets 17.
    const std::size_t barColumns =
        std::min(WidestBar, left > titleColumns + NarrowestBar ? left - titleColumns : NarrowestBar);
    const bool withBar = left >= barColumns + 1;
    const std::string title = shortened(status.title, withBar ? left - barColumns : left);

    std::string line = title + Gap + clock + Gap;
    if (withBar) {
        // An unknown or zero end draws an empty bar and avoids a division by zero.
        const double share = status.end > 0 ? static_cast<double>(status.heard) / status.end : 0.0;
        line += progressBar(share, static_cast<int>(barColumns)) + Gap;
    }
    line += tail;
    return shortened(line, room);
}

/*
 * Keeps the state of one progress bar in file-wide variables from beginProgress through the
 * showProgress calls to endProgress. Stream doubles as the switch: while it is null, showProgress
 * draws nothing. Shown tells endProgress whether there is a line to erase.
 */
#include "terminal/work_progress.h"

#include <algorithm>
#include <string>

#include "terminal/terminal_line.h"

namespace {

// Work that is done within this is not worth a bar.
constexpr auto QuickWork = std::chrono::seconds(1);
constexpr auto RedrawEvery = std::chrono::milliseconds(100);
constexpr int WidestBar = 50;

std::FILE* Stream = nullptr;
ProgressClock::time_point Started;
ProgressClock::time_point DrawnAt;
bool Shown = false;

} // namespace

void beginProgress(std::FILE* stream, ProgressClock::time_point now)
{
    Stream = isTerminal(stream) ? stream : nullptr;
    Started = now;
    Shown = false;
}

void showProgress(double share, ProgressClock::time_point now)
{
    if (Stream == nullptr) {
        return;
    }
    // Until a bar is drawn, Shown keeps DrawnAt, which may be left from earlier work, out of the
    // test.
    if (now - Started < QuickWork || (Shown && now - DrawnAt < RedrawEvery)) {
        return;
    }
    const int percent = static_cast<int>(std::clamp(share, 0.0, 1.0) * 100.0);
    const std::string figure = "  " + std::to_string(percent) + "%";
    // At 80 columns, "  7%" takes 4 and leaves 75, which WidestBar then cuts to 50.
    const int room = terminalColumns(Stream) - 1 - static_cast<int>(figure.size());
    if (room < 4) {
        return;
    }
    rewriteLine(Stream, progressBar(share, std::min(room, WidestBar)) + figure);
    DrawnAt = now;
    Shown = true;
}

void endProgress()
{
    if (Shown) {
        eraseLine(Stream);
    }
    Stream = nullptr;
    Shown = false;
}

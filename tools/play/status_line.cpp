/*
 * Keeps one status line on the notice stream. Shown, set by showStatus and cleared by hideStatus,
 * decides whether drawStatus writes at all and whether say must erase first. Drawn holds the text
 * last written, so an unchanged status costs no output.
 */
#include "play/status_line.h"

#include <unistd.h>

#include <cstdio>

#include "platform/sdl/sdl_process.h"
#include "terminal/terminal_line.h"

namespace {

// Cursor off while the status line is shown, on again after (DECTCEM).
constexpr char HideCursor[] = "\x1B[?25l";
constexpr char ShowCursor[] = "\x1B[?25h";

bool Shown = false;
std::string Drawn;

// The real standard error: the libraries' messages go nowhere.
std::FILE* messages()
{
    return noticeStream();
}

} // namespace

void showStatus()
{
    Shown = isTerminal(messages()) && tcgetpgrp(fileno(messages())) == getpgrp();
    if (Shown) {
        std::fputs(HideCursor, messages());
        Drawn.clear();
    }
}

void hideStatus()
{
    if (Shown) {
        eraseLine(messages());
        std::fputs(ShowCursor, messages());
        std::fflush(messages());
        Shown = false;
    }
}

bool statusShown()
{
    return Shown;
}

void drawStatus(const PlayStatus& status)
{
    if (!Shown) {
        return;
    }
    const std::string text = statusText(status, terminalColumns(messages()));
    if (text != Drawn) {
        rewriteLine(messages(), text);
        Drawn = text;
    }
}

void say(const std::string& line)
{
    if (Shown) {
        eraseLine(messages());
        // With Drawn empty, the next drawStatus finds a difference and writes the line again, even
        // for the same status.
        Drawn.clear();
    }
    std::fprintf(messages(), "%s\n", line.c_str());
    std::fflush(messages());
}

/*
 * Switches standard input to reading key by key and back again. Found holds the terminal's
 * settings from before the change, and Taken says they are still to be put back, so a second
 * takeKeyboard does not overwrite them with the changed ones.
 */
#include "play/terminal_keys.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

termios Found;
bool Taken = false;

} // namespace

bool keyboardCanBeRead()
{
    return isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

bool takeKeyboard()
{
    if (Taken || !keyboardCanBeRead() || tcgetattr(STDIN_FILENO, &Found) != 0) {
        return Taken;
    }
    termios keys = Found;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    Taken = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
    return Taken;
}

void giveKeyboardBack()
{
    if (Taken) {
        tcsetattr(STDIN_FILENO, TCSANOW, &Found);
        Taken = false;
    }
}

bool keyboardTaken()
{
    return Taken;
}

bool readKeyBytes(std::string& pending)
{
    char bytes[64];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
        pending.append(bytes, static_cast<std::size_t>(count));
        return true;
    }
    // Zero bytes means end of input; an interrupted read, or one with nothing waiting, leaves the
    // terminal usable.
    return count < 0 && (errno == EINTR || errno == EAGAIN);
}

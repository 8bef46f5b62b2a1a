/*
 * The handlers do no more than store into flags, and the rest of the program asks for these when
 * it is ready to act.
 */
#include "play/play_signals.h"

#include <csignal>
#include <cstdlib>

#include "platform/system_files.h"

namespace {

volatile std::sig_atomic_t Ending = 0;
volatile std::sig_atomic_t StopAsked = 0;
volatile std::sig_atomic_t WindowChanged = 0;

void noteEnding(int signalNumber)
{
    Ending = signalNumber;
}

void noteStop(int)
{
    StopAsked = 1;
}

void noteWindow(int)
{
    WindowChanged = 1;
}

bool takeFlag(volatile std::sig_atomic_t& flag)
{
    const bool set = flag != 0;
    flag = 0;
    return set;
}

} // namespace

void catchPlaySignals()
{
    catchInterrupts(noteEnding);
    // A terminal's Ctrl-Z, unless it is ignored (as for a shell without job
    // control).
    if (std::signal(SIGTSTP, noteStop) == SIG_IGN) {
        // The old setting is learnt only by replacing it, so an ignored signal has to be set back
        // to ignored.
        std::signal(SIGTSTP, SIG_IGN);
    }
    std::signal(SIGWINCH, noteWindow);
}

int endingSignal()
{
    return Ending;
}

bool stopWasAsked()
{
    return takeFlag(StopAsked);
}

bool windowChanged()
{
    return takeFlag(WindowChanged);
}

void stopHere()
{
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    // The raise stops the process under the default action; this line runs once it goes on, so the
    // next Ctrl-Z is noted again.
    std::signal(SIGTSTP, noteStop);
}

void endBySignal(int signalNumber)
{
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    // Reached only if the raise did not end the process; SIGINT (2) then gives 130.
    std::_Exit(128 + signalNumber);
}

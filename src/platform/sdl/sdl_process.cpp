#include "platform/sdl/sdl_process.h"

#include <SDL.h>
#include <langinfo.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/standard_streams.h"

namespace {

std::FILE* ProgramErrors = stderr;
std::atomic<bool> AudioAbandoned{false};

bool localeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
}

// The dialog draws its text in the character set of the locale, which it
// takes from the environment; in a locale that is not UTF-8 it draws none.
void preferUtf8Locale()
{
    std::setlocale(LC_CTYPE, "");
    if (!localeIsUtf8()) {
        setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

// The libraries write to whatever `stderr` names when they print; the
// program keeps the real stream for its notice. Where /dev/null cannot be
// opened the stream stays as it was.
void silenceLibraryMessages()
{
    ProgramErrors = stderr;
    if (std::FILE* nowhere = std::fopen("/dev/null", "w")) {
        stderr = nowhere;
    }
}

// SDL connects to the session bus at its start, for desktop services (the
// screen saver, input methods) that a program without a window never asks
// for. Where no session bus is named, the bus library would try to start
// one for the display: it would outlive the program, or, where it cannot be
// started, the library loses what it read trying.
void keepOffAnUnnamedSessionBus()
{
    if (!isNamedInEnvironment("DBUS_SESSION_BUS_ADDRESS")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
}

// Registered with on_exit, which hands over the exit status, so that the
// process can leave with it when SDL cannot be shut down.
void shutDownSdl(int status, void*)
{
    if (AudioAbandoned) {
        std::fflush(nullptr);
        _exit(status);
    }
    SDL_Quit();
}

} // namespace

void prepareSdlProcess()
{
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    fillClosedStandardStreams();
    silenceLibraryMessages();
    preferUtf8Locale();
    keepOffAnUnnamedSessionBus();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    on_exit(shutDownSdl, nullptr);
}

void abandonSdlAudio()
{
    AudioAbandoned = true;
}

bool sdlAudioAbandoned()
{
    return AudioAbandoned;
}

bool isNamedInEnvironment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

std::FILE* noticeStream()
{
    return ProgramErrors;
}

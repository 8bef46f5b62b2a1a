#pragma once

#include <cstdio>

// What the process needs settled before SDL and the libraries under it
// start: they start threads that read the environment and the locale, they
// install signal handlers, and they print on standard error.

/// Readies the process once; later calls do nothing. Call it before any SDL
/// call, while the process still has its one thread:
/// - a closed standard descriptor gets /dev/null (a library's pipe or
///   socket would otherwise take its number);
/// - SDL installs no signal handlers, so Ctrl-C and SIGTERM end the program
///   as they end any console program, while the notice waits too;
/// - the locale is chosen for the notice, which is drawn in UTF-8, and a
///   session bus that nobody named is not looked for: setenv and setlocale
///   are not safe beside a thread that reads the environment;
/// - what the sound and display libraries print on the C library's
///   standard error stream goes nowhere (a sound server's client library,
///   for one, prints its own failures there);
/// - SDL is shut down when the process exits, so that the libraries under
///   it release what they hold; unless its audio was abandoned (below).
void prepareSdlProcess();

/// Gives SDL's audio up to a call into it that did not return in time (a
/// sound server that does not answer): from now on no other audio call is
/// made, and the process does not shut SDL down when it exits, which would
/// wait for that call. It leaves at once instead, with the status it exits
/// with and its C streams flushed, skipping what the libraries would do at
/// exit (which could wait for the call, or run beside it should it return
/// after all), and the exit handlers registered before prepareSdlProcess.
void abandonSdlAudio();

/// Whether abandonSdlAudio was called: SDL's audio must not be touched.
bool sdlAudioAbandoned();

/// Whether the environment gives `variable` a value that is not empty.
bool isNamedInEnvironment(const char* variable);

/// The real standard error, where the program's own notice goes once the
/// libraries' stream has been silenced. Valid after prepareSdlProcess.
std::FILE* noticeStream();

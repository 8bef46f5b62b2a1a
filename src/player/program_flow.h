#pragma once

/// The whole program `wave`: the built-in piece rendered from silence,
/// playback, the notice, the shutdown. Returns the exit code, always 0; no
/// platform result is examined.
int runProgram();

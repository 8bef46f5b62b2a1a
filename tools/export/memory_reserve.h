#pragma once

// The C++ runtime needs a little memory of its own to throw std::bad_alloc;
// where none is left it ends the process without a word. So the command-line
// tools take a reserve at their start, given back when an allocation first
// fails, which lets that failure be thrown, caught and reported.

/// Takes the reserve and has it given back at the first failed allocation.
/// False when not even the reserve can be had.
bool takeMemoryReserve();

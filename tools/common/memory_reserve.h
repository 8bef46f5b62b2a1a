#pragma once

#include <cstdio>

// The C++ runtime needs a little memory of its own to throw std::bad_alloc;
// where none is left it ends the process without a word. So a tool takes a
// reserve at its start, which is given back when an allocation first fails:
// that failure can then be thrown, caught and reported in one line.

/// Takes the reserve and has it given back on the first failed allocation.
/// False when not even the reserve can be had.
bool takeMemoryReserve();

/// What a tool says when an allocation fails, without allocating: the
/// temporary file of the output being written goes (output_file.h), and
/// "TOOL: out of memory" to `errors`, standard error unless the tool keeps
/// its own (one that silenced the libraries' stream).
void reportOutOfMemory(const char* tool, std::FILE* errors = stderr);

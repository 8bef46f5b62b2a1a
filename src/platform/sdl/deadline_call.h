#pragma once

#include <chrono>
#include <functional>

// Calls into a library that may never return: a sound server that stopped
// answering holds its client library, and whoever called it, forever.

/// Runs `call` on a thread of its own and waits at most `deadline` for it
/// to return. True when it returned in time. False when it did not, or when
/// no thread could be started for it (it then never runs): the call is left
/// to finish on its own, if ever. Nothing waits for it, not even the
/// process's exit, and what it captured lives until it returns; so it must
/// capture nothing by reference that the caller owns.
bool returnsWithin(std::chrono::milliseconds deadline, std::function<void()> call);

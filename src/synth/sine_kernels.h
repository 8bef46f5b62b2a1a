#pragma once

#include <cstdint>

// The vector sines of each instruction set, each in a file of its own that
// is compiled for that set alone; call one only where the processor has it.
// out[i] = sin(x[i]) for i from 0 to count - 1.

void sinesAvx512(const double* x, double* out, std::int32_t count);
void sinesAvx2(const double* x, double* out, std::int32_t count);
void sinesSse2(const double* x, double* out, std::int32_t count);

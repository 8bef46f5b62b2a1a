#pragma once

// Loops over samples in which every sample gets its own operations, in the
// same precision and order whatever the width of the registers, so that any
// instruction set gives the same bits: built once for each of several sets,
// the widest one the processor has chosen by the system's loader when the
// program starts (GCC's function clones, on x86-64 Linux). Elsewhere, and
// where the build turns them off, they are built once, portably.

#if defined(WAVE_VECTOR_CLONES) && defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#define WAVE_WIDEST_LANES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define WAVE_WIDEST_LANES
#endif

#pragma once

// The loops of a vector sine over arrays, in groups of its lanes, and the
// check that makes its rounded forms the C library's. Each kernel's file
// includes this with a description of its own lanes (below) and is compiled
// for its instruction set alone: everything here has internal linkage and
// calls no inline function of another header, so no copy built for one set
// can stand in for another's at link time.
//
// Lanes, a type with static members:
//   Width: lanes of doubles in a register;
//   Doubles: a register of them, a vector type of the compiler's on which
//     +, - and * (also with a double) work lane by lane;
//   load(const double*), store(double*, Doubles): Width doubles;
//   loadSingles(const float*): Width singles, widened;
//   Singles: a register of Width singles;
//   rounded(Doubles): each lane rounded to a single;
//   storeSingles(float*, Singles): the Width singles;
//   differ(Singles a, Singles b): a bit for each lane, lane 0 the lowest,
//     set where the bits of a and b differ;
//   magnitude(Doubles): each lane's absolute value;
//   sine(Doubles): each lane's sine, within sineErrorUnits of the C
//     library's.

#include <cstdint>

#include "synth/sine_kernels.h"
#include "synth/sine_lanes.h"

namespace {

template <class Lanes> struct SineLoops {
    using Doubles = typename Lanes::Doubles;
    static constexpr std::int32_t Width = Lanes::Width;

    // `group(x, minuend, out)` for every Width arguments from the first;
    // the last few through the same lanes, the unused ones on zero. minuend
    // may be null, where the group does not read it.
    template <class Out, class Group>
    static void inGroups(const double* x, const float* minuend, Out* out, std::int32_t count, Group group)
    {
        std::int32_t i = 0;
        for (; i + Width <= count; i += Width) {
            group(x + i, minuend == nullptr ? nullptr : minuend + i, out + i);
        }
        if (i == count) {
            return;
        }
        double lastX[Width] = {};
        float lastMinuend[Width] = {};
        Out lastOut[Width];
        for (std::int32_t k = 0; k < count - i; ++k) {
            lastX[k] = x[i + k];
            lastMinuend[k] = minuend == nullptr ? 0.0f : minuend[i + k];
        }
        group(lastX, lastMinuend, lastOut);
        for (std::int32_t k = 0; k < count - i; ++k) {
            out[i + k] = lastOut[k];
        }
    }

    // Each lane of `value` rounded to a single, or, where it is in doubt,
    // the C library's value for the lane by `library(k)`. `scale`: what the
    // doubt is relative to, the magnitude that bounds what an error of the
    // sine and the roundings do to the value.
    template <class Library> static void storeRounded(float* out, Doubles value, Doubles scale, Library library)
    {
        const Doubles doubt = scale * SineDoubt;
        // Every double within the doubt, `value` among them, rounds as
        // both ends of it do when they round alike.
        const auto low = Lanes::rounded(value - doubt);
        const auto high = Lanes::rounded(value + doubt);
        Lanes::storeSingles(out, low);
        for (unsigned doubtful = Lanes::differ(low, high); doubtful != 0; doubtful &= doubtful - 1) {
            const int k = __builtin_ctz(doubtful);
            out[k] = library(k);
        }
    }

    static void sines(const double* x, double* out, std::int32_t count)
    {
        inGroups(x, nullptr, out, count, [](const double* group, const float*, double* sines) {
            Lanes::store(sines, Lanes::sine(Lanes::load(group)));
        });
    }

    static void roundedSines(const double* x, float* out, std::int32_t count)
    {
        inGroups(x, nullptr, out, count, [](const double* group, const float*, float* rounded) {
            const Doubles sine = Lanes::sine(Lanes::load(group));
            storeRounded(rounded, sine, Lanes::magnitude(sine),
                         [group](int k) { return librarySineSingle(group[k]); });
        });
    }

    static void roundedSineDifferences(const float* minuend, const double* x, float* out, std::int32_t count)
    {
        inGroups(x, minuend, out, count, [](const double* group, const float* minuends, float* rounded) {
            const Doubles sine = Lanes::sine(Lanes::load(group));
            const Doubles difference = Lanes::loadSingles(minuends) - sine;
            // The sine's error passes into the difference whole, and the
            // subtraction rounds to the difference's own units.
            storeRounded(rounded, difference, Lanes::magnitude(sine) + Lanes::magnitude(difference),
                         [group, minuends](int k) { return librarySineDifferenceSingle(minuends[k], group[k]); });
        });
    }

    static constexpr SineKernel Kernel = {sines, roundedSines, roundedSineDifferences};
};

} // namespace

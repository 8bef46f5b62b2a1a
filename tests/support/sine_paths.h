#pragma once

// Tests that run once on each path to the sines: the path as a test
// parameter, named for the test's name, and the path forced for one scope.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "synth/sine_lanes.h"

namespace wave_test {

/// "Avx512", "Avx2", "Sse2" or "Scalar", for a parameterized test's name.
inline std::string sinePathTestName(const ::testing::TestParamInfo<SinePath>& info)
{
    switch (info.param) {
    case SinePath::Avx512:
        return "Avx512";
    case SinePath::Avx2:
        return "Avx2";
    case SinePath::Sse2:
        return "Sse2";
    case SinePath::Scalar:
        break;
    }
    return "Scalar";
}

/// Makes the render take one path while it lives, then the one before.
class SinePathInUse {
public:
    explicit SinePathInUse(SinePath path) : before_(activeSinePath()) { useSinePath(path); }
    ~SinePathInUse() { useSinePath(before_); }
    SinePathInUse(const SinePathInUse&) = delete;
    SinePathInUse& operator=(const SinePathInUse&) = delete;

private:
    SinePath before_;
};

} // namespace wave_test

/// A path as a test parameter prints as its name.
inline void PrintTo(SinePath path, std::ostream* out)
{
    *out << sinePathName(path);
}

/// Skips the test, saying so, where the path cannot run.
#define SKIP_UNLESS_SINE_PATH_RUNS(path)                                                                          \
    if (!canRunSinePath(path)) {                                                                               \
        GTEST_SKIP() << "this processor (or this build) cannot run the " << sinePathName(path) << " path";     \
    }

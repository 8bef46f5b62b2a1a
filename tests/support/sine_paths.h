#pragma once

// Tests that run once on each path to the sines: the path as a test
// parameter, named for the test's name, and the path forced for one scope.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "synth/sine_lanes.h"

namespace wave_test {

/// The path's name without what a test's name cannot hold: "AVX512",
/// "AVX2", "SSE2" or "scalar".
inline std::string sinePathTestName(const ::testing::TestParamInfo<SinePath>& info)
{
    std::string name;
    for (const char* c = sinePathName(info.param); *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name;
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

#pragma once

#include <string>
#include <vector>

#include "reader/source_text.h"

// A song's report as the command-line tools write it, for the tests that
// compare its words.

namespace wave_test {

/// The line of the fault that refuses the song; empty for a song that was
/// read.
inline std::string problemLine(const SongReport& report)
{
    for (const Diagnostic& diagnostic : report.diagnostics) {
        if (diagnostic.severity == Severity::Error) {
            return locatedLine(diagnostic);
        }
    }
    return {};
}

/// The lines of the warnings, in order.
inline std::vector<std::string> warningLines(const SongReport& report)
{
    std::vector<std::string> lines;
    for (const Diagnostic& diagnostic : report.diagnostics) {
        if (diagnostic.severity == Severity::Warning) {
            lines.push_back(locatedLine(diagnostic));
        }
    }
    return lines;
}

} // namespace wave_test

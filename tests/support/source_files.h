#pragma once

// Files of the source tree that tests compare against (the songs, the
// documents), read whole. WAVE_SOURCE_DIR is the tree's root, set by the build.

#include <fstream>
#include <sstream>
#include <string>

namespace wave_test {

/// The bytes of `path`, relative to the source tree; empty when it cannot
/// be read.
inline std::string sourceFileText(const std::string& path)
{
    std::ifstream file(std::string(WAVE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace wave_test

/*
 * Counts the edits between two short words row by row in fixed arrays, and judges nearness by that
 * count.
 */
#include "reader/near_words.h"

#include <algorithm>
#include <array>

std::size_t editDistance(std::string_view a, std::string_view b)
{
    if (a.size() > 32 || b.size() > 32) {
        return 99;
    }
    std::array<std::size_t, 33> previous{};
    std::array<std::size_t, 33> current{};
    // Turning an empty prefix of `a` into j bytes of `b` takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({change, previous[j] + 1, current[j - 1] + 1});
        }
        previous = current;
    }
    return previous[b.size()];
}

bool isNearWord(std::string_view written, std::string_view known)
{
    // The 99 for overlong words fails this test; words of at most two bytes always pass.
    return editDistance(written, known) <= 2;
}

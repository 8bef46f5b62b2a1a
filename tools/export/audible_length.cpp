#include "export/audible_length.h"

std::int32_t audibleFrameCount(const std::int16_t* words, std::int32_t frames)
{
    // From the end: the silent tail is most of the block.
    std::int32_t count = frames;
    while (count > 0 && words[2 * count - 2] == 0 && words[2 * count - 1] == 0) {
        --count;
    }
    return count;
}

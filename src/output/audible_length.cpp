#include "output/audible_length.h"

#include <cstring>

std::int32_t audibleFrameCount(const std::int16_t* words, std::int32_t frames)
{
    // From the end: the silent tail is most of the block. Read bytewise, as
    // the words may lie in storage of another type (the converted mix).
    std::int32_t count = frames;
    while (count > 0) {
        std::uint32_t frame;
        std::memcpy(&frame, words + 2 * (count - 1), sizeof frame);
        if (frame != 0) {
            break;
        }
        --count;
    }
    return count;
}

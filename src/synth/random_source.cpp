#include "synth/random_source.h"

std::uint32_t randomState = 1;

std::int32_t randomNext()
{
    randomState = randomState * 214013u + 2531011u;
    return static_cast<std::int32_t>((randomState >> 16) & 0x7FFFu);
}

float randomUnit()
{
    return static_cast<float>(randomNext() / 32767.0);
}

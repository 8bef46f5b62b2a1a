#include "synth/random_source.h"

std::uint32_t randomState = 1;

// One step is x -> a x + c (mod 2^32); n steps are x -> A x + C for the
// composition of n such maps, built here from the steps of 1, 2, 4, ...
// that the binary digits of n select.
void randomSkip(std::uint32_t draws)
{
    std::uint32_t stepMultiplier = RandomMultiplier;
    std::uint32_t stepIncrement = RandomIncrement;
    std::uint32_t state = randomState;
    for (; draws != 0; draws >>= 1) {
        if ((draws & 1u) != 0) {
            state = state * stepMultiplier + stepIncrement;
        }
        stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
        stepMultiplier *= stepMultiplier;
    }
    randomState = state;
}

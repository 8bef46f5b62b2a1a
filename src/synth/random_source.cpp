#include "synth/random_source.h"

#include "sound/simd128_samples.h"
#include "sound/vector_clones.h"

std::uint32_t randomState = RandomStartState;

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

namespace {

// The draws run in lanes of eight: lane k starts at the state after k + 1
// steps and moves on eight steps at a time, x -> JumpMultiplier x +
// JumpIncrement, the composition of eight steps.
constexpr int Lanes = 8;

struct Jump {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;
};

constexpr Jump EightSteps = [] {
    Jump jump;
    for (int i = 0; i < Lanes; ++i) {
        jump.increment = jump.increment * RandomMultiplier + RandomIncrement;
        jump.multiplier *= RandomMultiplier;
    }
    return jump;
}();

// A product with the reciprocal of 32767 is not always the quotient, but
// rounded to single precision it is, for every one of the 32,768 draws (the
// tests try them all); a product takes a fraction of a division's time.
constexpr double ReciprocalOfRange = 1.0 / 32767.0;

WAVE_WIDEST_LANES
void drawGroups(float* out, std::int32_t groups, std::uint32_t state)
{
    std::uint32_t lane[Lanes];
    for (int k = 0; k < Lanes; ++k) {
        state = state * RandomMultiplier + RandomIncrement;
        lane[k] = state;
    }
#if defined(__wasm_simd128__)
    // Each four lanes in a register of WebAssembly's; the compiler's own
    // loop would round each draw's product to single one at a time.
    v128_t states[2] = {wasm_v128_load(lane), wasm_v128_load(lane + 4)};
    const v128_t multiplier = wasm_i32x4_splat(static_cast<std::int32_t>(EightSteps.multiplier));
    const v128_t increment = wasm_i32x4_splat(static_cast<std::int32_t>(EightSteps.increment));
    const v128_t drawMask = wasm_i32x4_splat(0x7FFF);
    for (std::int32_t g = 0; g < groups; ++g) {
        for (int half = 0; half < 2; ++half) {
            const v128_t draws = wasm_v128_and(wasm_u32x4_shr(states[half], 16), drawMask);
            const WideSamples wide = {wasm_f64x2_convert_low_i32x4(draws),
                                      wasm_f64x2_convert_low_i32x4(wasm_i64x2_shuffle(draws, draws, 1, 0))};
            wasm_v128_store(out + Lanes * g + 4 * half, roundedSamples(ReciprocalOfRange * wide));
            states[half] = wasm_i32x4_add(wasm_i32x4_mul(states[half], multiplier), increment);
        }
    }
#else
    for (std::int32_t g = 0; g < groups; ++g) {
        for (int k = 0; k < Lanes; ++k) {
            const auto draw = static_cast<std::int32_t>((lane[k] >> 16) & 0x7FFFu);
            out[Lanes * g + k] = static_cast<float>(draw * ReciprocalOfRange);
            lane[k] = lane[k] * EightSteps.multiplier + EightSteps.increment;
        }
    }
#endif
}

} // namespace

void randomUnits(float* out, std::int32_t count)
{
    const std::int32_t groups = count / Lanes;
    drawGroups(out, groups, randomState);
    randomSkip(static_cast<std::uint32_t>(Lanes * groups));
    for (std::int32_t i = Lanes * groups; i < count; ++i) {
        out[i] = randomUnit();
    }
}

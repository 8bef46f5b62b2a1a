// The sine in the 2 lanes of WebAssembly's 128-bit SIMD, for the web
// module, which is built for it whole. WebAssembly has no sine of its own
// and no fused multiply-add, so the sine is built here of plain double
// arithmetic, for arguments of magnitude below 16:
//
//   sin(x) = (-1)^k sin(r),  k the integer nearest x / pi, r = x - k pi,
//
// r in [-pi/2, pi/2] held as a sum hi + lo of two doubles, exact to far
// below a unit of it, and sin(r) its Taylor series to r^21, whose remainder
// is below 2^-59 there. The roundings of the series keep it within two
// units in the last place of the exact sine (sineErrorUnits); the rounded
// forms take the C library's sine where that could change a single.

#include <wasm_simd128.h>

#include "synth/sine_kernel_lanes.h"

namespace {

// pi in three parts, the first two of 50 bits each, so that their products
// with any k up to 7 are exact: pi - Pi1 - Pi2 - Pi3 is about 1.5e-48.
constexpr double Pi1 = 0x1.921fb54442d18p+1;
constexpr double Pi2 = 0x1.1a62633145c08p-53;
constexpr double Pi3 = -0x1.1f1976b7ed8fcp-105;
constexpr double InversePi = 0x1.45f306dc9c883p-2;
// Added to a magnitude below 2^51, rounds it to the nearest integer, which
// its lowest bits then hold.
constexpr double IntegerShift = 0x1.8p52;

consteval double factorial(int n)
{
    return n <= 1 ? 1.0 : n * factorial(n - 1);
}

// The Taylor coefficient of r^(2n + 1): (-1)^n / (2n + 1)!, each factorial
// exact in a double, so that each coefficient is rounded once.
consteval double taylor(int n)
{
    return (n % 2 == 0 ? 1.0 : -1.0) / factorial(2 * n + 1);
}

using TwoDoubles = double __attribute__((vector_size(16)));

v128_t bitsOf(TwoDoubles v)
{
    return reinterpret_cast<v128_t>(v);
}

TwoDoubles doublesOf(v128_t v)
{
    return reinterpret_cast<TwoDoubles>(v);
}

// sin(x) for |x| below 16, the sign of a zero kept, in both lanes.
TwoDoubles sineOf(TwoDoubles x)
{
    const v128_t sign = wasm_v128_and(bitsOf(x), wasm_i64x2_splat(INT64_MIN));
    const TwoDoubles a = doublesOf(wasm_v128_xor(bitsOf(x), sign));
    const TwoDoubles shifted = a * InversePi + IntegerShift;
    const TwoDoubles k = shifted - IntegerShift;
    // Exact: k Pi1 lies within a factor of two of a (where k is not 0).
    const TwoDoubles r = a - k * Pi1;
    // hi + lo is r - k Pi2 exactly: the subtraction either cancels
    // exactly or leaves r the larger, so that lo catches its rounding.
    const TwoDoubles kPi2 = k * Pi2;
    const TwoDoubles hi = r - kPi2;
    const TwoDoubles lo = ((r - hi) - kPi2) - k * Pi3;

    const TwoDoubles z = hi * hi;
    TwoDoubles p = z * taylor(10) + taylor(9);
    p = p * z + taylor(8);
    p = p * z + taylor(7);
    p = p * z + taylor(6);
    p = p * z + taylor(5);
    p = p * z + taylor(4);
    p = p * z + taylor(3);
    p = p * z + taylor(2);
    p = p * z + taylor(1);
    // sin(hi + lo) = sin(hi) + lo cos(hi), to well below a unit of it.
    const TwoDoubles sine = hi + (hi * z * p + lo * (1.0 - 0.5 * z));
    // An odd k turns the sign, as the sign of x does.
    const v128_t turn = wasm_i64x2_shl(bitsOf(shifted), 63);
    return doublesOf(wasm_v128_xor(bitsOf(sine), wasm_v128_xor(sign, turn)));
}

struct Simd128Lanes {
    static constexpr std::int32_t Width = 2;
    using Doubles = TwoDoubles;
    static Doubles load(const double* x) { return doublesOf(wasm_v128_load(x)); }
    static void store(double* out, Doubles v) { wasm_v128_store(out, bitsOf(v)); }
    static Doubles loadSingles(const float* x)
    {
        return doublesOf(wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(x)));
    }
    using Singles = v128_t; // the low two lanes
    static Singles rounded(Doubles v) { return wasm_f32x4_demote_f64x2_zero(bitsOf(v)); }
    static void storeSingles(float* out, Singles v) { wasm_v128_store64_lane(out, v, 0); }
    static Doubles magnitude(Doubles v) { return doublesOf(wasm_f64x2_abs(bitsOf(v))); }
    static Doubles sine(Doubles x) { return sineOf(x); }
    static unsigned differ(Singles a, Singles b) { return ~wasm_i32x4_bitmask(wasm_i32x4_eq(a, b)) & 0x3u; }
};

} // namespace

const SineKernel Simd128SineKernel = SineLoops<Simd128Lanes>::Kernel;

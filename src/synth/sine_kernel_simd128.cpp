// The sine in the lanes of WebAssembly's 128-bit SIMD, two doubles to a
// register, for the web module, which is built for it whole. WebAssembly has no sine of its own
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

// Four lanes at a time, in two registers of two that the compiler keeps side
// by side, so that the processor overlaps their long chains of roundings.
using FourDoubles = double __attribute__((vector_size(32)));
using FourBits = std::int64_t __attribute__((vector_size(32)));
using TwoDoubles = double __attribute__((vector_size(16)));

FourBits bitsOf(FourDoubles v)
{
    return reinterpret_cast<FourBits>(v);
}

FourDoubles doublesOf(FourBits v)
{
    return reinterpret_cast<FourDoubles>(v);
}

// sin(x) for |x| below 16, the sign of a zero kept, in every lane.
FourDoubles sineOf(FourDoubles x)
{
    const FourBits sign = bitsOf(x) & INT64_MIN;
    const FourDoubles a = doublesOf(bitsOf(x) ^ sign);
    const FourDoubles shifted = a * InversePi + IntegerShift;
    const FourDoubles k = shifted - IntegerShift;
    // Exact: k Pi1 lies within a factor of two of a (where k is not 0).
    const FourDoubles r = a - k * Pi1;
    // hi + lo is r - k Pi2 exactly: the subtraction either cancels
    // exactly or leaves r the larger, so that lo catches its rounding.
    const FourDoubles kPi2 = k * Pi2;
    const FourDoubles hi = r - kPi2;
    const FourDoubles lo = ((r - hi) - kPi2) - k * Pi3;

    // The series in z = hi^2: its small terms in pairs side by side, the
    // three large ones last, one after the other, where their roundings
    // matter.
    const FourDoubles z = hi * hi;
    const FourDoubles z2 = z * z;
    const FourDoubles z4 = z2 * z2;
    const FourDoubles small = ((taylor(4) + z * taylor(5)) + z2 * (taylor(6) + z * taylor(7)))
                              + z4 * ((taylor(8) + z * taylor(9)) + z2 * taylor(10));
    const FourDoubles p = taylor(1) + z * (taylor(2) + z * (taylor(3) + z * small));
    // sin(hi + lo) = sin(hi) + lo cos(hi), to well below a unit of it.
    const FourDoubles sine = hi + (hi * z * p + lo * (1.0 - 0.5 * z));
    // An odd k turns the sign, as the sign of x does.
    const FourBits turn = bitsOf(shifted) << 63;
    return doublesOf(bitsOf(sine) ^ sign ^ turn);
}

v128_t lowPair(FourDoubles v)
{
    return reinterpret_cast<v128_t>(TwoDoubles{v[0], v[1]});
}

v128_t highPair(FourDoubles v)
{
    return reinterpret_cast<v128_t>(TwoDoubles{v[2], v[3]});
}

struct Simd128Lanes {
    static constexpr std::int32_t Width = 4;
    using Doubles = FourDoubles;
    static Doubles load(const double* x)
    {
        Doubles v;
        __builtin_memcpy(&v, x, sizeof v);
        return v;
    }
    static void store(double* out, Doubles v) { __builtin_memcpy(out, &v, sizeof v); }
    static Doubles loadSingles(const float* x)
    {
        const v128_t singles = wasm_v128_load(x);
        const auto low = reinterpret_cast<TwoDoubles>(wasm_f64x2_promote_low_f32x4(singles));
        const auto high = reinterpret_cast<TwoDoubles>(wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(singles, singles, 1, 1)));
        return Doubles{low[0], low[1], high[0], high[1]};
    }
    using Singles = v128_t;
    // Each pair through the one instruction that rounds two doubles; the
    // compiler would round the four one at a time.
    static Singles rounded(Doubles v)
    {
        return wasm_i64x2_shuffle(wasm_f32x4_demote_f64x2_zero(lowPair(v)), wasm_f32x4_demote_f64x2_zero(highPair(v)), 0, 2);
    }
    static void storeSingles(float* out, Singles v) { wasm_v128_store(out, v); }
    static Doubles magnitude(Doubles v) { return doublesOf(bitsOf(v) & INT64_MAX); }
    static Doubles sine(Doubles x) { return sineOf(x); }
    static unsigned differ(Singles a, Singles b) { return ~wasm_i32x4_bitmask(wasm_i32x4_eq(a, b)) & 0xFu; }
};

} // namespace

const SineKernel Simd128SineKernel = SineLoops<Simd128Lanes>::Kernel;

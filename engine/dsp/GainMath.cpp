#include "engine/dsp/GainMath.h"

#include "engine/dsp/VectorPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace keldaro
{
namespace
{
constexpr double tenLog10Of2 = 3.010299956639812; // 10 * log10 (2)
constexpr double twoOverLn2 = 2.8853900817779268; // 2 / ln (2)

inline uint64_t bitsOf (double x) noexcept
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

inline double fromBits (uint64_t bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}
} // namespace

double fastLog2 (double x) noexcept
{
    // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); log2 (m) from the atanh series of
    // t = (m - 1) / (m + 1), |t| <= 0.1716.
    const auto bits = bitsOf (x);
    auto exponent = (int) ((bits >> 52) & 0x7ff) - 1023;
    auto m = fromBits ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++exponent;
    }

    const auto t = (m - 1.0) / (m + 1.0);
    const auto t2 = t * t;
    const auto series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 * (1.0 / 11.0
                        + t2 * (1.0 / 13.0 + t2 * (1.0 / 15.0 + t2 * (1.0 / 17.0 + t2 * (1.0 / 19.0)))))))));
    return (double) exponent + twoOverLn2 * t * series;
}

double fastExp2 (double x) noexcept
{
    // x = n + f with f in [-0.5, 0.5]; 2^f = exp (f ln 2) by its Taylor series (|f ln 2| <= 0.347,
    // the first dropped term is below 2e-10), 2^n built from its bits.
    const auto n = std::floor (x + 0.5);
    const auto y = (x - n) * 0.6931471805599453;
    const auto poly = 1.0 + y * (1.0 + y * (1.0 / 2.0 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0
                      + y * (1.0 / 720.0 + y * (1.0 / 5040.0 + y * (1.0 / 40320.0))))))));
    const auto scale = fromBits ((uint64_t) ((int64_t) n + 1023) << 52);
    return poly * scale;
}

double powerToDecibels (double power) noexcept
{
    // The largest and smallest values kept away from the float limits on both sides.
    auto p = power + 1.0e-20;
    p = p > 1.0e30 ? 1.0e30 : (p >= 1.0e-20 ? p : 1.0e-20);
    return tenLog10Of2 * fastLog2 ((double) (float) p);
}

// The vector helpers below are inlined into their callers in this file only, so that vectors
// passed between them are never an ABI matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
// Four lanes at a time, each lane the arithmetic of the scalar functions above in the same
// order: the results are bit for bit theirs. Integer and bit work is done on the doubles' bits.
typedef int64_t Int4 __attribute__ ((vector_size (32)));
typedef int32_t Int32x4 __attribute__ ((vector_size (16)));

KELDARO_SHARED_BODY Double4 broadcast (double x) noexcept { return Double4 { x, x, x, x }; }

KELDARO_SHARED_BODY Int4 bitsOf (const Double4& x) noexcept
{
    Int4 bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

KELDARO_SHARED_BODY Double4 fromBits (const Int4& bits) noexcept
{
    Double4 x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

// fastLog2 of four values.
KELDARO_SHARED_BODY Double4 fastLog2x4 (const Double4& x) noexcept
{
    const auto bits = bitsOf (x);
    auto biasedExponent = (bits >> 52) & 0x7ff;
    auto m = fromBits ((bits & 0x000fffffffffffffll) | 0x3ff0000000000000ll);

    const Int4 above = m > broadcast (1.4142135623730951); // -1 where true
    m = above ? m * 0.5 : m;
    biasedExponent -= above;

    // The exponent (an integer of at most 11 bits) as a double, exactly: 2^52 + e, less 2^52.
    const auto exponent = (fromBits (biasedExponent | 0x4330000000000000ll) - broadcast (4503599627370496.0)) - broadcast (1023.0);

    const auto t = (m - 1.0) / (m + 1.0);
    const auto t2 = t * t;
    const auto series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0 + t2 * (1.0 / 11.0
                        + t2 * (1.0 / 13.0 + t2 * (1.0 / 15.0 + t2 * (1.0 / 17.0 + t2 * (1.0 / 19.0)))))))));
    return exponent + twoOverLn2 * t * series;
}

// fastExp2 of four values in [-127, 126].
KELDARO_SHARED_BODY Double4 fastExp2x4 (const Double4& x) noexcept
{
    // floor (x + 0.5) exactly: the truncation, one less where it lies above (x + 0.5 is never
    // -0, so no sign of zero is lost).
    const auto v = x + 0.5;
    auto whole = __builtin_convertvector (v, Int32x4);
    const auto truncated = __builtin_convertvector (whole, Double4);
    const Int4 above = truncated > v;
    const auto n = above ? truncated - 1.0 : truncated;
    const auto nWhole = __builtin_convertvector (whole, Int4) + above;

    const auto y = (x - n) * 0.6931471805599453;
    const auto poly = 1.0 + y * (1.0 + y * (1.0 / 2.0 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0
                      + y * (1.0 / 720.0 + y * (1.0 / 5040.0 + y * (1.0 / 40320.0))))))));
    const auto scale = fromBits ((nWhole + 1023) << 52);
    return poly * scale;
}

KELDARO_SHARED_BODY void powerToDecibelsBatch (const double* powers, double* decibels, int count) noexcept
{
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        Double4 p;
        std::memcpy (&p, powers + i, sizeof (p));
        p = p + 1.0e-20;
        p = p > broadcast (1.0e30) ? broadcast (1.0e30) : (p >= broadcast (1.0e-20) ? p : broadcast (1.0e-20));
        const auto rounded = __builtin_convertvector (__builtin_convertvector (p, Float4), Double4);
        const auto db = tenLog10Of2 * fastLog2x4 (rounded);
        std::memcpy (decibels + i, &db, sizeof (db));
    }

    for (; i < count; ++i)
        decibels[i] = powerToDecibels (powers[i]);
}

KELDARO_SHARED_BODY void reductionToGainBatch (const double* reductionDb, float* gains, int count) noexcept
{
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        Double4 r;
        std::memcpy (&r, reductionDb + i, sizeof (r));
        const Int4 unity = (r == 0.0) | (r != r);
        const auto exponent = -r * 0.16609640474436813;
        const Int4 silent = exponent < -126.0;

        // std::min (exponent, 126); lanes whose result is not used are kept in range.
        auto e = broadcast (126.0) < exponent ? broadcast (126.0) : exponent;
        e = (unity | silent) ? broadcast (0.0) : e;

        const auto gain = __builtin_convertvector (fastExp2x4 (e), Float4);
        const auto unity32 = __builtin_convertvector (unity, Int32x4);
        const auto silent32 = __builtin_convertvector (silent, Int32x4);
        const Float4 result = unity32 ? Float4 { 1.0f, 1.0f, 1.0f, 1.0f } : (silent32 ? Float4 {} : gain);
        std::memcpy (gains + i, &result, sizeof (result));
    }

    for (; i < count; ++i)
        gains[i] = reductionToGain (reductionDb[i]);
}

void powerToDecibelsPlain (const double* powers, double* decibels, int count) noexcept
{
    powerToDecibelsBatch (powers, decibels, count);
}

KELDARO_AVX2_BUILD void powerToDecibelsAvx2 (const double* powers, double* decibels, int count) noexcept
{
    powerToDecibelsBatch (powers, decibels, count);
}

void reductionToGainPlain (const double* reductionDb, float* gains, int count) noexcept
{
    reductionToGainBatch (reductionDb, gains, count);
}

KELDARO_AVX2_BUILD void reductionToGainAvx2 (const double* reductionDb, float* gains, int count) noexcept
{
    reductionToGainBatch (reductionDb, gains, count);
}
} // namespace

void powerToDecibels (const double* powers, double* decibels, int count) noexcept
{
    if (VectorPath::useAvx2())
        powerToDecibelsAvx2 (powers, decibels, count);
    else
        powerToDecibelsPlain (powers, decibels, count);
}

float reductionToGain (double reductionDb) noexcept
{
    if (reductionDb == 0.0 || std::isnan (reductionDb))
        return 1.0f;

    const auto exponent = -reductionDb * 0.16609640474436813;

    if (exponent < -126.0)
        return 0.0f;

    return (float) fastExp2 (std::min (exponent, 126.0));
}

double softKneeReductionDb (double level, double threshold, double ratio, double rangeLimitDb) noexcept
{
    const auto d = level - threshold;
    double out;

    if (2.0 * d < -6.0)
        out = level;
    else if (2.0 * d > 6.0)
        out = threshold + d / ratio;
    else
        out = level + (1.0 / ratio - 1.0) * (d + 3.0) * (d + 3.0) / 12.0;

    const auto reduction = level - out;
    return reduction > 0.0 ? std::min (rangeLimitDb, reduction) : 0.0;
}
void reductionToGain (const double* reductionDb, float* gains, int count) noexcept
{
    if (VectorPath::useAvx2())
        reductionToGainAvx2 (reductionDb, gains, count);
    else
        reductionToGainPlain (reductionDb, gains, count);
}
} // namespace keldaro

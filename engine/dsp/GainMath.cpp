#include "engine/dsp/GainMath.h"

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

void powerToDecibels (const double* powers, double* decibels, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        decibels[i] = powerToDecibels (powers[i]);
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
} // namespace keldaro

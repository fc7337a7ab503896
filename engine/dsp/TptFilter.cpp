/*
 * Turns a cutoff and rate into the coefficients that the header's per-sample step uses, leaving
 * the integrator states alone.
 */
#include "engine/dsp/TptFilter.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double sqrt2 = 1.4142135623730951;

double padeCore (double x) noexcept
{
    const auto x2 = x * x;
    const auto numerator = 135135.0 - 17325.0 * x2 + 378.0 * x2 * x2 - x2 * x2 * x2;
    const auto denominator = 135135.0 - 62370.0 * x2 + 3150.0 * x2 * x2 - 28.0 * x2 * x2 * x2;
    return x * numerator / denominator;
}
} // namespace

TptFilter::TptFilter (Type type) noexcept
{
    // Mixes input minus sqrt2 times band-pass minus low-pass; a low-pass keeps the default factors
    // 0, 0, 1.
    if (type == Type::highPass)
    {
        m0 = 1.0;
        m1 = -sqrt2;
        m2 = -1.0;
    }
}

double TptFilter::padeTan (double x) noexcept
{
    if (x <= 0.25 * pi)
        return padeCore (x);

    // Since tan (x) = 1 / tan (pi/2 - x), the approximant never sees more than pi/4 here.
    return 1.0 / padeCore (0.5 * pi - x);
}

void TptFilter::design (double cutoff, double rate) noexcept
{
    const auto c = std::min (cutoff, 0.45 * rate);

    // The initial -1 values let the first design for a positive cutoff and rate through.
    if (c == cutoffHz && rate == designedRate)
        return;

    cutoffHz = c;
    designedRate = rate;
    // A cutoff at a quarter of the rate gives g = 1 and a1 about 0.293.
    g = padeTan (pi * c / rate);
    k = sqrt2;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void TptFilter::flushDenormals() noexcept
{
    if (std::abs (ic1) < 1.0e-15)
        ic1 = 0.0;

    if (std::abs (ic2) < 1.0e-15)
        ic2 = 0.0;
}
} // namespace keldaro

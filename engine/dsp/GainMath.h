#pragma once

namespace keldaro
{
// Decibel conversions of the detector and the gain computer. They run once per grid point, so
// they use short polynomials instead of the library's log and exp; both are accurate to
// single precision.

// log2 of a positive, finite, normal double, accurate to about 1e-15 relative.
double fastLog2 (double x) noexcept;

// 2 to the power x for x in [-126, 126], accurate to single precision.
double fastExp2 (double x) noexcept;

// 10 * log10 (power + 1e-20), with the logarithm taken in single precision. The power is
// clamped into the range a float can hold, so a huge but finite input gives a large finite
// level rather than infinity (and a NaN difference of two levels).
double powerToDecibels (double power) noexcept;

// The same for a batch of values (the grid points of one sub-block), four at a time in vectors:
// bit for bit the values of the single conversion.
void powerToDecibels (const double* powers, double* decibels, int count) noexcept;

// 10^(-reductionDb / 20) as a float: exactly 1 for 0 dB, 0 once the exponent falls below -126;
// the exponent is capped at 126 (a negative reduction larger than about 759 dB).
float reductionToGain (double reductionDb) noexcept;

// The same for a batch of values, four at a time in vectors: bit for bit the values of the
// single conversion.
void reductionToGain (const double* reductionDb, float* gains, int count) noexcept;

// The compressor curve with its 6 dB soft knee: how many dB a level (dB) above the threshold
// is turned down at the given ratio, capped at rangeLimitDb; 0 below the knee.
double softKneeReductionDb (double levelDb, double thresholdDb, double ratio, double rangeLimitDb) noexcept;
} // namespace keldaro

#pragma once

#include <cmath>

namespace keldaro
{
// Level of a linear peak in dB for the meters: anything at or below 1e-6 (-120 dB) reads -120.
inline float gainToDecibels (float gain) noexcept
{
    return gain > 1.0e-6f ? 20.0f * std::log10 (gain) : -120.0f;
}
} // namespace keldaro

/*
 * Moves a setting a fixed fraction of its remaining distance per step, in plain or log2 units, and
 * returns it clamped in plain units. Once it has landed, an unchanged target returns the stored
 * output without further arithmetic.
 */
#include "engine/dsp/ParameterSmoother.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
void ParameterSmoother::configure (bool isLogarithmic, float minimumValue, float maximumValue) noexcept
{
    logarithmic = isLogarithmic;
    minimum = minimumValue;
    maximum = maximumValue;
    // Forces the next update to recompute the output, even for an unchanged target, so new bounds
    // take effect.
    settled = false;
}

float ParameterSmoother::toDomain (float v) const noexcept
{
    // The floor keeps log2 finite for zero or negative values.
    return logarithmic ? std::log2 (std::max (v, 1.0e-9f)) : v;
}

float ParameterSmoother::clampToBounds (float v) const noexcept
{
    return std::min (maximum, std::max (minimum, v));
}

float ParameterSmoother::update (float v, bool jumpToTarget) noexcept
{
    if (jumpToTarget)
    {
        current = target = toDomain (v);
        output = clampToBounds (v);
        lastInput = v;
        settled = true;
        return output;
    }

    if (settled && v == lastInput)
        return output;

    lastInput = v;
    target = toDomain (v);

    const auto before = current;
    // In log2 units with coefficient 0.5, a glide from 1000 to 4000 steps to 2000 first.
    current += (target - current) * coefficient;

    // Close enough, or so close that single precision no longer moves it: land exactly.
    if (std::abs (target - current) <= std::max (std::abs (target), 1.0f) * 1.0e-6f || current == before)
        current = target;

    if (current == target)
    {
        settled = true;
        // Taken from v itself, so a log2 and exp2 round trip leaves no error.
        output = clampToBounds (v);
    }
    else
    {
        settled = false;
        output = clampToBounds (logarithmic ? std::exp2 (current) : current);
    }

    return output;
}
} // namespace keldaro

/*
 * Gets the high band by subtracting a running low-pass from the input. Each channel's low-pass
 * state carries over from call to call, so blocks must arrive in order.
 */
#include "engine/dsp/MinimumPhaseSplit.h"

#include <algorithm>

namespace keldaro
{
double MinimumPhaseSplit::crossoverFrequency (double frequency, double sampleRate) noexcept
{
    // At 48 kHz, 6000 Hz gives 5333 Hz, and 1600 Hz gives 1422, raised to 1500. The rate limit is
    // applied last, so it wins over the 1500 Hz floor.
    return std::min (0.4 * sampleRate, std::max (1500.0, frequency * 8.0 / 9.0));
}

void MinimumPhaseSplit::design (double crossoverHz, double sampleRate) noexcept
{
    for (auto& f : lowPass)
        f.design (crossoverHz, sampleRate);
}

void MinimumPhaseSplit::process (int channel, const float* input, float* band, int n) noexcept
{
    auto& f = lowPass[channel];

    for (int i = 0; i < n; ++i)
    {
        // The input is read before the band is written, so both may be the same buffer.
        const auto d = (double) input[i];
        band[i] = (float) (d - f.processLowPass (d));
    }
}

void MinimumPhaseSplit::processStereo (const float* input0, const float* input1, float* band0, float* band1, int n) noexcept
{
    // Two independent recursions side by side, so that each hides the other's latency.
    auto f0 = lowPass[0];
    auto f1 = lowPass[1];

    for (int i = 0; i < n; ++i)
    {
        const auto d0 = (double) input0[i];
        const auto d1 = (double) input1[i];
        band0[i] = (float) (d0 - f0.processLowPass (d0));
        band1[i] = (float) (d1 - f1.processLowPass (d1));
    }

    // The recursions ran on copies; their states must return for the next block.
    lowPass[0] = f0;
    lowPass[1] = f1;
}

void MinimumPhaseSplit::clear() noexcept
{
    for (auto& f : lowPass)
        f.reset();
}

void MinimumPhaseSplit::flushDenormals() noexcept
{
    for (auto& f : lowPass)
        f.flushDenormals();
}
} // namespace keldaro

#include "engine/dsp/ListenBandFilter.h"

#include <algorithm>

namespace keldaro
{
double ListenBandFilter::lowerEdge (double frequency, double sampleRate) noexcept
{
    return std::min (frequency, 0.45 * sampleRate);
}

double ListenBandFilter::upperEdge (double frequency, double bandTop, double sampleRate) noexcept
{
    return std::min (std::max (bandTop, 1.25 * frequency), 0.45 * sampleRate);
}

ListenBandFilter::ListenBandFilter() noexcept = default;

void ListenBandFilter::design (double frequency, double bandTop, double sampleRate) noexcept
{
    const auto low = lowerEdge (frequency, sampleRate);
    const auto high = upperEdge (frequency, bandTop, sampleRate);

    for (auto& c : chains)
    {
        c.highPass1.design (low, sampleRate);
        c.highPass2.design (low, sampleRate);
        c.lowPass.design (high, sampleRate);
    }
}

void ListenBandFilter::process (int channel, const float* input, float* band, int n) noexcept
{
    auto c = chains[channel];

    for (int i = 0; i < n; ++i)
        band[i] = (float) c.lowPass.processLowPass (c.highPass2.processHighPass (c.highPass1.processHighPass ((double) input[i])));

    chains[channel] = c;
}

void ListenBandFilter::clear() noexcept
{
    for (auto& c : chains)
    {
        c.highPass1.reset();
        c.highPass2.reset();
        c.lowPass.reset();
    }
}

void ListenBandFilter::flushDenormals() noexcept
{
    for (auto& c : chains)
    {
        c.highPass1.flushDenormals();
        c.highPass2.flushDenormals();
        c.lowPass.flushDenormals();
    }
}
} // namespace keldaro

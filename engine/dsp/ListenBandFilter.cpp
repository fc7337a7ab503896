#include "engine/dsp/ListenBandFilter.h"

namespace keldaro
{
ListenBandFilter::ListenBandFilter() noexcept = default;

void ListenBandFilter::design (double frequency, double bandTop, double sampleRate) noexcept
{
    for (auto& c : chains)
        c.design (frequency, bandTop, sampleRate);
}

void ListenBandFilter::process (int channel, const float* input, float* band, int n) noexcept
{
    // A local copy: the stores to band could otherwise alias the filter states.
    auto chain = chains[channel];

    for (int i = 0; i < n; ++i)
        band[i] = (float) chain.processSample ((double) input[i]);

    chains[channel] = chain;
}

void ListenBandFilter::clear() noexcept
{
    for (auto& c : chains)
        c.reset();
}

void ListenBandFilter::flushDenormals() noexcept
{
    for (auto& c : chains)
        c.flushDenormals();
}
} // namespace keldaro

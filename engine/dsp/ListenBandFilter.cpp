/*
 * Isolates the sibilance band for listening: design gives both channels' chains the same edges,
 * while each chain keeps its own filter states, so process must see a channel's blocks in order.
 */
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
    // Local copies: the stores to band could otherwise alias the filter states.
    auto& chain = chains[channel];
    auto hp1 = chain.highPass1, hp2 = chain.highPass2, lp = chain.lowPass;

    for (int i = 0; i < n; ++i)
        band[i] = (float) SibilanceBand::processSample (hp1, hp2, lp, (double) input[i]);

    // Storing the advanced states lets the next block continue where this one ended; otherwise
    // every block would start from the same old states.
    chain.highPass1 = hp1;
    chain.highPass2 = hp2;
    chain.lowPass = lp;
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

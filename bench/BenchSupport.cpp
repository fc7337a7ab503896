/*
 * Feeds a looping signal to a benchmark block by block and turns its frame total into speed
 * figures; the caller keeps the read position between calls.
 */
#include "bench/BenchSupport.h"

namespace keldaro::bench
{
void copyNextBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& block, int& position) noexcept
{
    const auto length = block.getNumSamples();

    // After the jump to 0 the length is not checked again, so source must hold at least one block.
    if (position + length > source.getNumSamples())
        position = 0;

    for (int c = 0; c < block.getNumChannels(); ++c)
        block.copyFrom (c, 0, source, c, position, length);

    position += length;
}

void setFrameCounters (benchmark::State& state, int64_t frames, double rate)
{
    state.SetItemsProcessed (frames);
    state.counters["ns_per_frame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter ((double) frames / rate, benchmark::Counter::kIsRate);
}
} // namespace keldaro::bench

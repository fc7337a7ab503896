// processBlock of a non-live processor, 48 kHz stereo, 512-sample blocks.
#include "engine/processor/KeldaroAudioProcessor.h"

#include "bench/BenchSupport.h"
#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// The shared voice-like signal without its overtone, on both channels.
void fillVoiceLike (juce::AudioBuffer<float>& buffer, double rate)
{
    keldaro::test::VoiceLikeStream voice (rate, 1, 0.25, 0.0);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto sample = voice.next();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, sample);
    }
}

void BM_ProcessBlock (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    constexpr int block = 512;
    keldaro::KeldaroAudioProcessor processor (false);
    processor.prepareToPlay (rate, block);

    // A few seconds of input, cycled, so the signal generator stays out of the measurement.
    juce::AudioBuffer<float> source (2, (int) rate * 2);
    fillVoiceLike (source, rate);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        keldaro::bench::copyNextBlock (source, buffer, position);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    keldaro::bench::setFrameCounters (state, (int64_t) state.iterations() * block, rate);
}
} // namespace

BENCHMARK (BM_ProcessBlock)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);

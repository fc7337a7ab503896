// processBlock of a non-live processor, 48 kHz stereo, 512-sample blocks.
#include "engine/processor/KeldaroAudioProcessor.h"

#include "bench/BenchSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void fillVoiceLike (juce::AudioBuffer<float>& buffer, double rate, int64_t& t, juce::Random& random)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++t)
    {
        const auto seconds = (double) t / rate;
        const auto tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * seconds);
        const auto burst = std::fmod (seconds, 0.25) < 0.08 ? 0.4 * (random.nextFloat() * 2.0f - 1.0f) : 0.0;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, (float) (tone + burst));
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
    juce::Random random (1);
    int64_t t = 0;
    fillVoiceLike (source, rate, t, random);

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

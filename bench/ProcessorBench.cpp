// processBlock, 48 and 192 kHz stereo, 512-sample blocks: as the live program runs it (every
// display feed on), and as the export runs it (non-realtime, no display work).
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

void runProcessBlock (benchmark::State& state, bool nonRealtime)
{
    const auto rate = (double) state.range (0);
    constexpr int block = 512;
    keldaro::KeldaroAudioProcessor processor (false);
    processor.setNonRealtime (nonRealtime);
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

void BM_ProcessBlock (benchmark::State& state) { runProcessBlock (state, false); }
void BM_ProcessBlockExport (benchmark::State& state) { runProcessBlock (state, true); }
} // namespace

BENCHMARK (BM_ProcessBlock)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockExport)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);

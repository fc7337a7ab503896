// The de-esser's cost per stereo frame: processBlock of a non-live processor in each output
// routing, on a voice-like signal whose sibilants keep the reduction moving; the linear-phase
// splitter on its own; and the worst case, mode switched back and forth every 5 ms.
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/dsp/LinearPhaseSplitter.h"
#include "engine/processor/ParameterLayout.h"

#include "bench/BenchSupport.h"
#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;


// Takes the value in the parameter's own units and converts it to the 0 to 1 range that
// setValueNotifyingHost expects, so callers can write -20 for a threshold of -20. The id must be
// one from the processor's layout, because getParameter gives null for an unknown id.
void setParameter (keldaro::KeldaroAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// One benchmark case: four settings for the processor or the engine, the label printed with the
// result, and whether the test signal contains sibilants.
struct Routing
{
    const char* name;
    keldaro::Mode mode;
    keldaro::Phase phase;
    keldaro::Stereo stereo;
    keldaro::Listen listen;
    bool sibilants;
};

using keldaro::Listen;
using keldaro::Mode;
using keldaro::Phase;
using keldaro::Stereo;

// The benchmarks pick rows by position, so the order matters: the registrations at the end pass 0
// to 6 to BM_Routing, and 0 and 6 to BM_EngineOnly. A row inserted before the last one would move
// the case without sibilants away from 6, and an added row runs only once its index is listed
// there.
const Routing routings[] = {
    { "Split Auto", Mode::split, Phase::automatic, Stereo::linked, Listen::off, true },
    { "Split Fast", Mode::split, Phase::fast, Stereo::linked, Listen::off, true },
    { "Wide", Mode::wide, Phase::automatic, Stereo::linked, Listen::off, true },
    { "Split Mid", Mode::split, Phase::automatic, Stereo::mid, Listen::off, true },
    { "Split Side", Mode::split, Phase::automatic, Stereo::side, Listen::off, true },
    { "listen Band", Mode::split, Phase::automatic, Stereo::linked, Listen::band, true },
    { "Split Auto, no sibilants", Mode::split, Phase::automatic, Stereo::linked, Listen::off, false },
};

// The first argument is the row of routings, the second the sample rate in Hz. Processor, signal
// and buffers are built before the loop, so an iteration times just the copy of one block and its
// processing, plus the two running counts.
void BM_Routing (benchmark::State& state)
{
    const auto& routing = routings[state.range (0)];
    const auto rate = (double) state.range (1);
    constexpr int block = 512;

    keldaro::KeldaroAudioProcessor processor (false);
    // The enumerators are passed as plain parameter values, so their numbers have to agree with
    // the choices in the parameter layout. All settings are in place before prepareToPlay, so the
    // loop does not begin with a change of routing.
    setParameter (processor, keldaro::ParamIDs::mode, (float) routing.mode);
    setParameter (processor, keldaro::ParamIDs::phase, (float) routing.phase);
    setParameter (processor, keldaro::ParamIDs::stereo, (float) routing.stereo);
    setParameter (processor, keldaro::ParamIDs::listen, (float) routing.listen);
    setParameter (processor, keldaro::ParamIDs::threshold, -20.0f);
    setParameter (processor, keldaro::ParamIDs::range, 12.0f);
    processor.prepareToPlay (rate, block);

    const auto source = keldaro::test::bandNoiseVoice (rate, 1.6, routing.sibilants);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;
    int64_t frames = 0;
    int64_t reducedBlocks = 0;

    for (auto _ : state)
    {
        keldaro::bench::copyNextBlock (source, buffer, position);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += block;
        // The reduction is read after the block, so this counts how blocks end, not whether they
        // reduced at some point inside. With 30 of 100 blocks below 0 dB the counter becomes 30 *
        // 512 / 51200 = 0.3.
        reducedBlocks += processor.engine.getReductionDb() < 0.0f ? 1 : 0;
    }

    keldaro::bench::setFrameCounters (state, frames, rate);
    state.SetLabel (routing.name);
    // The share of blocks that ended with the reduction engaged.
    state.counters["reducing"] = (double) reducedBlocks * block / (double) std::max<int64_t> (1, frames);
}

// The engine alone (no meters, FIFOs or output stage of the processor), for comparison.
void BM_EngineOnly (benchmark::State& state)
{
    const auto& routing = routings[state.range (0)];
    const auto rate = (double) state.range (1);
    constexpr int block = 512;

    keldaro::DeEsserEngine engine;
    engine.prepare (rate, 1024, 2, 1.5);
    keldaro::DeEsserEngine::Settings settings;
    settings.mode = routing.mode;
    settings.phase = routing.phase;
    settings.stereo = routing.stereo;
    settings.listen = routing.listen;
    // The same threshold and range as BM_Routing sets through its parameters; change them
    // together, or the two benchmarks stop being comparable.
    settings.threshold = -20.0f;
    settings.range = 12.0f;
    engine.setSettings (settings);

    const auto source = keldaro::test::bandNoiseVoice (rate, 1.6, routing.sibilants);
    juce::AudioBuffer<float> buffer (2, block);
    int position = 0;
    int64_t frames = 0;

    for (auto _ : state)
    {
        keldaro::bench::copyNextBlock (source, buffer, position);
        // The settings do not change, but they are handed over again before each block so that the
        // cost of doing so is part of the measurement.
        engine.setSettings (settings);
        engine.process (buffer.getArrayOfWritePointers(), 2, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += block;
    }

    keldaro::bench::setFrameCounters (state, frames, rate);
    state.SetLabel (routing.name);
}

void BM_ModeToggleEvery5ms (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto fiveMs = (int) std::lround (0.005 * rate);
    // Blocks of at most 512 samples that divide 5 ms, so the mode flips exactly every 5 ms.
    const auto block = fiveMs <= 512 ? fiveMs : fiveMs / ((fiveMs + 511) / 512);
    // At 48 kHz, 5 ms is 240 samples: one block of 240 per toggle. At 192 kHz it is 960, which is
    // split into two blocks of 480.
    const auto blocksPerToggle = fiveMs / block;

    keldaro::KeldaroAudioProcessor processor (false);
    setParameter (processor, keldaro::ParamIDs::threshold, -20.0f);
    setParameter (processor, keldaro::ParamIDs::range, 12.0f);
    processor.prepareToPlay (rate, 512);
    auto* mode = processor.apvts.getRawParameterValue (keldaro::ParamIDs::mode);

    const auto source = keldaro::test::bandNoiseVoice (rate, 1.6, true);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;
    int64_t frames = 0;
    int count = 0;

    for (auto _ : state)
    {
        // The flip comes before the block is processed, so the new mode covers whole blocks. At 48
        // kHz this is true on each iteration, at 192 kHz on every second one.
        if (++count == blocksPerToggle)
        {
            count = 0;
            // Writes the raw atomic value directly, which skips the parameter's host notification
            // and keeps that work out of the timing. The value alternates between 0 and 1.
            mode->store (mode->load() < 0.5f ? 1.0f : 0.0f);
        }

        keldaro::bench::copyNextBlock (source, buffer, position);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        frames += block;
    }

    keldaro::bench::setFrameCounters (state, frames, rate);
}

void BM_LinearPhaseSplitter (benchmark::State& state)
{
    // Both channels copied from their look-ahead rings and split together, as the engine runs the
    // splitter.
    const auto taps = (int) state.range (0);
    // The tap count selects the rate: 49 taps give 48 * 1000 = 48000 Hz and 193 give 192000 Hz.
    // The label and the splitter's real length agree only while its design keeps this relation.
    const auto rate = (taps - 1) * 1000.0;
    keldaro::LinearPhaseSplitter splitter;
    splitter.prepare (rate, 2);
    splitter.design (2666.67);

    constexpr int ringSize = 1024;
    const auto source = keldaro::test::bandNoiseVoice (rate, 0.1, true);
    // The source must hold at least ringSize samples per channel, since the rings are filled from
    // its start without a check.
    std::vector<float> ring0 (source.getReadPointer (0), source.getReadPointer (0) + ringSize);
    std::vector<float> ring1 (source.getReadPointer (1), source.getReadPointer (1) + ringSize);
    float band[2][32];
    int position = 0;
    int64_t frames = 0;

    for (auto _ : state)
    {
        float fresh[2][32];
        std::copy_n (ring0.data() + position, 32, fresh[0]);
        std::copy_n (ring1.data() + position, 32, fresh[1]);
        splitter.processStereo (fresh[0], fresh[1], 32, band[0], band[1]);
        benchmark::DoNotOptimize (band);
        // The mask wraps the position because ringSize is a power of two. As 32 divides 1024, the
        // last chunk starts at 992 and ends exactly at the ring's end, so the copies above need no
        // split.
        position = (position + 32) & (ringSize - 1);
        frames += 32;
    }

    keldaro::bench::setFrameCounters (state, frames, rate);
}
} // namespace

BENCHMARK (BM_Routing)
    ->ArgNames ({ "routing", "rate" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 48000, 192000 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EngineOnly)
    ->ArgNames ({ "routing", "rate" })
    ->ArgsProduct ({ { 0, 6 }, { 48000, 192000 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ModeToggleEvery5ms)->ArgNames ({ "rate" })->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LinearPhaseSplitter)->ArgNames ({ "taps" })->Arg (49)->Arg (193)->Unit (benchmark::kNanosecond);

// The de-esser engine alone, stereo, 512-sample calls: the steady state, a continuous sweep of
// the band's lower edge (every control step redesigns the filters), and hold 50 ms against 0.
#include "engine/deesser/DeEsserEngine.h"
#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// Two seconds of the shared voice-like signal without its overtone.
std::vector<float> makeVoice (double rate, uint32_t seed)
{
    return keldaro::test::voiceLike (rate, (int) (2.0 * rate), seed, 0.25, 0.0);
}

// The scenarios differ in two settings only: hold50 raises hold from 0 to 50, and frequencySweep
// rewrites the frequency before each call.
enum class Scenario
{
    steady,
    frequencySweep,
    hold50
};

// Shared body of the three benchmarks; range 0 is the sample rate. The signals are made before the
// loop, so the timed part is the block copy, setSettings and process.
void runEngineBench (benchmark::State& state, Scenario scenario)
{
    const auto rate = (double) state.range (0);
    keldaro::DeEsserEngine engine;
    engine.prepare (rate, blockSize, 2, 1.5);

    keldaro::DeEsserEngine::Settings settings;
    settings.hold = scenario == Scenario::hold50 ? 50.0f : 0.0f;
    engine.setSettings (settings);

    const auto sourceLeft = makeVoice (rate, 1);
    const auto sourceRight = makeVoice (rate, 2);
    std::vector<float> left (blockSize), right (blockSize);
    size_t position = 0;
    int64_t block = 0;

    for (auto _ : state)
    {
        // At 48 kHz the source has 96000 samples: 187 whole blocks fit, and the last 256 samples
        // are skipped at the wrap.
        if (position + blockSize > sourceLeft.size())
            position = 0;

        // process gets writable pointers to these two buffers, so they are refilled each time;
        // otherwise the engine would be fed its own output.
        std::copy_n (sourceLeft.begin() + (long) position, blockSize, left.begin());
        std::copy_n (sourceRight.begin() + (long) position, blockSize, right.begin());
        position += blockSize;

        if (scenario == Scenario::frequencySweep)
        {
            // Up and down between 2 and 12 kHz once a second: the smoother never settles.
            const auto phase = std::fmod ((double) (block++ * blockSize) / rate, 1.0);
            // A triangle from 0 to 1 and back, used as an exponent so that the sweep is even in
            // pitch: phase 0.25 gives 0.5, hence 2000 * sqrt(6), about 4899 Hz.
            const auto octave = phase < 0.5 ? phase * 2.0 : 2.0 - phase * 2.0;
            settings.frequency = (float) (2000.0 * std::pow (6.0, octave));
        }

        // Called in every scenario, so the steady figure also includes handing over unchanged
        // settings.
        engine.setSettings (settings);
        float* channels[2] = { left.data(), right.data() };
        engine.process (channels, 2, blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    // A left and right pair counts as one frame.
    const auto frames = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["ns_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
}

void BM_EngineSteady (benchmark::State& state) { runEngineBench (state, Scenario::steady); }
void BM_EngineFrequencySweep (benchmark::State& state) { runEngineBench (state, Scenario::frequencySweep); }
void BM_EngineHold50 (benchmark::State& state) { runEngineBench (state, Scenario::hold50); }
} // namespace

BENCHMARK (BM_EngineSteady)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EngineFrequencySweep)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
// Compare with BM_EngineSteady at 192000, which differs only in hold.
BENCHMARK (BM_EngineHold50)->Arg (192000)->Unit (benchmark::kMicrosecond);

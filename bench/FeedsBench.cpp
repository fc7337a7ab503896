// The analysis feeds: the audio side's per-sample cost (sibilance meter, sample FIFO push) and
// the editor's spectrum pull for one 33 ms tick.
#include "engine/feeds/SampleFifo.h"
#include "engine/feeds/SibilanceMeter.h"
#include "engine/feeds/SpectrumAnalyser.h"
#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The shared voice-like signal without its overtone, scaled.
std::vector<float> voiceLike (int n, double rate, float amplitude)
{
    // The seed is fixed, so two calls with the same length and rate differ only in gain: a
    // processed signal at 0.6 is the dry one about 4.4 dB lower.
    return keldaro::test::scaled (keldaro::test::voiceLike (rate, n, 7, 0.25, 0.0), amplitude);
}

// One processor chunk of 512 samples per iteration, engine values changing now and then.
void BM_SibilanceMeterProcess (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    constexpr int chunk = 512;
    // One second of signal. At 48 kHz that is 93 whole chunks, and the last 384 samples are
    // skipped at the wrap.
    const int length = (int) rate;
    const auto dry = voiceLike (length, rate, 1.0f);
    const auto processed = voiceLike (length, rate, 0.6f);

    auto meter = std::make_unique<keldaro::SibilanceMeter>();
    meter->prepare (rate);
    std::vector<keldaro::MeterFrame> drain (4096);
    int position = 0, calls = 0;

    for (auto _ : state)
    {
        if (position + chunk > length)
            position = 0;

        // Five chunks in every sixteen are sibilant. At 48 kHz a chunk lasts 10.7 ms, so that is
        // about 53 ms of every 171 ms, and the meter sees both states and the changes between
        // them.
        const auto sibilant = (calls++ % 16) < 5;
        meter->process (dry.data() + position, processed.data() + position, chunk, 3000.0f,
                        sibilant ? -4.0f : 0.0f, sibilant ? -10.0f : -40.0f, sibilant);
        position += chunk;

        // Nobody else reads the meter's frames here, so they are emptied before they pile up. The
        // read takes up to 4096, the size of drain, and is not timed.
        if (meter->frames.getNumReady() > 2048)
        {
            state.PauseTiming();
            meter->frames.read (drain.data(), 4096);
            state.ResumeTiming();
        }
    }

    state.SetItemsProcessed (state.iterations() * chunk);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * chunk,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Pushes the same chunk over and over; the contents do not matter to the result, only the cost of
// the copy into the queue.
void BM_SampleFifoPush512 (benchmark::State& state)
{
    constexpr int chunk = 512;
    auto fifo = std::make_unique<keldaro::SampleFifo>();
    const auto samples = voiceLike (chunk, 48000.0, 1.0f);
    // As large as the whole queue, so a single read can empty it.
    std::vector<float> drain (keldaro::SampleFifo::capacity);

    for (auto _ : state)
    {
        fifo->push (samples.data(), chunk);

        // Checked after the push, so the next one is sure to find room and the figure never
        // includes a push into a full queue.
        if (fifo->getFreeSpace() < chunk)
        {
            state.PauseTiming();
            fifo->read (drain.data(), (int) drain.size());
            state.ResumeTiming();
        }
    }

    state.SetItemsProcessed (state.iterations() * chunk);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * chunk,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What the feeds add to one processor chunk of 512 stereo frames: both FIFO pushes and the
// sibilance meter (the mono mixes themselves are the processor's).
void BM_AudioSideFeedsPerChunk (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    constexpr int chunk = 512;
    const int length = (int) rate;
    const auto dry = voiceLike (length, rate, 1.0f);
    const auto processed = voiceLike (length, rate, 0.6f);

    auto dryFifo = std::make_unique<keldaro::SampleFifo>();
    auto processedFifo = std::make_unique<keldaro::SampleFifo>();
    auto meter = std::make_unique<keldaro::SibilanceMeter>();
    meter->prepare (rate);
    std::vector<float> drainSamples (keldaro::SampleFifo::capacity);
    std::vector<keldaro::MeterFrame> drainFrames (4096);
    int position = 0, calls = 0;

    // The same chunk goes to all three feeds in each iteration, with the same sibilant pattern as
    // in BM_SibilanceMeterProcess.
    for (auto _ : state)
    {
        if (position + chunk > length)
            position = 0;

        const auto sibilant = (calls++ % 16) < 5;
        dryFifo->push (dry.data() + position, chunk);
        processedFifo->push (processed.data() + position, chunk);
        meter->process (dry.data() + position, processed.data() + position, chunk, 3000.0f,
                        sibilant ? -4.0f : 0.0f, sibilant ? -10.0f : -40.0f, sibilant);
        position += chunk;

        // Checking one queue is enough: both get equal pushes and are emptied together, so they
        // are equally full. The meter's frames are emptied at the same moment.
        if (dryFifo->getFreeSpace() < chunk)
        {
            state.PauseTiming();
            dryFifo->read (drainSamples.data(), (int) drainSamples.size());
            // Reuses the buffer of the read before, since the drained samples are thrown away.
            processedFifo->read (drainSamples.data(), (int) drainSamples.size());
            meter->frames.read (drainFrames.data(), 4096);
            state.ResumeTiming();
        }
    }

    // Counts each chunk once, as 512 stereo frames, although two mono signals of 512 samples went
    // through the queues.
    state.counters["ns_per_stereo_frame"] = benchmark::Counter ((double) state.iterations() * chunk,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One editor tick at 192 kHz: 33 ms of samples (6336) in both FIFOs, six analyses.
void BM_SpectrumAnalyserPullTick192k (benchmark::State& state)
{
    constexpr double rate = 192000.0;
    constexpr int tick = 6336;
    auto dryFifo = std::make_unique<keldaro::SampleFifo>();
    auto processedFifo = std::make_unique<keldaro::SampleFifo>();
    auto analyser = std::make_unique<keldaro::SpectrumAnalyser>();
    std::vector<float> scope (4096);
    int scopeIndex = 0;
    // Takes the place of a display that listens to the samples, so that pull is measured with a
    // tap attached. It writes into a ring of 4096, where index 4095 is followed by 0. The ring and
    // its index are captured by reference, so they have to live as long as pull is being called.
    analyser->sampleTap = [&scope, &scopeIndex] (const float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            scope[(size_t) scopeIndex] = samples[i];
            scopeIndex = (scopeIndex + 1) % 4096;
        }
    };

    const auto dry = voiceLike (tick, rate, 1.0f);
    const auto processed = voiceLike (tick, rate, 0.6f);
    int analyses = 0;

    for (auto _ : state)
    {
        // Refilling is not timed. Both queues get the same number of samples, one tick's worth, so
        // each pull has the same amount of new signal waiting.
        state.PauseTiming();
        dryFifo->push (dry.data(), tick);
        processedFifo->push (processed.data(), tick);
        // spectrumCount runs on from tick to tick, so the analyses of one pull are the difference
        // between its values before and after.
        const auto before = analyser->spectrumCount;
        state.ResumeTiming();

        benchmark::DoNotOptimize (analyser->pull (*dryFifo, *processedFifo, rate));
        analyses += analyser->spectrumCount - before;
    }

    // An average over all iterations. A value that moves away from six means that the time per
    // tick covers a different amount of work than before.
    state.counters["analyses_per_tick"] = (double) analyses / (double) state.iterations();
}
} // namespace

BENCHMARK (BM_SibilanceMeterProcess)->Arg (48000)->Arg (192000);
BENCHMARK (BM_SampleFifoPush512);
BENCHMARK (BM_AudioSideFeedsPerChunk)->Arg (48000)->Arg (192000);
BENCHMARK (BM_SpectrumAnalyserPullTick192k)->Unit (benchmark::kMicrosecond);

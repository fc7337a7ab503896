// The audio-thread side of the recorder and the file player, paced in real time as a device
// would call them, while their background threads do the disk work.
//
//   keldaro_bench --benchmark_filter='Recorder|FilePlayer'
//
// BM_RecorderWrite: Recorder::write for 60 s of 192 kHz stereo into 24-bit FLAC, 512-frame
// blocks. Reports the mean, the 99th and 99.9th percentiles and the largest cost of one write,
// and how many blocks the queue had no room for.
// BM_FilePlayerRender: FilePlayer::render for 30 s of a 44.1 kHz FLAC file on a 48 kHz device
// (resampled, read ahead on the reader thread), 512-sample blocks. Reports the same figures
// for one block.
#include "engine/files/AudioFormats.h"
#include "engine/files/FilePlayer.h"
#include "engine/files/Recorder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Collects the cost of each block in microseconds, in call order, and turns the list into counters
// at the end. report sorts the list in place, so it comes after the last add.
struct Timings
{
    // Reserved in advance so that the list does not have to grow, and copy itself, in the middle
    // of a paced run.
    explicit Timings (int expectedCount) { values.reserve ((size_t) expectedCount); }

    void add (Clock::duration d)
    {
        const auto us = std::chrono::duration<double, std::micro> (d).count();

        // The first value always counts as the worst so far. On a tie the earlier block stays, and
        // since the value is appended afterwards, maxAt is its index from 0.
        if (values.empty() || us > worst)
        {
            worst = us;
            maxAt = (int64_t) values.size();
        }

        values.push_back (us);
    }

    void report (benchmark::State& state)
    {
        if (values.empty())
            return;

        double total = 0.0;

        for (auto v : values)
            total += v;

        // Sorting loses the call order, which is why add has already noted where the maximum was.
        std::sort (values.begin(), values.end());
        // Picks an existing value without interpolating, and the index is rounded down. With 22500
        // values, 0.999 * 22499 is 22476.5, so index 22476 is taken and 23 values lie above it.
        const auto at = [this] (double fraction) { return values[(size_t) (fraction * (double) (values.size() - 1))]; };

        state.counters["mean_us"] = total / (double) values.size();
        state.counters["p99_us"] = at (0.99);
        state.counters["p999_us"] = at (0.999);
        state.counters["max_us"] = values.back();
        state.counters["max_at_block"] = (double) maxAt;
        state.counters["blocks"] = (double) values.size();
    }

    std::vector<double> values;
    double worst = 0.0;
    int64_t maxAt = 0;
};

juce::File benchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("keldaro-files-bench");
    folder.createDirectory();
    return folder;
}

void BM_RecorderWrite (benchmark::State& state)
{
    constexpr double rate = 192000.0;
    constexpr int block = 512;
    constexpr int seconds = 60;
    // 60 * 192000 / 512 is exactly 22500 blocks, each lasting about 2.67 ms.
    const auto numBlocks = (int) (seconds * rate / block);
    const auto blockDuration = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (block / rate));

    std::vector<float> left ((size_t) block), right ((size_t) block);
    const float* channels[2] = { left.data(), right.data() };

    for (auto _ : state)
    {
        // A name not yet in use, so a recording left in the folder is neither overwritten nor
        // appended to.
        const auto file = benchFolder().getNonexistentChildFile ("recording", ".flac");
        keldaro::Recorder recorder;
        juce::String error;

        if (! recorder.start (file, rate, keldaro::Recorder::flac24, &error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        Timings timings (numBlocks);
        int64_t dropped = 0;
        // The start of a fixed timetable. Each deadline is the previous one plus a block, not the
        // current time plus a block, so the time spent making and writing the signal does not add
        // up to a drift.
        auto next = Clock::now();

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                // Time comes from the absolute frame, so the sines continue smoothly across block
                // borders. Making them happens before the clock is read and is not part of the
                // cost.
                const auto t = (double) ((int64_t) b * block + i) / rate;
                left[(size_t) i] = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
                right[(size_t) i] = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t));
            }

            const auto before = recorder.samplesWritten.load();
            const auto start = Clock::now();
            recorder.write (channels, block);
            timings.add (Clock::now() - start);

            // A count that has not moved means that write took nothing of this block. A block
            // taken in part would not be counted.
            if (recorder.samplesWritten.load() == before)
                ++dropped;

            next += blockDuration;
            // Returns at once when the deadline has passed, so late blocks follow each other
            // without a pause until the timetable is met again.
            std::this_thread::sleep_until (next);
        }

        // Stopping is not among the timings. It comes before the file is deleted, and a failure
        // here still lets the figures be reported.
        if (! recorder.stop (&error))
            state.SkipWithError (error.toRawUTF8());

        timings.report (state);
        state.counters["dropped_blocks"] = (double) dropped;
        file.deleteFile();
    }
}

void BM_FilePlayerRender (benchmark::State& state)
{
    constexpr double deviceRate = 48000.0;
    constexpr double fileRate = 44100.0;
    constexpr int block = 512;
    constexpr int seconds = 30;
    // 30 * 48000 / 512 is 2812.5, cut to 2812 blocks, or just under 30 s.
    const auto numBlocks = (int) (seconds * deviceRate / block);
    const auto blockDuration = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (block / deviceRate));

    // A minute of stereo FLAC, so that the file never loops during the measurement.
    const auto file = benchFolder().getChildFile ("player source.flac");

    if (! file.existsAsFile())
    {
        juce::FlacAudioFormat flac;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), fileRate, 2, 24, {}, 0));

        if (writer == nullptr)
        {
            state.SkipWithError ("could not write the source file");
            return;
        }

        // Released only once the writer exists. Had it not been created, stream would still own
        // the file stream and close it on return.
        stream.release();
        juce::AudioBuffer<float> chunk (2, 44100);
        juce::Random random (3);

        for (int s = 0; s < 60; ++s)
        {
            for (int i = 0; i < chunk.getNumSamples(); ++i)
            {
                const auto t = (double) (s * chunk.getNumSamples() + i) / fileRate;
                // nextFloat gives 0 to just under 1, so the noise adds up to 0.05 and the peak
                // stays below 0.35. The seed is fixed, so the file has the same contents each time
                // it is made.
                const auto v = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * t)) + 0.05f * random.nextFloat();
                chunk.setSample (0, i, v);
                chunk.setSample (1, i, -v);
            }

            // The writer is destroyed at the end of the enclosing block, so the FLAC file is
            // complete before the player loads it.
            writer->writeFromAudioSampleBuffer (chunk, 0, chunk.getNumSamples());
        }
    }

    for (auto _ : state)
    {
        keldaro::FilePlayer player;
        // The device's block size and rate are set before the file is loaded, and playing starts
        // only after a successful load.
        player.prepareToPlay (block, deviceRate);
        juce::String error;

        if (! player.load (file, &error))
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        player.play();
        juce::AudioBuffer<float> buffer (2, block);
        Timings timings (numBlocks);
        int64_t silentBlocks = 0;
        auto next = Clock::now();

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto start = Clock::now();
            player.render (buffer, 2, block);
            timings.add (Clock::now() - start);

            // The source has no silent stretch, so a block of exact zeros means that no audio
            // arrived in time for it. The left channel is enough, because the right one is its
            // inverse.
            if (buffer.getMagnitude (0, 0, block) == 0.0f)
                ++silentBlocks;

            next += blockDuration;
            std::this_thread::sleep_until (next);
        }

        timings.report (state);
        state.counters["silent_blocks"] = (double) silentBlocks;
    }

    // The player has gone out of scope with its iteration, so it no longer holds the file.
    file.deleteFile();
}
} // namespace

// A single iteration already lasts a minute, and a second would overwrite the first one's
// counters. The benchmark's own wall-clock time includes the sleeps, so the cost of a block is in
// the counters.
BENCHMARK (BM_RecorderWrite)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FilePlayerRender)->Iterations (1)->Unit (benchmark::kMillisecond);

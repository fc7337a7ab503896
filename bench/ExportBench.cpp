// Export end to end: a 60 s, 48 kHz, 24-bit stereo WAV of a voice-like signal rendered by
// OfflineRenderer::render into a WAV beside it, at the default settings, Split Fast and Wide;
// and the same read and write with no processing, for comparison.
#include "engine/files/AudioFormats.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchSeconds = 60;

const juce::File& benchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("keldaro-export-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// Written once per run of the program.
const juce::File& sourceFile()
{
    static const juce::File file = []
    {
        auto f = benchFolder().getChildFile ("voice 60s.wav");
        // A JUCE file stream opens an existing file at its end, so a file from an earlier run has
        // to go first or the new one would be appended to it.
        f.deleteFile();
        auto stream = f.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), benchRate, 2, 24, {}, 0));
        // The writer deletes the stream it was given. Letting go here keeps the stream from being
        // deleted twice.
        stream.release();

        juce::AudioBuffer<float> buffer (2, 4800);
        // 2,880,000 frames, which is exactly 600 buffers of 4800, so the loop needs no shorter
        // last buffer.
        const auto total = (juce::int64) benchRate * benchSeconds;

        for (juce::int64 start = 0; start < total; start += buffer.getNumSamples())
        {
            // The voice is computed from the absolute frame, start + i, so it runs on without a
            // jump from one buffer to the next.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, keldaro::test::sineBurstVoice (c, start + i, benchRate));

            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }

        // The writer is destroyed on the way out, which completes the WAV header and closes the
        // file before a caller can open it.
        return f;
    }();
    return file;
}

// Sets one parameter on a temporary processor and returns its saved state. The value is in the
// parameter's own units, and convertTo0to1 maps it to the 0 to 1 range the host call expects. A
// null or unknown id gives the default state.
juce::MemoryBlock stateWith (const char* id, float value)
{
    keldaro::KeldaroAudioProcessor settings (false);

    if (id != nullptr)
        if (auto* p = settings.apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    juce::MemoryBlock state;
    settings.getStateInformation (state);
    return state;
}

void setCounters (benchmark::State& state)
{
    // Seconds of audio per second of measured time: 3 iterations in 2 s give 180 / 2 = 90.
    state.counters["x_realtime"] = benchmark::Counter ((double) state.iterations() * benchSeconds,
                                                       benchmark::Counter::kIsRate);
}

void BM_Export (benchmark::State& state)
{
    static const char* ids[] = { nullptr, keldaro::ParamIDs::phase, keldaro::ParamIDs::mode };
    // Building the job calls sourceFile(), so the source exists before the timing starts.
    const keldaro::RenderJob job { sourceFile(), benchFolder().getChildFile ("voice 60s (KELDARO).wav"),
                                   stateWith (ids[state.range (0)], 1.0f) };
    juce::AudioFormatManager formats;
    keldaro::registerAudioFormats (formats);

    for (auto _ : state)
    {
        state.PauseTiming();
        // Each render gets a new processor, so nothing carries over from the previous one.
        // Building and destroying it stay outside the timing.
        auto processor = std::make_unique<keldaro::KeldaroAudioProcessor> (false);
        state.ResumeTiming();

        juce::String message;

        if (! keldaro::OfflineRenderer::render (job, *processor, formats, nullptr, {}, message))
        {
            // SkipWithError only marks the benchmark as failed; the loop has to be left by hand.
            state.SkipWithError (message.toRawUTF8());
            break;
        }

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }

    setCounters (state);
}

// Reading and writing alone: the floor under any export.
void BM_CopyOnly (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    keldaro::registerAudioFormats (formats);
    const auto target = benchFolder().getChildFile ("voice 60s copy.wav");

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (sourceFile()));
        target.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (target, 32768);
        juce::WavAudioFormat wav;
        // The writer lives for one iteration, so completing the header and flushing the file are
        // part of the measured time.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), reader->sampleRate, 2, 24, {}, 0));
        stream.release();

        const auto chunk = (int) state.range (0);
        juce::AudioBuffer<float> buffer (2, chunk);

        for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += chunk)
        {
            // The source divides evenly into 5625 blocks of 512; with another block size the last
            // one may be shorter.
            const auto n = (int) std::min<juce::int64> (chunk, reader->lengthInSamples - pos);
            reader->read (&buffer, 0, n, pos, true, true);
            writer->writeFromAudioSampleBuffer (buffer, 0, n);
        }
    }

    setCounters (state);
}
} // namespace

// Measured in wall-clock time, because waiting for the disk does not show up as CPU time. The
// x_realtime rate uses the same clock.
BENCHMARK (BM_Export)->ArgName ("settings")->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_CopyOnly)->ArgName ("block")->Arg (512)->Unit (benchmark::kMillisecond)->UseRealTime();

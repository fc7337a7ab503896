// The export's WAV writing alone: one second of 48 kHz stereo audio in 512-frame blocks into
// memory, through JUCE's WAV writer and through the export's 24-bit writer (the same bytes).
#include "bench/BenchSupport.h"
#include "engine/export/Wav24Writer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int frames = 48000;
constexpr int block = 512;

const juce::AudioBuffer<float>& audio()
{
    // Built on the first call and shared by both variants, so they write identical samples.
    static const juce::AudioBuffer<float> buffer = []
    {
        juce::AudioBuffer<float> b (2, frames);
        // A fixed seed gives the same noise in each run. The scaling below maps 0 to 1 onto -0.9
        // to 0.9, which stays under full scale and so avoids clipping.
        juce::Random random (1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                b.setSample (c, i, random.nextFloat() * 1.8f - 0.9f);

        return b;
    }();
    return buffer;
}

template <bool ours>
void BM_WavWrite (benchmark::State& state)
{
    juce::MemoryBlock bytes;
    // Two channels of 3 bytes make 6 bytes per frame, so the audio takes 48000 * 6 = 288000 bytes;
    // the other 1024 leave room for the header.
    bytes.ensureSize ((size_t) frames * 6 + 1024);

    for (auto _ : state)
    {
        // Passing false makes each iteration write from the start of bytes instead of appending.
        // The writer takes over the stream, so it is not deleted here.
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer;

        if constexpr (ours)
            writer = std::make_unique<keldaro::Wav24Writer> (stream, 48000.0, 2);
        else
            writer.reset (juce::WavAudioFormat().createWriterFor (stream, 48000.0, 2, 24, {}, 0));

        // 48000 is not a multiple of 512: after 93 full blocks the last one has 384 frames.
        for (int start = 0; start < frames; start += block)
        {
            const auto count = std::min (block, frames - start);

            if constexpr (ours)
            {
                const float* channels[2] = { audio().getReadPointer (0, start), audio().getReadPointer (1, start) };
                static_cast<keldaro::Wav24Writer&> (*writer).writeFloats (channels, count);
            }
            else
            {
                writer->writeFromAudioSampleBuffer (audio(), start, count);
            }
        }

        // Destroying the writer finishes the file and releases the stream, so this cost is timed
        // too, and bytes is complete before it is read.
        writer.reset();
        benchmark::DoNotOptimize (bytes.getData());
    }

    keldaro::bench::setFrameCounters (state, (int64_t) state.iterations() * frames, 48000.0);
}

BENCHMARK_TEMPLATE (BM_WavWrite, false)->Name ("BM_WavWrite/juce")->Iterations (200)->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (BM_WavWrite, true)->Name ("BM_WavWrite/packed")->Iterations (200)->Unit (benchmark::kMicrosecond);
} // namespace

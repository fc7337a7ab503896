/*
 * Feeds a known signal through the whole processor and checks that the dry FIFO, the processed
 * FIFO and the meter frames fill in step, or stay empty at a rate the engine refuses. The signal
 * is a pure function of the sample index, so the dry FIFO can be compared sample by sample with
 * the input shifted by the latency. Each test must call prepareToPlay before it runs blocks.
 */
#include "engine/processor/KeldaroAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using keldaro::KeldaroAudioProcessor;

namespace
{
float testSignal (int n)
{
    return 0.4f * (float) std::sin (0.013 * n) + 0.1f * (float) std::sin (0.7 * n);
}

// The index t runs on across blocks, so the signal has no jump at a block edge. The buffer is
// refilled each time because processBlock works in place.
void runBlocks (KeldaroAudioProcessor& processor, int blockSize, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int t = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++t)
        {
            buffer.setSample (0, i, testSignal (t));
            buffer.setSample (1, i, -0.5f * testSignal (t));
        }

        processor.processBlock (buffer, midi);
    }
}
} // namespace

// The dry FIFO carries the mono mix of the input, delayed by the reported latency; the processed
// FIFO and the meter frames advance in step with it.
TEST (ProcessorFeeds, ChunksReachBothFifosAndTheMeterFrames)
{
    auto processor = std::make_unique<KeldaroAudioProcessor> (false);
    processor->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (processor->engineReady.load());

    runBlocks (*processor, 4096, 1);   // four chunks of 1024

    ASSERT_EQ (processor->dryFifo.getNumReady(), 4096);
    EXPECT_EQ (processor->processedFifo.getNumReady(), 4096);
    // 17 whole frames of 240 samples take 4080 samples; the other 16 stay in an unfinished frame.
    EXPECT_EQ (processor->sibilanceMeter.frames.getNumReady(), 4096 / 240);

    std::vector<float> dry (4096);
    ASSERT_EQ (processor->dryFifo.read (dry.data(), 4096), 4096);
    const auto latency = processor->reportedLatency.load();

    for (int i = 0; i < 4096; ++i)
    {
        const auto expected = i < latency ? 0.0f : 0.25f * testSignal (i - latency);   // (x - 0.5 x) / 2
        ASSERT_NEAR (dry[(size_t) i], expected, 1.0e-6f) << i;
    }
}

TEST (ProcessorFeeds, UnsupportedRateFeedsNothing)
{
    auto processor = std::make_unique<KeldaroAudioProcessor> (false);
    processor->prepareToPlay (22050.0, 512);
    ASSERT_FALSE (processor->engineReady.load());

    runBlocks (*processor, 512, 4);
    EXPECT_EQ (processor->dryFifo.getNumReady(), 0);
    EXPECT_EQ (processor->processedFifo.getNumReady(), 0);
    EXPECT_EQ (processor->sibilanceMeter.frames.getNumReady(), 0);
}

// A non-live processor (as the export runs it) feeds no display, and sounds exactly like the
// live one; switched back to live it feeds the displays again.
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace keldaro;

namespace
{
constexpr int blockSize = 512;

// A loud stereo voice whose bursts are cut and whose peaks clip at +6 dB output.
juce::AudioBuffer<float> loudVoice (double rate, int length)
{
    // The sides come from separate streams with different gains. Were they equal, left minus right
    // would be silence and the Side run would have nothing to cut.
    test::VoiceLikeStream left (rate, 5, 0.1), right (rate, 9, 0.1);
    juce::AudioBuffer<float> buffer (2, length);

    for (int i = 0; i < length; ++i)
    {
        buffer.setSample (0, i, 1.5f * left.next());
        buffer.setSample (1, i, 1.2f * right.next());
    }

    return buffer;
}

// The parameters and the realtime flag are set before prepareToPlay, so preparation already sees
// them and no setting changes while the blocks run.
std::unique_ptr<KeldaroAudioProcessor> makeProcessor (bool nonRealtime, double rate, float stereo)
{
    auto processor = std::make_unique<KeldaroAudioProcessor> (false);

    for (const auto& [id, value] : { std::pair { ParamIDs::output, 6.0f }, std::pair { ParamIDs::stereo, stereo } })
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    processor->setNonRealtime (nonRealtime);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

// Processes the samples from `from` up to but not including `to`, in place. The last block takes
// what is left: 19200 samples make 37 blocks of 512 and one of 256. The processor keeps its state,
// so a later call can go on where this one stopped.
void runBlocks (KeldaroAudioProcessor& processor, juce::AudioBuffer<float>& audio, int from, int to)
{
    juce::MidiBuffer midi;

    for (int start = from; start < to; start += blockSize)
    {
        // This buffer only refers to the memory of audio, so processBlock writes its result
        // straight into it.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, std::min (blockSize, to - start));
        processor.processBlock (block, midi);
    }
}

// Compares bytes, not values: 0 and -0 count as different, and a NaN equals the same NaN. Both
// buffers must have two channels, and b at least as many samples as a.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

TEST (ProcessorOffline, SoundsLikeTheLiveProcessorAndFeedsNoDisplay)
{
    // Linked, Mid and Side: the band-reduction measure reads a different signal in each.
    for (const auto rate : { 48000.0, 192000.0 })
    {
        for (const auto stereo : { 0.0f, 1.0f, 2.0f })
        {
            const auto length = (int) (0.4 * rate);
            auto live = loudVoice (rate, length);
            // Copied before any processing, as runBlocks overwrites its buffer.
            auto offline = live;

            auto liveProcessor = makeProcessor (false, rate, stereo);
            auto offlineProcessor = makeProcessor (true, rate, stereo);
            runBlocks (*liveProcessor, live, 0, length);
            runBlocks (*offlineProcessor, offline, 0, length);

            EXPECT_TRUE (sameBits (live, offline)) << rate << " " << stereo;

            // The live one did feed its displays; this signal cuts and clips.
            EXPECT_GT (liveProcessor->dryFifo.getNumReady(), 0);
            // If these failed, the zeros expected further down would say nothing about the offline
            // mode.
            EXPECT_GT (liveProcessor->sibilanceMeter.frames.getNumReady(), 0);
            EXPECT_LT (liveProcessor->meters.bandReductionDb.load(), 0.0f);
            EXPECT_TRUE (liveProcessor->meters.outputClipped.load());

            const auto& p = *offlineProcessor;
            EXPECT_EQ (p.dryFifo.getNumReady(), 0);
            EXPECT_EQ (p.processedFifo.getNumReady(), 0);
            EXPECT_EQ (p.sibilanceMeter.frames.getNumReady(), 0);
            EXPECT_FALSE (p.meters.outputClipped.load());
            EXPECT_EQ (p.meters.inputPeak[0].peek (HeldPeak::levelMeter), 0.0f);
            EXPECT_EQ (p.meters.outputPeak[1].peek (HeldPeak::levelMeter), 0.0f);
            EXPECT_EQ (p.meters.bandReductionDb.load(), 0.0f);
            // The engine's own measure is off too, so the zero in the meter is not just a value
            // left unpublished.
            EXPECT_EQ (p.engine.getBandReductionDb(), 0.0f);
            EXPECT_FALSE (p.engine.isBandReductionMeasured());
        }
    }
}

TEST (ProcessorOffline, BackToLiveTheFeedsAndTheMeasureResume)
{
    const auto rate = 48000.0;
    // 28800 samples, so each half is 14400: 28 whole blocks and one of 64.
    const auto length = (int) (0.6 * rate);
    auto audio = loudVoice (rate, length);
    auto processor = makeProcessor (true, rate, 0.0f);

    runBlocks (*processor, audio, 0, length / 2);
    // Stops here if anything was fed, since the counts at the end must come from the second half
    // alone.
    ASSERT_EQ (processor->dryFifo.getNumReady(), 0);

    // Switched without another prepareToPlay: the feeds must resume in a processor that keeps
    // running.
    processor->setNonRealtime (false);
    runBlocks (*processor, audio, length / 2, length);

    EXPECT_TRUE (processor->engine.isBandReductionMeasured());
    EXPECT_GT (processor->dryFifo.getNumReady(), 0);
    EXPECT_GT (processor->processedFifo.getNumReady(), 0);
    EXPECT_GT (processor->meters.outputPeak[0].peek (HeldPeak::levelMeter), 0.0f);
    EXPECT_LT (processor->meters.bandReductionDb.load(), 0.0f);
    EXPECT_TRUE (processor->meters.outputClipped.load());
}

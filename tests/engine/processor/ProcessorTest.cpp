/*
 * Runs whole processors over synthetic signals and checks samples, meters, parameters and saved
 * state, often for exact equality. A typical test sets parameters with setPlain, calls
 * prepareToPlay and sends a signal through processInBlocks, which works on a copy so that the
 * input remains for comparison. Whether a parameter is set before or after prepareToPlay matters,
 * because a bypass change made afterwards is ramped. The restore tests use live instances, where
 * the result also depends on whether the startup interval has already ended. The tests share no
 * processor, so they can run in any order.
 */
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/support/ProcessorFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace keldaro;

namespace
{
// Takes the value in the parameter's own units, or the index of a choice, and converts it because
// the host interface works in 0 to 1. The ASSERT leaves only this helper when the id is unknown;
// the calling test goes on.
void setPlain (KeldaroAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// Reads the atomic that holds the value in plain units, so no conversion back from 0 to 1 is
// needed. The id must exist, since an unknown one gives a null pointer here.
float plainValue (KeldaroAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// A voice-like stereo test signal: a low tone with bursts of noise, different on each side.
juce::AudioBuffer<float> makeSignal (int channels, int length, double rate, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // The fixed seed gives the same noise on each call, so separate runs can be compared sample by
    // sample.
    juce::Random random (42);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
        // Noise fills the first 30 ms of each 100 ms: at 48 kHz, about 1440 of 4800 samples. A
        // random number is drawn only inside a burst and once per frame, so the channels share the
        // same noise.
        const auto burst = std::fmod (t, 0.1) < 0.03 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;

        // The weights 0.6 and 0.4 add up to 1, so no sample exceeds level. Channels from 1 up
        // carry the signal of channel 0 at 0.8 of its size, which makes swapped or mixed-up
        // channels show.
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, level * (float) (0.6 * tone + 0.4 * burst) * (c == 0 ? 1.0f : 0.8f));
    }

    return buffer;
}

// Runs the whole signal through the processor in blocks of the given sizes (cycled).
juce::AudioBuffer<float> processInBlocks (KeldaroAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                          const std::vector<int>& blockSizes)
{
    // The result is as long as the input and the latency is not removed: output sample i belongs
    // to input sample i - latency, and the last samples of the input stay inside the processor.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    int position = 0;
    size_t k = 0;

    while (position < input.getNumSamples())
    {
        // The sizes must not be empty, and at least one must be above zero, or the loop would
        // never advance. The last block is cut to the samples that remain.
        const auto n = std::min (blockSizes[k++ % blockSizes.size()], input.getNumSamples() - position);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), position, n);
        p.processBlock (view, midi);
        position += n;
    }

    return output;
}

// Saves the state of a fresh processor with the given values set. Parameters that are not listed
// are in the state at their defaults, so a restore from it sets those as well.
juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> values)
{
    KeldaroAudioProcessor source (false);

    for (const auto& [id, v] : values)
        setPlain (source, id, v);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    return block;
}
} // namespace

TEST (Processor, BasicsAndPrograms)
{
    KeldaroAudioProcessor p (false);
    EXPECT_EQ (p.getName(), "KELDARO");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_GE (p.getNumPrograms(), 1);
    EXPECT_GE (p.getCurrentProgram(), 0);
    // Program indices outside the list give a name instead of failing, below zero as well as far
    // above the end.
    EXPECT_EQ (p.getProgramName (-1), "Init");
    EXPECT_EQ (p.getProgramName (100000), "Init");
    // The same object, not just an equal value: a host that switches bypass moves the parameter
    // that setPlain and the saved state use.
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0); // not prepared yet
}

TEST (Processor, BusLayouts)
{
    KeldaroAudioProcessor p (false);
    using Set = juce::AudioChannelSet;
    // Only mono to mono and stereo to stereo are accepted. The other rows cover a change of the
    // channel count in both directions, more than two channels and a missing input.
    struct Row { Set in, out; bool ok; };
    const Row rows[] = {
        { Set::stereo(), Set::stereo(), true },   { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },    { Set::stereo(), Set::mono(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false }, { Set::disabled(), Set::stereo(), false },
    };

    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), row.ok)
            << row.in.getDescription() << " -> " << row.out.getDescription();
    }
}

TEST (Processor, LatencyAndPassThroughPerRate)
{
    // The latency is 1.5 ms rounded to whole samples: 44100 x 0.0015 = 66.15 gives 66, and 176400
    // x 0.0015 = 264.6 gives 265. At a rate that is not supported the engine is not ready and both
    // the latency and the tail are 0.
    struct Row { double rate; int latency; bool ready; };
    const Row rows[] = {
        { 22050.0, 0, false }, { 44100.0, 66, true },   { 48000.0, 72, true },  { 88200.0, 132, true },
        { 96000.0, 144, true }, { 176400.0, 265, true }, { 192000.0, 288, true }, { 384000.0, 0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        KeldaroAudioProcessor p (false);
        p.prepareToPlay (row.rate, 512);
        EXPECT_EQ (p.engineReady.load(), row.ready);
        EXPECT_EQ (p.reportedLatency.load(), row.latency);
        EXPECT_EQ (p.getLatencySamples(), row.latency);
        EXPECT_NEAR (p.getTailLengthSeconds(), row.ready ? row.latency / row.rate : 0.0, 1e-12);

        if (row.ready)
            continue;

        // Unsupported: the output is the sanitised input and the output peaks copy the input's.
        auto input = makeSignal (2, 2048, row.rate);
        // One bad sample in each channel, at different places, so the comparison also shows that
        // the neighbours and the other channel are left alone.
        input.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        input.setSample (1, 20, std::numeric_limits<float>::infinity());
        auto expected = input;
        expected.setSample (0, 10, 0.0f);
        expected.setSample (1, 20, 0.0f);

        const auto output = processInBlocks (p, input, { 512 });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << c << " " << i;

        EXPECT_EQ (p.meters.outputPeak[0].peek (HeldPeak::levelMeter), p.meters.inputPeak[0].peek (HeldPeak::levelMeter));
        EXPECT_EQ (p.meters.outputPeak[1].peek (HeldPeak::levelMeter), p.meters.inputPeak[1].peek (HeldPeak::levelMeter));
        EXPECT_GT (p.meters.inputPeak[0].peek (HeldPeak::levelMeter), 0.0f);
        // Without a ready engine the displays get nothing, although the peak meters still work.
        EXPECT_EQ (p.dryFifo.getNumReady(), 0);
        EXPECT_EQ (p.processedFifo.getNumReady(), 0);
    }

    // The lambda keeps the processor alive just long enough to read its tail: 72 / 48000 = 0.0015
    // s.
    EXPECT_NEAR ([] { KeldaroAudioProcessor p (false); p.prepareToPlay (48000.0, 512); return p.getTailLengthSeconds(); }(),
                 0.0015, 1e-12);
}

TEST (Processor, BlockBeforePrepareLeavesTheInput)
{
    KeldaroAudioProcessor p (false);
    auto input = makeSignal (2, 256, 48000.0);
    auto buffer = input;
    juce::MidiBuffer midi;
    // No prepareToPlay has run, so there is no latency yet either: the samples must come back
    // unchanged and in place, not delayed.
    p.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST (Processor, BlockSizeDoesNotChangeTheOutput)
{
    const auto input = makeSignal (2, 48000, 48000.0);

    // Each run builds its own processor, because state kept from an earlier run would change the
    // start of the next one. The threshold and the output gain are set away from their defaults so
    // that the processing has an effect to compare.
    auto run = [&] (int preparedBlock, const std::vector<int>& sizes)
    {
        KeldaroAudioProcessor p (false);
        setPlain (p, "threshold", -24.0f);
        setPlain (p, "output", -3.0f);
        p.prepareToPlay (48000.0, preparedBlock);
        return processInBlocks (p, input, sizes);
    };

    const auto whole = run (48000, { 48000 });
    const auto blocks512 = run (512, { 512 });
    const auto chunked = run (512, { 4096 }); // longer than the prepared size: processed in chunks
    // One cycle of these sizes is 3977 samples, so the 48000 samples take twelve cycles and 276
    // more: blocks of 1 and 7, then 268 cut from the 333.
    const auto random = run (512, { 1, 7, 333, 64, 1024, 2000, 31, 512, 5 });

    // Equality is exact, so a smoothing step or a gain that is updated once per block instead of
    // at fixed sample positions would fail here.
    for (const auto* other : { &blocks512, &chunked, &random })
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (whole.getSample (c, i), other->getSample (c, i)) << c << " " << i;
}

TEST (Processor, BypassGivesTheInputDelayedByTheLatency)
{
    const auto input = makeSignal (2, 9600, 48000.0);
    KeldaroAudioProcessor p (false);
    // A low threshold and an output gain make the processed signal differ clearly from the input,
    // so a bypass that lets some of it through cannot pass.
    setPlain (p, "threshold", -30.0f);
    setPlain (p, "output", 6.0f); // no output gain on the bypassed signal
    p.prepareToPlay (48000.0, 512);

    // Switch bypass on after preparation: the 20 ms ramp (960 samples) must pass first.
    setPlain (p, "bypass", 1.0f);
    // Two blocks of 480 are exactly the 960 samples of the ramp, so here it ends on a block
    // border. The next test covers an end inside a block.
    const auto output = processInBlocks (p, input, { 480 });
    const auto latency = p.reportedLatency.load();
    ASSERT_EQ (latency, 72);

    // From sample 960 on the ramp is over. The first comparison reads input sample 960 - 72 = 888,
    // so the index never goes below zero.
    for (int c = 0; c < 2; ++c)
        for (int i = 960; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << c << " " << i;

    // Preparing with bypass on starts without a ramp.
    KeldaroAudioProcessor q (false);
    setPlain (q, "bypass", 1.0f);
    q.prepareToPlay (48000.0, 512);
    const auto direct = processInBlocks (q, input, { 512 });

    // Without a ramp the comparison can start as soon as the delay has filled: output sample 72 is
    // input sample 0.
    for (int i = latency; i < input.getNumSamples(); ++i)
        ASSERT_EQ (direct.getSample (0, i), input.getSample (0, i - latency)) << i;
}

TEST (Processor, BypassIsExactFromTheSampleTheRampReachesOne)
{
    // The 960-sample ramp reaches 1 at sample 959, in the middle of a block, where the output
    // stage still runs sample by sample: from that sample on the output is exactly the delayed
    // input, not a mix that rounds to almost it. Gain on the processed side makes any such
    // rounding visible.
    const auto input = makeSignal (2, 4800, 48000.0);

    // Sample 959 lies at offset 259 of the second block for size 700, and at offset 959 of the
    // first block for 1000 and 2048, so it is never the last sample of a block.
    for (const auto blockSize : { 700, 1000, 2048 })
    {
        KeldaroAudioProcessor p (false);
        setPlain (p, "threshold", -30.0f);
        setPlain (p, "output", 6.0f);
        p.prepareToPlay (48000.0, 512);
        // Must come after prepareToPlay. Set before it, bypass would start fully on and there
        // would be no ramp to test.
        setPlain (p, "bypass", 1.0f);

        const auto output = processInBlocks (p, input, { blockSize });
        const auto latency = p.reportedLatency.load();
        ASSERT_EQ (latency, 72);

        for (int c = 0; c < 2; ++c)
            for (int i = 959; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << blockSize << " " << c << " " << i;

        // Before it the processed signal still shows through.
        EXPECT_NE (output.getSample (0, 900), input.getSample (0, 900 - latency)) << blockSize;
    }
}

TEST (Processor, OutputGainAndClipFlag)
{
    struct Row { float output; bool bypass; float peak; bool clips; };
    const Row rows[] = {
        { 0.0f, false, 1.0f, false },   // exactly 1.0 does not clip
        { 0.0f, false, 1.01f, true },
        { 6.0f, false, 0.6f, true },    // gain-scaled above 1
        { -12.0f, false, 2.0f, false }, // 2 x 0.2512 stays below 1
        { 6.0f, true, 0.6f, true },     // the test looks at the processed signal, also when bypassed
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.output);
        KeldaroAudioProcessor p (false);
        // A gain of 6 dB is a factor of about 1.995, so a peak of 0.6 leaves at about 1.2 and
        // clips although the input does not.
        setPlain (p, "output", row.output);
        setPlain (p, "bypass", row.bypass ? 1.0f : 0.0f);
        // With no reduction the output peak is the input peak times the output gain, which lets
        // the rows sit right at the limit of 1.
        setPlain (p, "range", 0.0f); // nothing is reduced
        p.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 4800);
        buffer.clear();
        // The last spike is at 4700 and leaves at 4772 after the 72 samples of latency, so all of
        // them come out before the buffer ends at 4800.
        for (int i = 100; i < 4800; i += 100)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, row.peak);

        processInBlocks (p, buffer, { 512 });
        EXPECT_EQ (p.meters.outputClipped.load(), row.clips);

        // The processor never clears it again.
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        processInBlocks (p, silence, { 512 });
        EXPECT_EQ (p.meters.outputClipped.load(), row.clips);
    }

    KeldaroAudioProcessor p (false);
    setPlain (p, "output", -12.0f);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> ones (2, 4096);
    ones.clear();
    // A constant level shows the gain directly. Sample 4000 is far behind the latency, and 0.5 x
    // 0.2512 is about 0.1256.
    for (int i = 0; i < 4096; ++i)
        ones.setSample (0, i, 0.5f);
    const auto out = processInBlocks (p, ones, { 512 });
    EXPECT_NEAR (out.getSample (0, 4000), 0.5f * 0.2512f, 1e-4);
}

TEST (Processor, NonFiniteSamplesBecomeZero)
{
    KeldaroAudioProcessor p (false);
    // Set before preparation, so bypass is on from the first sample and the output is simply the
    // delayed input after its bad samples were replaced.
    setPlain (p, "bypass", 1.0f);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 1, -std::numeric_limits<float>::infinity());
    buffer.setSample (0, 2, std::numeric_limits<float>::infinity());
    const auto out = processInBlocks (p, buffer, { 512 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));

    // The peaks are taken after the replacement: the rest of the buffer is zero, so an infinity
    // that reached the meter would show as a peak.
    EXPECT_EQ (p.meters.inputPeak[0].peek (HeldPeak::levelMeter), 0.0f);
    EXPECT_EQ (p.meters.inputPeak[1].peek (HeldPeak::levelMeter), 0.0f);
}

// Prepares p and processes one block of a one-channel buffer: channel 0 gives both input peaks.
static void expectOneChannelPeaks (KeldaroAudioProcessor& p)
{
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> mono (1, 512);
    mono.clear();
    // A value that float holds exactly, so the meters can be compared with EXPECT_EQ.
    mono.setSample (0, 5, 0.25f);
    juce::MidiBuffer midi;
    p.processBlock (mono, midi);
    EXPECT_EQ (p.meters.inputPeak[0].peek (HeldPeak::levelMeter), 0.25f);
    EXPECT_EQ (p.meters.inputPeak[1].peek (HeldPeak::levelMeter), 0.25f);
}

TEST (Processor, MonoAndFourChannelBuffers)
{
    // A mono processor (mono device): channel 0 gives both peaks, and the output follows it.
    {
        KeldaroAudioProcessor p (false);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        // The layout has to be in place before expectOneChannelPeaks prepares the processor. If it
        // is refused, the test stops instead of checking a stereo processor by mistake.
        ASSERT_TRUE (p.setBusesLayout (layout));
        expectOneChannelPeaks (p);
        EXPECT_EQ (p.meters.outputPeak[0].peek (HeldPeak::levelMeter), p.meters.outputPeak[1].peek (HeldPeak::levelMeter));
    }

    // A one-channel buffer handed to the stereo processor is processed as it is.
    {
        KeldaroAudioProcessor p (false);
        expectOneChannelPeaks (p);
    }

    // Four channels: the extra ones (raw device inputs) come out silent.
    {
        KeldaroAudioProcessor p (false);
        p.prepareToPlay (48000.0, 512);
        // The signal is not silent in channels 2 and 3, so the zeros found afterwards show that
        // they were cleared.
        auto quad = makeSignal (4, 512, 48000.0);
        juce::MidiBuffer midi;
        p.processBlock (quad, midi);

        for (int c = 2; c < 4; ++c)
            EXPECT_EQ (quad.getMagnitude (c, 0, 512), 0.0f) << c;
    }
}

TEST (Processor, FillsASilentInputChannelOfTheLiveInstance)
{
    struct Row { float left, right; bool copyLeftToRight; bool copyRightToLeft; };
    const Row rows[] = {
        { 0.5f, 0.0f, true, false },
        { 0.0f, 0.5f, false, true },
        { 0.5f, 0.5f * 0.032f, false, false },  // -30 dB: not silent
        { 0.5f, 0.5f * 0.0056f, true, false },  // -45 dB: silent
        { 0.5f, 0.4f, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.left << " " << row.right);
        // A new processor for each row, because the held peaks of an earlier row would still count
        // in the decision.
        auto p = test::makeLiveProcessor (0.0);
        p->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            // 512 steps of 0.05 are about four periods of the sine, so both channels reach their
            // peak within this one block and their ratio is that of left to right.
            const auto s = (float) std::sin (i * 0.05);
            buffer.setSample (0, i, row.left * s);
            buffer.setSample (1, i, row.right * s);
        }

        // Kept because fillSilentInputChannel writes into the buffer it is given.
        const auto original = buffer;
        p->fillSilentInputChannel (buffer, 512);

        for (int i = 0; i < 512; ++i)
        {
            // A filled channel is an exact copy of the other one, not a mix, and the louder side
            // is never changed.
            const auto expectLeft = row.copyRightToLeft ? original.getSample (1, i) : original.getSample (0, i);
            const auto expectRight = row.copyLeftToRight ? original.getSample (0, i) : original.getSample (1, i);
            ASSERT_EQ (buffer.getSample (0, i), expectLeft) << i;
            ASSERT_EQ (buffer.getSample (1, i), expectRight) << i;
        }
    }
}

TEST (Processor, ASideThatFallsSilentIsFilledAfterTheHeldPeakDecays)
{
    auto p = test::makeLiveProcessor (0.0);
    p->setRateAndBufferSizeDetails (48000.0, 480); // as the wrapper's player does before preparing
    p->prepareToPlay (48000.0, 480);

    auto block = [] (float left, float right)
    {
        juce::AudioBuffer<float> b (2, 480);
        for (int i = 0; i < 480; ++i)
        {
            b.setSample (0, i, left * (float) std::sin (i * 0.1));
            b.setSample (1, i, right * (float) std::sin (i * 0.1));
        }
        return b;
    };

    // 200 ms of equal levels bring the held peaks of both sides to the same value, which is where
    // the decay calculated below starts.
    for (int k = 0; k < 20; ++k)
    {
        auto b = block (0.5f, 0.5f);
        p->fillSilentInputChannel (b, 480);
    }

    // 0.5 x ln 100 = 2.3 s from equal levels: 230 blocks of 10 ms.
    int filledAt = -1;
    for (int k = 0; k < 400 && filledAt < 0; ++k)
    {
        auto b = block (0.5f, 0.0f);
        p->fillSilentInputChannel (b, 480);
        // The right input of this block is all zeros, so any level in it must have been copied
        // from the left.
        if (b.getMagnitude (1, 0, 480) > 0.0f)
            filledAt = k;
    }

    // The right peak falls by a factor of e every 0.5 s while the left is renewed by each block.
    // After 2.3 s it is e^-4.6, about 0.01 of the left, which is 40 dB below it. The tolerance is
    // 30 ms.
    EXPECT_NEAR (filledAt, 230, 3);
}

TEST (Processor, TheLiveInstanceHasPlayerAndRecorderOthersDoNot)
{
    KeldaroAudioProcessor offline (false);
    EXPECT_EQ (offline.filePlayer, nullptr);
    EXPECT_EQ (offline.recorder, nullptr);
    EXPECT_FALSE (offline.isLiveStandaloneInstance());

    // The constructor argument alone does not make a player; the standalone wrapper has to be the
    // one creating the processor.
    KeldaroAudioProcessor liveOutsideStandalone (true); // not created by the standalone wrapper
    EXPECT_EQ (liveOutsideStandalone.filePlayer, nullptr);

    auto live = test::makeLiveProcessor (0.0);
    EXPECT_NE (live->filePlayer, nullptr);
    EXPECT_NE (live->recorder, nullptr);
    EXPECT_TRUE (live->isLiveStandaloneInstance());
}

TEST (Processor, FirstRestoreInTheStartupIntervalResetsToInit)
{
    auto p = test::makeLiveProcessor (0.0);
    EXPECT_FALSE (p->isStartupWindowClosed());

    // An edit made before the restore. It gives the undo history something to lose, which the
    // later check on canUndo needs.
    p->undoManager.beginNewTransaction ("Edit");
    setPlain (*p, "threshold", -20.0f);
    setPlain (*p, "output", 3.0f);
    setPlain (*p, "bypass", 1.0f);
    // Writes the parameter values into the state tree at once, which records the undo step.
    // Otherwise that would wait for the parameter state's timer and canUndo could still be false.
    p->apvts.copyState();
    ASSERT_TRUE (p->undoManager.canUndo());

    // These values differ from both the defaults and the edits, so a state that was applied by
    // mistake would show in the checks.
    const auto stored = stateWith ({ { "threshold", -25.0f }, { "ratio", 8.0f } });
    p->setStateInformation (stored.getData(), (int) stored.getSize());

    EXPECT_TRUE (p->isStartupWindowClosed());
    // The defaults, neither the edit of -20 nor the stored -25: this restore discards both and
    // only closes the interval.
    EXPECT_FLOAT_EQ (plainValue (*p, "threshold"), -12.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, "ratio"), 4.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, "output"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, "bypass"), 0.0f);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->getProgramName (0), "Init");
    EXPECT_FALSE (p->undoManager.canUndo());

    // Even after the parameter state's own timer has written the tree, nothing is to be undone.
    keldaro::test::runMessageLoop (250);
    EXPECT_FALSE (p->undoManager.canUndo());

    // The next restore applies the data and switches bypass off.
    const auto next = stateWith ({ { "threshold", -25.0f }, { "ratio", 8.0f }, { "bypass", 1.0f } });
    p->setStateInformation (next.getData(), (int) next.getSize());
    EXPECT_FLOAT_EQ (plainValue (*p, "threshold"), -25.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, "ratio"), 8.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, "bypass"), 0.0f);

    // Garbage still switches bypass off in the live instance, and changes nothing else.
    setPlain (*p, "bypass", 1.0f);
    const char garbage[] = "not a state at all";
    p->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_FLOAT_EQ (plainValue (*p, "threshold"), -25.0f);
    EXPECT_FLOAT_EQ (plainValue (*p, "bypass"), 0.0f);
}

TEST (Processor, TheIntervalEndsWithTheTimer)
{
    auto p = test::makeLiveProcessor (0.0);
    // The interval is ended by a timer, which can fire only while the message loop runs. The call
    // returns as soon as it has ended and gives up after 2 s.
    ASSERT_TRUE (keldaro::test::runMessageLoopUntil ([&] { return p->isStartupWindowClosed(); }, 2000));

    const auto stored = stateWith ({ { "threshold", -25.0f } });
    p->setStateInformation (stored.getData(), (int) stored.getSize());
    // The first restore, but the interval is already over, so the data is applied instead of being
    // replaced by the defaults.
    EXPECT_FLOAT_EQ (plainValue (*p, "threshold"), -25.0f);
}

TEST (Processor, ALaterRestoreIsAnUndoStepOfItsOwn)
{
    auto p = test::makeLiveProcessor (0.0);
    ASSERT_TRUE (keldaro::test::runMessageLoopUntil ([&] { return p->isStartupWindowClosed(); }, 2000));

    p->undoManager.beginNewTransaction ("Edit");
    setPlain (*p, "threshold", -20.0f);
    // Puts the edit into the undo history before the restore, so that there are two steps to keep
    // apart.
    p->apvts.copyState();

    const auto stored = stateWith ({ { "threshold", -25.0f } });
    p->setStateInformation (stored.getData(), (int) stored.getSize());
    keldaro::test::runMessageLoop (250); // the parameter state's own timer adds nothing more
    ASSERT_FLOAT_EQ (plainValue (*p, "threshold"), -25.0f);

    // A single undo. Had the restore joined the open \"Edit\" step, it would take back both and
    // end at the default of -12.
    ASSERT_TRUE (p->undoManager.undo());
    EXPECT_FLOAT_EQ (plainValue (*p, "threshold"), -20.0f); // back to before the restore, not before the edit
}

TEST (Processor, NonLiveInstanceAlwaysAppliesAndKeepsBypass)
{
    KeldaroAudioProcessor p (false);
    const auto stored = stateWith ({ { "threshold", -25.0f }, { "bypass", 1.0f }, { "mode", 1.0f } });
    // The first restore right after construction: there is no startup interval here, and the
    // stored bypass is kept, since a saved session has to come back as it was.
    p.setStateInformation (stored.getData(), (int) stored.getSize());
    EXPECT_FLOAT_EQ (plainValue (p, "threshold"), -25.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "bypass"), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (p, "mode"), 1.0f);
}

TEST (Processor, StateRoundTripAndBadStateChangesNothing)
{
    const std::pair<const char*, float> values[] = {
        { "threshold", -21.3f }, { "frequency", 4321.0f }, { "bandTop", 15000.0f }, { "range", 9.5f },
        { "mode", 1.0f },        { "listen", 2.0f },       { "ratio", 7.5f },       { "attack", 1.25f },
        { "release", 120.0f },   { "hold", 12.5f },        { "stereo", 2.0f },      { "phase", 1.0f },
        { "output", -4.5f },     { "bypass", 1.0f },
    };

    KeldaroAudioProcessor source (false);
    for (const auto& [id, v] : values)
        setPlain (source, id, v);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);

    KeldaroAudioProcessor target (false);
    target.setStateInformation (block.getData(), (int) block.getSize());

    // Compared with what the source holds rather than with v, so a value that a parameter rounds
    // to its own steps still matches.
    for (const auto& [id, v] : values)
        EXPECT_FLOAT_EQ (plainValue (target, id), plainValue (source, id)) << id;

    // Garbage, a cut-off blob, an empty one and a wrongly tagged element change nothing.
    juce::MemoryBlock wrongTag;
    // Both elements are packed in the proper binary form, so only the tag can tell that they are
    // not a state. The second also has a PARAM child with a real id, which must not be reached.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING"), wrongTag);
    auto wrongTagged = std::make_unique<juce::XmlElement> ("OTHER");
    wrongTagged->createNewChildElement ("PARAM")->setAttribute ("id", "threshold");
    juce::MemoryBlock wrongWithParams;
    juce::AudioProcessor::copyXmlToBinary (*wrongTagged, wrongWithParams);

    // The second and third rows begin like a valid state but end too early, so a matching start
    // must not be enough to change anything.
    const juce::MemoryBlock bad[] = {
        juce::MemoryBlock ("garbage!garbage!garbage!", 24),
        juce::MemoryBlock (block.getData(), 12),
        juce::MemoryBlock ("VC2!", 4),
        wrongTag,
        wrongWithParams,
    };

    // The same target takes all the bad states in turn and is checked after each, so the first one
    // to do harm is the one that fails.
    for (const auto& b : bad)
    {
        target.setStateInformation (b.getData(), (int) b.getSize());

        for (const auto& [id, v] : values)
            EXPECT_FLOAT_EQ (plainValue (target, id), plainValue (source, id)) << id;
    }

    target.setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (plainValue (target, "threshold"), plainValue (source, "threshold"));
}

TEST (Processor, NoHeapAllocationInsideProcessBlock)
{
    // 22050 Hz is there for the path without a ready engine, which must not allocate either.
    for (const auto rate : { 48000.0, 192000.0, 22050.0 })
    {
        KeldaroAudioProcessor p (false);
        p.prepareToPlay (rate, 512);
        auto input = makeSignal (2, 4096, rate);
        juce::MidiBuffer midi;

        // Warm up, then change settings while counting.
        juce::AudioBuffer<float> first (input);
        p.processBlock (first, midi);

        // Set before the counter exists, so what the host notification allocates is not counted,
        // while processBlock takes up the changes under the count.
        setPlain (p, "mode", 1.0f);
        setPlain (p, "output", -6.0f);
        setPlain (p, "bypass", 1.0f);

        juce::AudioBuffer<float> buffer (input);
        keldaro::test::AllocationCounter counter;
        p.processBlock (buffer, midi); // 4096 samples: four chunks of 1024
        // Made while counting, but it only refers to the memory of input, and JUCE keeps the
        // pointers of so few channels inside the buffer object.
        juce::AudioBuffer<float> small (input.getArrayOfWritePointers(), 2, 0, 333);
        p.processBlock (small, midi);
        EXPECT_EQ (counter.count(), 0) << rate;
    }
}

TEST (Processor, EngineSettingsSnapshot)
{
    KeldaroAudioProcessor p (false);
    setPlain (p, "mode", 1.0f);
    setPlain (p, "phase", 2.0f);
    setPlain (p, "stereo", 1.0f);
    setPlain (p, "listen", 2.0f);
    setPlain (p, "threshold", -18.5f);
    setPlain (p, "hold", 20.0f);

    // The choice parameters are set by index and must arrive as the matching enum values, the
    // plain ones as they are.
    const auto s = p.makeEngineSettings();
    EXPECT_EQ (s.mode, Mode::wide);
    EXPECT_EQ (s.phase, Phase::linear);
    EXPECT_EQ (s.stereo, Stereo::mid);
    EXPECT_EQ (s.listen, Listen::removed);
    EXPECT_FLOAT_EQ (s.threshold, -18.5f);
    EXPECT_FLOAT_EQ (s.hold, 20.0f);
    // No call in this test sets these three; they are the values the snapshot has on its own.
    EXPECT_EQ (s.levelReference, 0);
    EXPECT_FLOAT_EQ (s.absoluteThreshold, -40.0f);
    EXPECT_FLOAT_EQ (s.stereoLink, 1.0f);
}

TEST (Processor, FeedsTheDisplayFifosWithTheMonoMixes)
{
    KeldaroAudioProcessor p (false);
    // On before preparation, so there is no ramp. The dry feed is checked here, and for the
    // processed one only the count.
    setPlain (p, "bypass", 1.0f);
    p.prepareToPlay (48000.0, 512);
    const auto input = makeSignal (2, 2048, 48000.0);
    processInBlocks (p, input, { 512 });

    // Nothing reads the FIFOs during the run, so all four blocks must still be waiting. The exact
    // count also means that the read below starts at the first sample.
    ASSERT_EQ (p.dryFifo.getNumReady(), 2048);
    ASSERT_EQ (p.processedFifo.getNumReady(), 2048);
    std::vector<float> dry (2048);
    p.dryFifo.read (dry.data(), 2048);
    const auto latency = p.reportedLatency.load();

    // The dry feed is delayed by the latency as well, which lines it up with the processed one:
    // entry 72 is the mean of left and right at input sample 0.
    for (int i = latency; i < 2048; ++i)
        ASSERT_FLOAT_EQ (dry[(size_t) i], 0.5f * (input.getSample (0, i - latency) + input.getSample (1, i - latency))) << i;
}

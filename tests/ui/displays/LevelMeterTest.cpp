#include "engine/files/FilePlayer.h"
#include "tests/support/AudioFileFixtures.h"
#include "tests/support/ProcessorFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/UiTestSupport.h"
#include "ui/displays/LevelMeter.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace keldaro
{
namespace
{
// A meter on a clock the test moves by hand, in milliseconds.
struct MeterFixture
{
    explicit MeterFixture (int isOutput) : meter (meters, isOutput)
    {
        meter.clock.now = [this] { return nowMs; };
        meter.setBounds (0, 0, isOutput != 0 ? 70 : 46, 118);
        meter.setVisible (true);
    }

    // A steady signal with these peaks from now on: every block before each tick raises them.
    void set (float left, float right)
    {
        steady[0] = left;
        steady[1] = right;
    }

    void tickAfter (double milliseconds)
    {
        auto& peaks = isOutput() ? meters.outputPeak : meters.inputPeak;
        peaks[0].raise (steady[0]);
        peaks[1].raise (steady[1]);
        nowMs += milliseconds;
        meter.tick();
    }

    bool isOutput() { return meter.barsLeft() > 2.0f; }

    ProcessorMeters meters;
    double nowMs = 10000.0;
    float steady[2] {};
    LevelMeter meter;
};

float decibels (float v)
{
    return v > 1.0e-6f ? 20.0f * std::log10 (v) : -120.0f;
}
} // namespace

TEST (LevelMeterBallistics, LevelFallsByEPerQuarterSecondAndPeaksHoldThenFall)
{
    MeterFixture f (0);
    f.set (0.5f, 0.25f);
    f.tickAfter (0.0); // the first tick: values taken as they come
    EXPECT_FLOAT_EQ (f.meter.getLevel (0), 0.5f);
    EXPECT_FLOAT_EQ (f.meter.getLevel (1), 0.25f);
    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.5f);
    EXPECT_FLOAT_EQ (f.meter.getHighestPeak(), 0.5f);

    f.set (0.0f, 0.0f);

    // Ten ticks of 22 ms: the level falls by e^-1 (a 0.22 s time constant); the peaks hold.
    for (int i = 0; i < 10; ++i)
        f.tickAfter (22.0);

    EXPECT_NEAR (f.meter.getLevel (0), 0.5f * std::exp (-1.0f), 1.0e-6);
    EXPECT_NEAR (f.meter.getLevel (1), 0.25f * std::exp (-1.0f), 1.0e-6);
    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.5f);

    // Still held 1.45 s after it was set (no step is longer than 0.1 s).
    f.tickAfter (30.0);
    for (int i = 0; i < 12; ++i)
        f.tickAfter (100.0);
    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.5f);

    // The tick that takes the hold below zero starts the fall: e^-1 per 0.46 s from then on.
    f.tickAfter (100.0);
    const auto firstFall = 0.5f * std::exp (-0.1f / 0.46f);
    EXPECT_NEAR (f.meter.getPeak (0), firstFall, 1.0e-6);

    for (int i = 0; i < 10; ++i)
        f.tickAfter (46.0);

    EXPECT_NEAR (f.meter.getPeak (0), firstFall * std::exp (-1.0f), 1.0e-6);
    EXPECT_NEAR (f.meter.getPeak (1), 0.25f * std::exp (-0.1f / 0.46f) * std::exp (-1.0f), 1.0e-6);
    EXPECT_FLOAT_EQ (f.meter.getHighestPeak(), 0.5f); // the number only rises between clicks
}

TEST (LevelMeterBallistics, ALongPauseCountsAsATenthOfASecond)
{
    MeterFixture f (1);
    f.set (0.8f, 0.8f);
    f.tickAfter (0.0);
    f.set (0.0f, 0.0f);

    f.tickAfter (5000.0); // the window was minimised
    EXPECT_NEAR (f.meter.getLevel (0), 0.8f * std::exp (-0.1f / 0.22f), 1.0e-6);
    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.8f); // 0.1 s off the 1.5 s hold, not 5 s
}

TEST (LevelMeterBallistics, AValueEqualToTheHeldPeakRestartsTheHold)
{
    MeterFixture f (0);
    f.set (0.5f, 0.5f);
    f.tickAfter (0.0);

    // 1.4 s of lower values, then the same peak again: held another full 1.5 s.
    f.set (0.2f, 0.2f);
    for (int i = 0; i < 14; ++i)
        f.tickAfter (100.0);
    f.set (0.5f, 0.5f);
    f.tickAfter (100.0);
    f.set (0.2f, 0.2f);

    for (int i = 0; i < 14; ++i)
        f.tickAfter (100.0);
    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.5f);

    f.tickAfter (200.0);
    EXPECT_LT (f.meter.getPeak (0), 0.5f);
}

TEST (LevelMeterBallistics, APeakThatIsNotANumberCountsAsSilence)
{
    MeterFixture f (0);
    f.set (0.25f, 0.25f);
    f.tickAfter (0.0);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    f.set (nan, infinity);
    f.tickAfter (33.0);

    EXPECT_FLOAT_EQ (f.meter.getHighestPeak(), 0.25f);
    EXPECT_FALSE (f.meter.isClipShown());

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (std::isfinite (f.meter.getLevel (i))) << i;
        EXPECT_FLOAT_EQ (f.meter.getPeak (i), 0.25f) << i;
    }

    f.set (0.5f, 0.125f);
    f.tickAfter (33.0);
    EXPECT_FLOAT_EQ (f.meter.getHighestPeak(), 0.5f);
}

TEST (LevelMeterClip, TheInputMeterLatchesRedUntilAClickAndLeavesTheProcessorFlagAlone)
{
    MeterFixture f (0);
    f.meters.outputClipped = true;

    f.set (0.99f, 0.5f);
    f.tickAfter (0.0);
    EXPECT_FALSE (f.meter.isClipShown());

    f.set (1.0f, 0.5f); // exactly full scale counts
    f.tickAfter (33.0);
    EXPECT_TRUE (f.meter.isClipShown());

    f.set (0.1f, 0.1f);
    f.tickAfter (3000.0);
    EXPECT_TRUE (f.meter.isClipShown());

    f.meter.mouseDown (test::mouseEvent (f.meter, { 10.0f, 50.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (f.meter.isClipShown());
    EXPECT_FLOAT_EQ (f.meter.getHighestPeak(), 0.0f);
    EXPECT_FLOAT_EQ (f.meter.getPeak (0), 0.0f);
    EXPECT_GT (f.meter.getLevel (0), 0.0f); // levels keep falling on their own
    EXPECT_TRUE (f.meters.outputClipped.load());

    f.tickAfter (33.0);
    EXPECT_FALSE (f.meter.isClipShown());
}

TEST (LevelMeterClip, TheOutputMeterFollowsTheProcessorFlagAndAClickClearsIt)
{
    MeterFixture f (1);
    f.set (1.5f, 1.5f); // above full scale, but only the processor's flag turns it red
    f.tickAfter (0.0);
    EXPECT_FALSE (f.meter.isClipShown());

    f.meters.outputClipped = true;
    f.tickAfter (33.0);
    EXPECT_TRUE (f.meter.isClipShown());

    f.meter.mouseDown (test::mouseEvent (f.meter, { 30.0f, 50.0f }));
    EXPECT_FALSE (f.meters.outputClipped.load());
    EXPECT_FALSE (f.meter.isClipShown());
    EXPECT_FLOAT_EQ (f.meter.getHighestPeak(), 0.0f);
}

TEST (LevelMeterRepaint, OnlyAChangeOfATenthOfADecibelInTheSumOrOfTheClipStateRepaints)
{
    MeterFixture f (0);
    f.set (0.5f, 0.5f);
    test::RepaintProbe probe (f.meter);

    f.tickAfter (0.0);
    EXPECT_EQ (probe.wholeRepaints(), 1);

    // A steady value: nothing to draw.
    for (int i = 0; i < 5; ++i)
        f.tickAfter (33.0);
    EXPECT_EQ (probe.wholeRepaints(), 1);

    // One channel up by d dB moves its level and peak, and the highest peak ten times: 12 d in
    // all, measured from the sum at the last repaint.
    struct Step { float riseDb; bool repaints; };
    const Step steps[] = {
        { 0.008f, false }, // 0.096
        { 0.0f, false },
        { 0.001f, true },  // 0.108
        { 0.005f, false }, // 0.06 since that repaint
        { 0.005f, true },  // 0.12
    };
    auto left = 0.5f;

    for (const auto& step : steps)
    {
        probe.clear();
        left *= std::pow (10.0f, step.riseDb / 20.0f);
        f.set (left, 0.5f);
        f.tickAfter (33.0);
        EXPECT_EQ (probe.wholeRepaints(), step.repaints ? 1 : 0) << "after a rise of " << step.riseDb << " dB";
    }

    // The clip state alone.
    MeterFixture output (1);
    output.set (0.5f, 0.5f);
    output.tickAfter (0.0);
    output.tickAfter (33.0);
    test::RepaintProbe outputProbe (output.meter);
    output.meters.outputClipped = true;
    output.tickAfter (33.0);
    EXPECT_EQ (outputProbe.wholeRepaints(), 1);
    output.tickAfter (33.0);
    EXPECT_EQ (outputProbe.wholeRepaints(), 1);

    // A click repaints at once.
    output.meter.mouseDown (test::mouseEvent (output.meter, { 30.0f, 50.0f }));
    EXPECT_EQ (outputProbe.wholeRepaints(), 2);
}

TEST (LevelMeterRepaint, TickAllocatesNothingAfterWarmUp)
{
    MeterFixture f (1);
    f.set (0.3f, 0.6f);
    f.tickAfter (0.0);
    f.tickAfter (33.0);

    const test::AllocationCounter allocations;

    for (int i = 0; i < 200; ++i)
    {
        f.set ((float) (i % 17) / 17.0f, (float) (i % 5) / 5.0f);
        f.meters.outputClipped = (i % 7) == 0;
        f.tickAfter (33.0);
    }

    EXPECT_EQ (allocations.count(), 0);
}

TEST (LevelMeterPaint, BarsMarksAndTheNumberSitWhereTheScaleSays)
{
    MeterFixture f (0);
    f.set (0.5f, 1.0f); // -6 dB left, 0 dBFS right
    f.tickAfter (0.0);
    f.set (0.0f, 0.0f);
    f.tickAfter (100.0); // the levels fall below the held peaks

    const auto h = 118.0f - 44.0f;
    const auto leftPeakY = (int) std::floor (22.0f + (decibels (0.5f) / -60.0f) * h);
    const auto image = test::renderComponent (f.meter);

    // The left peak mark in the bright colour at its dB; the right one at 0 dBFS in the alert
    // colour, its top at 24 rather than 22.
    EXPECT_GT (test::pixelsNear (image, { 5, leftPeakY, 13, 2 }, palette::accentBright), 4);
    EXPECT_GT (test::pixelsNear (image, { 28, 24, 13, 1 }, palette::alert), 10);
    EXPECT_EQ (test::pixelsNear (image, { 28, 22, 13, 2 }, palette::alert), 0);

    // The number: the highest peak, 0.0, red since the input reached full scale.
    EXPECT_TRUE (f.meter.isClipShown());
    EXPECT_GT (test::pixelsNear (image, { -2, (int) h + 27, 50, 14 }, palette::alert), 0);
}

TEST (LevelMeterPaint, SilenceDrawsOnlyTheGridAndTwoDashes)
{
    MeterFixture silent (1);
    silent.set (1.0e-6f, 5.0e-7f);
    silent.tickAfter (0.0);

    MeterFixture untouched (1);
    const auto silentImage = test::renderComponent (silent.meter);
    const auto untouchedImage = test::renderComponent (untouched.meter);

    for (int y = 0; y < silentImage.getHeight(); ++y)
        for (int x = 0; x < silentImage.getWidth(); ++x)
            ASSERT_EQ (silentImage.getPixelAt (x, y), untouchedImage.getPixelAt (x, y)) << x << ", " << y;

    // Just above the noise floor: a peak at -59 dB is a mark, and the number shows it.
    MeterFixture quiet (1);
    quiet.set (0.00113f, 0.0f);
    quiet.tickAfter (0.0);
    const auto quietImage = test::renderComponent (quiet.meter);
    EXPECT_GT (test::pixelsNear (quietImage, { 29, 22 + 72, 13, 3 }, palette::sibilanceBright, 40), 0);
    EXPECT_NE (test::paintedPixels (quietImage, { 22, 101, 50, 14 }), test::paintedPixels (silentImage, { 22, 101, 50, 14 }));
}

TEST (LevelMeter, TooltipsSayWhatEachMeterShows)
{
    ProcessorMeters meters;
    LevelMeter input (meters, 0);
    LevelMeter output (meters, 1);
    EXPECT_EQ (input.getTooltip(), tr ("Input level (dBFS), before KELDARO. Keep it below -6 dB; red means the input is "
                                       "overloaded. Click to reset."));
    EXPECT_TRUE (output.getTooltip().startsWith ("Output level (dBFS). The number is the highest peak"));
    EXPECT_EQ (input.barsLeft(), 2.0f);
}
TEST (LevelMeterPaint, ALevelInTheLowestDecibelsOfTheScaleHasNoBar)
{
    // The bar ends 3 units above the scale's floor: at -59 dB its top would lie below its end.
    MeterFixture quiet (0);
    quiet.set (0.00113f, 0.00113f);
    quiet.tickAfter (0.0);
    quiet.meter.mouseDown (test::mouseEvent (quiet.meter, { 10.0f, 50.0f })); // no marks, no number

    MeterFixture untouched (0);
    const auto quietImage = test::renderComponent (quiet.meter);
    const auto untouchedImage = test::renderComponent (untouched.meter);

    for (int y = 0; y < quietImage.getHeight(); ++y)
        for (int x = 0; x < quietImage.getWidth(); ++x)
            ASSERT_EQ (quietImage.getPixelAt (x, y), untouchedImage.getPixelAt (x, y)) << x << ", " << y;
}

// The file of known peaks: a 180 Hz tone at -12 dBFS on the left and -18 dBFS on the right,
// and on the left, 0.4 s in, one burst of 2.5 ms at 12 kHz whose samples reach -3.00 dBFS
// exactly (a quarter of the rate: 0, +1, 0, -1 of its amplitude).
TEST (LevelMeterTruePeak, TheMetersShowTheTruePeakOfAFileAtEveryBlockSizeAndNeverFlickerBelowIt)
{
    constexpr double rate = 48000.0;
    const auto tone = [] (int channel) { return channel == 0 ? 0.25f : 0.125f; };
    const auto burstPeak = std::pow (10.0f, -3.0f / 20.0f);
    constexpr int burstStart = 19200, burstLength = 120;

    test::TempFolder temp;
    const auto file = temp.file ("peak.wav");
    ASSERT_TRUE (test::writeTestFile (file, rate, 2, 48000, [&] (int channel, int i)
    {
        auto x = tone (channel) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * i / rate);

        if (channel == 0 && i >= burstStart && i < burstStart + burstLength)
            x += (i % 4 == 1 ? burstPeak : i % 4 == 3 ? -burstPeak : 0.0f) - x;

        return x;
    }));

    for (const int block : { 16, 64, 100, 256, 480, 1024, 4096 })
    {
        auto processor = test::makeLiveProcessor (rate, block);
        auto& player = *processor->filePlayer;
        player.useReadAhead = false;
        juce::String error;
        ASSERT_TRUE (player.load (file, &error)) << error;
        processor->inputSource.store ((int) KeldaroAudioProcessor::InputSource::audioFile);
        player.play();

        double nowMs = 10000.0;
        LevelMeter input (processor->meters, 0), output (processor->meters, 1);

        for (auto* meter : { &input, &output })
            meter->clock.now = [&nowMs] { return nowMs; };

        // The editor's clock: a tick every 33 ms of audio, however the blocks fall.
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        float outputPeak[2] {};
        int samplesSinceTick = 0, lowTicks = 0;

        for (int done = 0; done < 40000; done += block)
        {
            processor->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                outputPeak[c] = std::max (outputPeak[c], buffer.getMagnitude (c, 0, block));

            if ((samplesSinceTick += block) < 1584)
                continue;

            nowMs += 1000.0 * samplesSinceTick / rate;
            samplesSinceTick = 0;
            input.tick();
            output.tick();

            // Every tick window holds a whole cycle of the tone: the bars never read lower.
            if (done > 4800)
                for (int c = 0; c < 2; ++c)
                    if (decibels (input.getLevel (c)) < decibels (tone (c)) - 0.05f)
                        ++lowTicks;
        }

        EXPECT_NEAR (decibels (input.getHighestPeak()), -3.0f, 0.05f) << block << "-sample blocks";
        EXPECT_NEAR (decibels (output.getHighestPeak()), decibels (std::max (outputPeak[0], outputPeak[1])), 0.05f)
            << block << "-sample blocks";
        EXPECT_EQ (lowTicks, 0) << block << "-sample blocks";
    }
}
} // namespace keldaro

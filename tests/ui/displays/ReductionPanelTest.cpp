/*
 * Pins the numbers, texts, timing and pixels of ReductionPanel. The plain tests call its static
 * functions with tables of inputs and expected results. The fixture tests drive a real panel: they
 * write the processor's meters or feed frames into the history, move a hand-held clock, tick the
 * panel, and then read its getters, the repaints it asked for or the rendered pixels. A written
 * value reaches the panel's state on the next tick, so a check made before that tick still sees
 * the old picture.
 */
#include "ui/displays/ReductionPanel.h"

#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/ui/displays/MeterHistoryFill.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace keldaro
{
namespace
{
namespace fill = test::historyfill;

// The typographic minus, U+2212. Expected texts are built with it because a comparison against an
// ASCII hyphen would fail.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

// Member order matters: the feeder and the panel hold on to the history, so the history is
// declared before them and outlives them.
struct ReductionFixture : ::testing::Test
{
    KeldaroAudioProcessor processor { false };
    std::unique_ptr<MeterHistory> history = std::make_unique<MeterHistory>();
    fill::Feeder feeder { *history };
    std::unique_ptr<ReductionPanel> panel;
    double nowMs = 1000.0;

    // The panel is built in the constructor body, when the members it is wired to, nowMs included,
    // are already initialised.
    ReductionFixture() { makePanel(); }

    // Can be called again in the middle of a test to get a panel that starts from the present
    // state of the processor and the history.
    void makePanel()
    {
        panel = std::make_unique<ReductionPanel> (processor, *history);
        panel->setBounds (0, 0, 250, 394);
        panel->setVisible (true);
        // The lambda reads nowMs through this at each call, so a later change of nowMs is seen at
        // once. A new panel needs the clock set again, or its steps would not follow the test's
        // time.
        panel->clock.now = [this] { return nowMs; };
    }

    // Time moves first, then the panel ticks, so the tick sees the whole step. With 0 ms the tick
    // still runs and picks up changed inputs, but nothing that depends on elapsed time advances
    // after the first tick.
    void tickAfter (double ms)
    {
        nowMs += ms;
        panel->tick();
    }

    // Writing this atomic sets the range in dB directly, without the parameter's normalising or
    // snapping, which lets a test use a value such as 6.04.
    std::atomic<float>& rawRange() { return *processor.apvts.getRawParameterValue (ParamIDs::range); }
    ProcessorMeters& meters() { return processor.meters; }
};

// Counts the solid pixels near a colour. An alpha of 120 or less is skipped so that faint text
// edges do not count, and the rest are made opaque first so that only the colour is compared, not
// the coverage.
int countPixelsLike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = test::pixelAt (image, x, y);

            if (pixel.getAlpha() > 120 && test::coloursClose (pixel.withAlpha ((juce::uint8) 255), colour, 20))
                ++count;
        }

    return count;
}
} // namespace

// Statistics hold whole tenths in row order: events, average cut, deepest cut, vowel mean, range,
// latency. The event count is the exception and stays a plain count.
TEST (ReductionPanel, StatisticsAreRoundedToTenthsWithHalvesToEven)
{
    struct Case
    {
        const char* what;
        ReductionPanel::StatisticsSource source;
        ReductionPanel::Statistics expected;
    };

    // Leaves deviceRunning at its default, so a case about a stopped device has to change it
    // afterwards.
    const auto source = [] (int events, float average, float deepest, double vowelSum, int64_t vowelCount,
                            float range, int latency, double rate)
    {
        ReductionPanel::StatisticsSource s;
        s.eventCount = events;
        s.averageCutDb = average;
        s.deepestCutDb = deepest;
        s.vowelSum = vowelSum;
        s.vowelCount = vowelCount;
        s.rangeDb = range;
        s.latencySamples = latency;
        s.sampleRate = rate;
        return s;
    };

    // Latency is samples / rate in tenths of a millisecond: 256 / 48000 is 5.33 ms, so 53, and 256
    // / 44100 is 5.80 ms, so 58. The rounding cases use quarters because binary floats hold them
    // exactly, which makes the ties real: -0.25 dB is -2.5 tenths and gives -2, -0.75 dB is -7.5
    // and gives -8, and 12 samples at 48 kHz are 2.5 tenths and give 2. A vowel count of 0 must
    // give 0, not a division by zero.
    const std::vector<Case> cases {
        { "before any audio", source (0, 0, 0, 0, 0, 6.0f, 0, 0.0), { 0, 0, 0, 0, 60, 0 } },
        { "256 samples at 48 kHz", source (0, 0, 0, 0, 0, 6.0f, 256, 48000.0), { 0, 0, 0, 0, 60, 53 } },
        { "no rate yet: 48 kHz", source (0, 0, 0, 0, 0, 6.0f, 256, 0.0), { 0, 0, 0, 0, 60, 53 } },
        { "256 samples at 44.1 kHz", source (0, 0, 0, 0, 0, 6.0f, 256, 44100.0), { 0, 0, 0, 0, 60, 58 } },
        { "halves to even, down", source (3, -0.25f, -1.25f, -2.5, 10, 0.25f, 12, 48000.0), { 3, -2, -12, -2, 2, 2 } },
        { "halves to even, up", source (3, -0.75f, -1.75f, -7.5, 10, 0.75f, 36, 48000.0), { 3, -8, -18, -8, 8, 8 } },
        { "vowel mean", source (12, -4.0f, -9.5f, -9.0, 10, 12.0f, 72, 96000.0), { 12, -40, -95, -9, 120, 8 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReductionPanel::computeStatistics (c.source), c.expected) << c.what;

    // Without a running device the latency of the last device is not the program's now.
    auto stopped = source (2, -3.0f, -6.0f, 0, 0, 6.0f, 72, 48000.0);
    stopped.deviceRunning = false;
    EXPECT_EQ (ReductionPanel::computeStatistics (stopped),
               (ReductionPanel::Statistics { 2, -30, -60, 0, 60, ReductionPanel::noLatency }));
}

// The tenths are integers, so dividing them as integers would turn -35 into 3 and lose the half
// decibel.
TEST (ReductionPanel, StatisticTextsDivideTheirTenthsAsRealNumbers)
{
    struct Case
    {
        int row, value;
        juce::String text;
        juce::Colour colour;
    };

    // The vowel row changes colour between -9 and -10, that is at a mean loss of 1.0 dB. noLatency
    // is a marker of its own: it shows dashes, while a true latency of 0 shows 0.0 ms.
    const std::vector<Case> cases {
        { ReductionPanel::eventsRow, 7, "7", palette::text },
        { ReductionPanel::averageRow, -35, minus + "3.5 dB", palette::text },
        { ReductionPanel::averageRow, 0, "0.0 dB", palette::text },
        { ReductionPanel::deepestRow, -121, minus + "12.1 dB", palette::sibilanceBright },
        { ReductionPanel::vowelRow, -9, minus + "0.9 dB", palette::positive },
        { ReductionPanel::vowelRow, -10, minus + "1.0 dB", palette::sibilanceBright },
        { ReductionPanel::vowelRow, 0, "0.0 dB", palette::positive },
        { ReductionPanel::rangeRow, 60, "6.0 dB", palette::text },
        { ReductionPanel::latencyRow, 53, "5.3 ms", palette::text },
        { ReductionPanel::latencyRow, 0, "0.0 ms", palette::text },
        { ReductionPanel::latencyRow, ReductionPanel::noLatency, "--", palette::text },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ReductionPanel::statisticText (c.row, c.value), c.text) << c.row << ": " << c.value;
        EXPECT_EQ (ReductionPanel::statisticColour (c.row, c.value), c.colour) << c.row << ": " << c.value;
    }

    EXPECT_EQ (ReductionPanel::numberText (-35), minus + "3.5");
    EXPECT_EQ (ReductionPanel::numberText (0), "0.0");
}

TEST (ReductionPanel, TheNumberShowsTenthsAndTheGlowTwelfthsOfSixDecibels)
{
    struct Case
    {
        float db;
        int tenths;
        float glow;
    };

    const std::vector<Case> cases {
        { 0.0f, 0, 0.0f },
        { -0.25f, -2, 0.0f },           // both halves round to even
        { -0.75f, -8, 2.0f / 12.0f },
        { -3.0f, -30, 0.5f },
        { -6.0f, -60, 1.0f },
        { -9.0f, -90, 1.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ReductionPanel::numberTenths (c.db), c.tenths) << c.db;
        EXPECT_FLOAT_EQ (ReductionPanel::glowStrength (c.db), c.glow) << c.db;
    }
}

// A frame counts only when it is not active and its input is above -50 dB and its band above -70
// dB. Both limits are exclusive, hence the pairs at and just above them.
TEST (ReductionPanel, VowelsAreVoicedFramesOutsideSibilantsWithABand)
{
    struct Case
    {
        const char* what;
        MeterFrame frame;
        bool counted;
    };

    const std::vector<Case> cases {
        { "voiced", fill::voiced (-12.0f, -40.0f, -1.5f), true },
        { "sibilant", fill::sibilant (-4.0f), false },
        { "input at -50 dB", fill::voiced (-50.0f, -40.0f, -1.5f), false },
        { "input just above -50 dB", fill::voiced (-49.9f, -40.0f, -1.5f), true },
        { "band at -70 dB", fill::voiced (-12.0f, -70.0f, -1.5f), false },
        { "band just above -70 dB", fill::voiced (-12.0f, -69.9f, -1.5f), true },
    };

    for (const auto& c : cases)
    {
        MeterHistory h;
        fill::Feeder f (h);
        // Four frames of -1.5 dB sum to exactly -6 when counted.
        f.append (c.frame, 4);

        int64_t scanned = 0, count = 0;
        double sum = 0.0;
        ReductionPanel::scanVowels (h, scanned, sum, count);
        EXPECT_EQ (count, c.counted ? 4 : 0) << c.what;
        EXPECT_DOUBLE_EQ (sum, c.counted ? -6.0 : 0.0) << c.what;
        // Frames that are turned down still count as scanned, otherwise the next scan would look
        // at them again.
        EXPECT_EQ (scanned, 4) << c.what;
    }
}

TEST (ReductionPanel, TheVowelScanCountsOnlyWhatIsStillInTheHistoryAndSurvivesATotalGoingBack)
{
    auto h = std::make_unique<MeterHistory>();
    fill::Feeder f (*h);
    int64_t scanned = 0, count = 0;
    double sum = 0.0;

    // More frames than the history keeps: scanned moves on to all 3000, but count and sum can only
    // take in the frames that are still stored.
    f.append (fill::voiced (-12.0f, -40.0f, -2.0f), 3000);
    ReductionPanel::scanVowels (*h, scanned, sum, count);
    EXPECT_EQ (count, MeterHistory::size);
    EXPECT_DOUBLE_EQ (sum, -2.0 * MeterHistory::size);
    EXPECT_EQ (scanned, 3000);

    // A total below the one already scanned counts nothing and starts over from it.
    scanned = 3100;
    ReductionPanel::scanVowels (*h, scanned, sum, count);
    EXPECT_EQ (count, MeterHistory::size);
    EXPECT_EQ (scanned, 3000);

    // These five are counted only because the scan before set scanned back to 3000. Had it stayed
    // at 3100, a total of 3005 would still lie below it and they would be lost.
    f.append (fill::voiced (-12.0f, -40.0f, -1.0f), 5);
    ReductionPanel::scanVowels (*h, scanned, sum, count);
    EXPECT_EQ (count, MeterHistory::size + 5);
    EXPECT_DOUBLE_EQ (sum, -2.0 * MeterHistory::size - 5.0);
}

TEST (ReductionPanel, TheTitleGetsAMiddleDotAndTypographicQuotes)
{
    const auto dot = juce::String::charToString ((juce::juce_wchar) 0x00B7);
    const auto open = juce::String::charToString ((juce::juce_wchar) 0x201C);
    const auto close = juce::String::charToString ((juce::juce_wchar) 0x201D);

    EXPECT_EQ (ReductionPanel::decorateTitle ("REMOVED FROM \"S\" - NOW"), "REMOVED FROM " + open + "S" + close + " " + dot + " NOW");
    // Text outside ASCII has to pass through unchanged, with only the hyphen replaced.
    // CharPointer_UTF8 is needed because juce::String takes a plain char literal as ASCII.
    EXPECT_EQ (ReductionPanel::decorateTitle (juce::CharPointer_UTF8 ("\xd0\xa3\xd0\x91\xd0\xa0\xd0\x90\xd0\x9d\xd0\x9e - NOW")),
               juce::String (juce::CharPointer_UTF8 ("\xd0\xa3\xd0\x91\xd0\xa0\xd0\x90\xd0\x9d\xd0\x9e ")) + dot + " NOW");
}

TEST (ReductionPanel, ALongCaptionInANarrowPanelTakesTheSmallFont)
{
    EXPECT_FLOAT_EQ (ReductionPanel::captionFont ("Range", 250.0f).getHeight(), 10.5f);
    EXPECT_FLOAT_EQ (ReductionPanel::captionFont ("Vowels touched", 200.0f).getHeight(), 9.0f);
}

TEST_F (ReductionFixture, FollowersTakeADeeperValueAtOnceAndReturnAtTwentyDecibelsPerSecond)
{
    meters().bandReductionDb = -10.0f;
    meters().reductionDb = -10.0f;
    // A deeper reading is taken whole, whatever the length of the step, so both followers stand at
    // -10 after this one tick.
    tickAfter (0.0);   // the first step is 0.016 s
    EXPECT_FLOAT_EQ (panel->getBandFollower(), -10.0f);
    EXPECT_FLOAT_EQ (panel->getGainFollower(), -10.0f);

    meters().bandReductionDb = 0.0f;
    meters().reductionDb = 3.0f;   // a positive reading counts as 0

    struct Step
    {
        double ms;
        float follower;
    };

    // 62.5 ms is 1/16 s, exact in binary, and gives 1.25 dB at 20 dB per second. The 500 ms step
    // is cut to 0.1 s and gives 2 dB, from -7.5 to -5.5. The step from -0.5 would overshoot to
    // 0.75 and has to stop at 0.
    const std::vector<Step> steps {
        { 62.5, -8.75f }, { 62.5, -7.5f },
        { 500.0, -5.5f },    // a long pause counts as 0.1 s
        { 62.5, -4.25f }, { 62.5, -3.0f }, { 62.5, -1.75f }, { 62.5, -0.5f }, { 62.5, 0.0f }, { 62.5, 0.0f },
    };

    for (const auto& step : steps)
    {
        tickAfter (step.ms);
        EXPECT_FLOAT_EQ (panel->getBandFollower(), step.follower);
        EXPECT_FLOAT_EQ (panel->getGainFollower(), step.follower);
    }

    meters().bandReductionDb = -12.0f;
    tickAfter (62.5);
    EXPECT_FLOAT_EQ (panel->getBandFollower(), -12.0f);
}

// At 8 dB per second a 62.5 ms step lifts the peak by 0.5 dB. The hold still covers the 24th step,
// at exactly 1.5 s, so the first rise comes with the 25th.
TEST_F (ReductionFixture, ThePeakHoldsOneAndAHalfSecondsThenRisesAtEightDecibelsPerSecond)
{
    meters().reductionDb = -10.0f;
    tickAfter (0.0);
    EXPECT_FLOAT_EQ (panel->getGainPeak(), -10.0f);

    meters().reductionDb = 0.0f;

    for (int i = 1; i <= 24; ++i)   // 24 steps of 62.5 ms: 1.5 s
    {
        tickAfter (62.5);
        ASSERT_FLOAT_EQ (panel->getGainPeak(), -10.0f) << "step " << i;
    }

    // The follower needs only eight steps of 1.25 dB from -10 to 0, so it has long left the peak,
    // and the hold is the peak's own.
    EXPECT_FLOAT_EQ (panel->getGainFollower(), 0.0f);
    tickAfter (62.5);
    EXPECT_FLOAT_EQ (panel->getGainPeak(), -9.5f);
    tickAfter (62.5);
    EXPECT_FLOAT_EQ (panel->getGainPeak(), -9.0f);

    // A deeper reading takes the peak with it and restarts the hold.
    meters().reductionDb = -11.0f;
    tickAfter (62.5);
    EXPECT_FLOAT_EQ (panel->getGainPeak(), -11.0f);
}

TEST_F (ReductionFixture, TheLampStaysLitAFewTicksAfterTheLastSibilant)
{
    meters().sibilantActive = true;
    tickAfter (0.0);
    EXPECT_TRUE (panel->isLampLit());

    meters().sibilantActive = false;
    // The ticks at 50 and 100 ms fall inside the tail, those at 150 and 200 ms outside it.
    const std::vector<bool> litAfter { true, true, false, false };   // 50 ms steps against a 0.12 s tail

    for (std::size_t i = 0; i < litAfter.size(); ++i)
    {
        tickAfter (50.0);
        EXPECT_EQ (panel->isLampLit(), litAfter[i]) << "step " << i;
    }
}

// The steps build on each other: each change stays in force for the later ones, so their order is
// part of the test. The expected areas are compared in order as well, the meter before the
// statistics.
TEST_F (ReductionFixture, EachChangeRepaintsOnlyItsOwnRegion)
{
    test::RepaintProbe probe (*panel);

    using Area = juce::Rectangle<int>;
    // Taken from the panel so that the table can name them; the fixed rectangles at the end of the
    // test pin where they lie.
    const auto lamp = panel->lampArea(), number = panel->numberArea(), meter = panel->meterArea(),
               stats = panel->statisticsArea();

    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::vector<Area> areas;
    };

    // The clock stands still between these ticks, so nothing moves on its own.
    const std::vector<Step> steps {
        { "first tick: the range marker and the statistics", [] {}, { meter, stats } },
        { "nothing changed", [] {}, {} },
        { "lamp", [this] { meters().sibilantActive = true; }, { lamp } },
        { "band loss", [this] { meters().bandReductionDb = -3.0f; }, { number } },
        { "gain change below the bar's resolution", [this] { meters().reductionDb = -0.05f; }, {} },
        { "gain change", [this] { meters().reductionDb = -0.2f; }, { meter } },
        { "events", [this] { processor.sibilanceMeter.eventCount = 4; }, { stats } },
        { "range finer than a tenth", [this] { rawRange() = 6.04f; }, { meter } },
        { "and no more after it", [] {}, {} },
        { "range by a tenth", [this] { rawRange() = 6.1f; }, { meter, stats } },
        { "latency", [this] { processor.reportedLatency = 64; }, { stats } },
        { "idle", [] {}, {} },
    };

    for (const auto& step : steps)
    {
        step.change();
        // Cleared after the change and before the tick, so that only what the tick itself asks for
        // is compared.
        probe.clear();
        tickAfter (0.0);
        EXPECT_EQ (probe.wholeRepaints(), 0) << step.what;
        EXPECT_EQ (probe.areaRepaints(), step.areas) << step.what;
    }

    // For the fixture's size of 250 x 394. Without these, a wrong area would agree with itself
    // above.
    EXPECT_EQ (lamp, Area (176, 11, 58, 22));
    EXPECT_EQ (number, Area (15, 42, 218, 96));
    EXPECT_EQ (meter, Area (12, 148, 76, 232));
    EXPECT_EQ (stats, Area (92, 150, 144, 188));
}

// With no sample rate set the latency is reckoned at 48 kHz: 256 samples are 5.3 ms. Once 44.1 kHz
// is known, the next tick shows 5.8 ms for the same samples.
TEST_F (ReductionFixture, BeforeAnyAudioTheStatisticsReadZeroTheDefaultRangeAndTheLatency)
{
    processor.reportedLatency = 256;
    tickAfter (0.0);
    EXPECT_EQ (panel->getShownStatistics(), (ReductionPanel::Statistics { 0, 0, 0, 0, 60, 53 }));
    EXPECT_EQ (panel->getShownNumber(), 0);
    EXPECT_FLOAT_EQ (panel->getShownGlow(), 0.0f);
    EXPECT_FALSE (panel->isLampLit());

    processor.setRateAndBufferSizeDetails (44100.0, 512);
    tickAfter (0.0);
    EXPECT_EQ (panel->getShownStatistics()[ReductionPanel::latencyRow], 58);
}

TEST_F (ReductionFixture, VowelsCountFromConstructionAndTheirMeanGoesAmberAtOneDecibel)
{
    feeder.append (fill::voiced (-12.0f, -40.0f, -5.0f), 100);   // before the panel: not counted
    // The new panel starts its scan at the history's present total. If it counted the 100 earlier
    // frames of -5 dB, the first mean would be near -4.6 dB instead of -0.9.
    makePanel();

    // The second pass adds to the first: 10 frames of -0.9 and 10 of -1.1 sum to -20 over 20
    // frames, a mean of -1.0 and so -10 tenths, the first value shown in amber.
    for (const auto& [change, tenths, colour] : { std::tuple { -0.9f, -9, palette::positive },
                                                  std::tuple { -1.1f, -10, palette::sibilanceBright } })
    {
        feeder.append (fill::voiced (-12.0f, -40.0f, change), 10);
        tickAfter (33.0);
        const auto shown = panel->getShownStatistics()[ReductionPanel::vowelRow];
        EXPECT_EQ (shown, tenths);

        const auto image = test::renderComponent (*panel);
        // The value column at the right of the statistics, whose rows are 30 px high and start at
        // y = 154.
        const juce::Rectangle<int> valueBox (250 - 88, 154 + 30 * ReductionPanel::vowelRow, 70, 30);
        EXPECT_GT (countPixelsLike (image, valueBox, colour), 5) << change;
    }
}

TEST_F (ReductionFixture, AClickResetsTheStatisticsAndThePeak)
{
    meters().reductionDb = -8.0f;
    processor.sibilanceMeter.eventCount = 5;
    feeder.append (fill::voiced (-12.0f, -40.0f, -2.0f), 20);
    tickAfter (0.0);
    meters().reductionDb = 0.0f;
    // The pause counts as 0.1 s, so the follower returns to -6 while the peak holds at -8. The two
    // have to differ for the reset of the peak to show.
    tickAfter (500.0);
    ASSERT_FLOAT_EQ (panel->getGainPeak(), -8.0f);
    ASSERT_EQ (panel->getShownStatistics()[ReductionPanel::vowelRow], -20);

    {
        // The probe lives only for the click, which repaints the whole panel because it clears
        // several regions at once.
        test::RepaintProbe probe (*panel);
        panel->mouseDown (test::mouseEvent (*panel, { 150.0f, 200.0f }));
        EXPECT_EQ (probe.wholeRepaints(), 1);
    }

    // The click only raises a request here; the count itself is cleared when process runs.
    EXPECT_TRUE (processor.sibilanceMeter.resetRequested.load());
    EXPECT_FLOAT_EQ (panel->getGainPeak(), 0.0f);

    // The next tick shows the vowel figure and the peak cleared; the event count waits for the
    // audio thread.
    tickAfter (33.0);
    EXPECT_EQ (panel->getShownStatistics()[ReductionPanel::vowelRow], 0);
    EXPECT_EQ (panel->getShownStatistics()[ReductionPanel::eventsRow], 5);
    EXPECT_FLOAT_EQ (panel->getGainPeak(), panel->getGainFollower());

    std::vector<float> block (64, 0.0f);
    // One silent block, run by hand in place of the audio thread, carries out the pending reset,
    // and the tick after it shows 0 events.
    processor.sibilanceMeter.process (block.data(), block.data(), 64, 3000.0f, 0.0f, -120.0f, false);
    tickAfter (33.0);
    EXPECT_EQ (panel->getShownStatistics()[ReductionPanel::eventsRow], 0);
}

// The meter maps 12 dB to 190 px downwards from y = 161, which is where the expected heights below
// come from.
TEST_F (ReductionFixture, TheLampMeterAndGlowLightAtComputedPoints)
{
    rawRange() = 3.0f;                   // the marker at 161 + 0.25 x 190 = 208.5
    meters().reductionDb = -9.0f;        // the peak line at 161 + 0.75 x 190 = 303.5
    // This tick has to come before the reading goes back to -6, since it sets the peak at -9.
    tickAfter (0.0);
    meters().reductionDb = -6.0f;        // the bar returns to it in two steps of 0.1 s; the peak holds
    meters().bandReductionDb = -6.0f;
    meters().sibilantActive = true;
    // Two ticks, not one of 200 ms, because a step counts as at most 0.1 s, or 2 dB: -9 goes to -7
    // and then stops at -6. The 0.2 s in all stay well within the peak's hold.
    tickAfter (100.0);
    tickAfter (100.0);
    ASSERT_FLOAT_EQ (panel->getGainFollower(), -6.0f);
    ASSERT_FLOAT_EQ (panel->getGainPeak(), -9.0f);
    const auto image = test::renderComponent (*panel);

    // The bar hangs from 162 down to 162 + 190 x 0.5 - 1 = 256.
    const auto bar = test::pixelAt (image, 58, 200);
    EXPECT_EQ (bar.getAlpha(), 255);
    EXPECT_GT (bar.getRed(), bar.getBlue());
    EXPECT_LT (test::pixelAt (image, 58, 280).getRed(), 60);   // the empty well below it

    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 58, 304), palette::sibilanceBright, 12));
    // The range marker shows on both sides of the bar, so it is looked up at x = 77 and at x = 48.
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 77, 208), palette::accent, 12));
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 48, 208), palette::accent, 12));

    // The lamp's dot, lit.
    const auto m = textWidth (cachedFont (9.0f, 600, 0.12f), "ESS") + 12.0f;
    const auto dotX = (int) std::floor (250.0f - 73.5f + 28.5f - m / 2.0f + 1.0f + 3.0f);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, dotX, 22), palette::sibilance, 12));

    // The glow below the number at -6 dB: full strength; none at 0 dB.
    const auto cx = (250 - 32) / 2 + 15;
    const auto glow = test::pixelAt (image, cx, 100);
    EXPECT_GT (glow.getAlpha(), 10);
    EXPECT_TRUE (test::coloursClose (glow.withAlpha ((juce::uint8) 255), palette::sibilance, 30));

    meters().bandReductionDb = 0.0f;
    meters().sibilantActive = false;
    // Each tick gives back 2 dB, so the band follower needs three of them from -6 to 0, and the
    // lamp's 0.12 s tail ends with the second. A single long tick would count as only 0.1 s and
    // leave the glow on.
    tickAfter (100.0);
    tickAfter (100.0);
    tickAfter (100.0);
    tickAfter (100.0);
    const auto later = test::renderComponent (*panel);
    EXPECT_EQ (test::pixelAt (later, cx, 100).getAlpha(), 0);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (later, dotX, 22), palette::textDisabled, 12));
}

TEST_F (ReductionFixture, TickAllocatesNothingOnceWarm)
{
    // The first ticks may allocate while caches and buffers are set up, so they run before the
    // counting starts.
    tickAfter (0.0);
    tickAfter (33.0);

    int64_t allocations = 0;

    for (int i = 0; i < 60; ++i)
    {
        // The inputs change with different periods, so the ticks meet many combinations of moving
        // meters, lamp, events and range instead of an idle panel.
        feeder.append (i % 4 == 0 ? fill::sibilant (-5.0f) : fill::voiced (-12.0f, -40.0f, -0.5f), 7);
        meters().reductionDb = -(float) (i % 9);
        meters().bandReductionDb = -(float) (i % 7);
        meters().sibilantActive = i % 5 == 0;
        processor.sibilanceMeter.eventCount = i / 3;
        rawRange() = 4.0f + (float) (i % 3) * 0.05f;

        // Created after the feeding and read right after the tick, so that the allocations of the
        // test's own setup are left out.
        test::AllocationCounter counter;
        tickAfter (33.0);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0);
}
} // namespace keldaro

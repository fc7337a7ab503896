#include "ui/displays/RibbonPanel.h"

#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/ui/displays/MeterHistoryFill.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace keldaro
{
namespace
{
namespace fill = test::historyfill;

struct RibbonFixture : ::testing::Test
{
    std::unique_ptr<MeterHistory> history = std::make_unique<MeterHistory>();
    fill::Feeder feeder { *history };
    RibbonPanel panel { *history };

    RibbonFixture()
    {
        panel.setBounds (0, 0, 1600, 142);   // one pixel per frame
        panel.setVisible (true);
    }
};

// Pixels that carry some of the given colour (any alpha above minAlpha), in a rectangle.
int countPixelsLike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int minAlpha)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = test::pixelAt (image, x, y);

            if (pixel.getAlpha() > minAlpha && test::coloursClose (pixel.withAlpha ((juce::uint8) 255), colour, 24))
                ++count;
        }

    return count;
}
} // namespace

TEST_F (RibbonFixture, EventsAreRunsOfActiveFramesWithShortGapsAndAtLeastTwoFrames)
{
    struct Case
    {
        const char* pattern;   // oldest first: S active, . inactive
        int count;             // how many of the newest frames are read
        std::vector<std::pair<int, int>> events;   // first and last age of each event, oldest first
    };

    const std::vector<Case> cases {
        { "S.......", 8, {} },                               // one frame: no event
        { ".SS......SS.", 12, { { 10, 1 } } },                // a gap of 6 keeps one event
        { ".SS.......SS.", 13, { { 11, 10 }, { 2, 1 } } },    // a gap of 7 ends it
        { "....SS", 6, { { 1, 0 } } },                        // open at the newest frame: kept
        { "SS....", 6, { { 5, 4 } } },                        // still open after a short gap: kept
        { "S.S", 3, { { 2, 0 } } },                           // two active frames apart are two frames long
        { "SS.SS", 2, { { 1, 0 } } },                         // only the newest count frames are read
        { "......", 6, {} },
    };

    for (const auto& c : cases)
    {
        MeterHistory h;
        fill::Feeder f (h);
        f.appendPattern (c.pattern, fill::sibilant (-3.0f), fill::voiced());

        std::vector<RibbonPanel::Event> events;
        RibbonPanel::findEvents (h, c.count, events);

        ASSERT_EQ (events.size(), c.events.size()) << c.pattern;

        for (std::size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ (events[i].first, c.events[i].first) << c.pattern;
            EXPECT_EQ (events[i].last, c.events[i].second) << c.pattern;
        }
    }
}

TEST_F (RibbonFixture, AnEventKeepsTheDeepestCutOfItsActiveFramesOnly)
{
    auto loudGap = fill::voiced();
    loudGap.reductionDb = -20.0f;   // an engine release tail outside the sibilant itself

    feeder.append (fill::sibilant (-3.0f));
    feeder.append (loudGap, 3);
    feeder.append (fill::sibilant (-5.5f));
    feeder.append (fill::sibilant (-1.0f));

    std::vector<RibbonPanel::Event> events;
    RibbonPanel::findEvents (*history, 1600, events);

    ASSERT_EQ (events.size(), 1u);
    EXPECT_FLOAT_EQ (events[0].deepestCut, -5.5f);
}

TEST (RibbonPanel, ASibilantThatLostTwoDecibelsIsTamedAndTaggedWithItsCut)
{
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

    struct Case
    {
        float cut;
        bool tamed;
        juce::String text;
    };

    const std::vector<Case> cases {
        { -2.0f, true, "s   " + minus + "2.0 dB" },
        { -1.9f, false, "s  left alone" },
        { -12.34f, true, "s   " + minus + "12.3 dB" },
        { 0.0f, false, "s  left alone" },
    };

    for (const auto& c : cases)
    {
        const RibbonPanel::Event event { 10, 5, c.cut };
        EXPECT_EQ (RibbonPanel::isTamed (event), c.tamed) << c.cut;
        EXPECT_EQ (RibbonPanel::tagText (event), c.text) << c.cut;
    }
}

TEST (RibbonPanel, TagsAreSkippedAtTheLeftEdgeDroppedNearTheLastOneAndKeptInside)
{
    struct Case
    {
        const char* what;
        float width;
        int first, last;
        float tagWidth, lastTagRight;
        int centre;
        float left;
        bool eventShown, tagShown;
    };

    // At 1600 px one frame is one pixel: the middle of ages f and l lies at 1600 - ((f + l) / 2 + 0.5).
    const std::vector<Case> cases {
        { "middle left of 6", 1600.0f, 1597, 1596, 40.0f, -1000.0f, 3, 3.0f, false, false },
        { "middle at 6, clamped right of 3", 1600.0f, 1594, 1593, 40.0f, -1000.0f, 6, 3.0f, true, true },
        { "free", 1600.0f, 801, 799, 40.0f, -1000.0f, 800, 780.0f, true, true },
        { "at the newest edge", 1600.0f, 1, 0, 40.0f, -1000.0f, 1599, 1557.0f, true, true },
        { "3 px after the last tag", 1600.0f, 1477, 1476, 40.0f, 100.0f, 123, 103.0f, true, false },
        { "4 px after the last tag", 1600.0f, 1476, 1475, 40.0f, 100.0f, 124, 104.0f, true, true },
        { "panel narrower than the tag", 30.0f, 1, 0, 40.0f, -1000.0f, 30, 3.0f, true, true },
    };

    for (const auto& c : cases)
    {
        const RibbonPanel::Event event { c.first, c.last, -4.0f };
        const auto placement = RibbonPanel::placeTag (event, c.width, c.width / 1600.0f, c.tagWidth, c.lastTagRight);
        EXPECT_EQ (placement.centre, c.centre) << c.what;
        EXPECT_FLOAT_EQ (placement.left, c.left) << c.what;
        EXPECT_EQ (placement.eventShown, c.eventShown) << c.what;
        EXPECT_EQ (placement.tagShown, c.tagShown) << c.what;
    }
}

TEST (RibbonPanel, BarHeightsGrowWithTheSquareRootOfTheGainAndFillTheHalfFromAboutMinusSixDecibels)
{
    constexpr float half = 40.0f;

    struct Case
    {
        float db;
        float height;
    };

    const std::vector<Case> cases {
        { -120.0f, 0.0f },
        { -100.0f, 0.0f },
        { -99.0f, half * std::sqrt (2.0f * std::pow (10.0f, -99.0f / 20.0f)) },
        { -20.0f, half * std::sqrt (0.2f) },
        { -6.0206f, half },
        { 0.0f, half },
        { 6.0f, half },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (RibbonPanel::barHeight (c.db, half), c.height, 0.01f) << c.db;
}

TEST_F (RibbonFixture, GeometryFollowsThePanelHeight)
{
    const auto geo = RibbonPanel::geometry (1600.0f, 142.0f);
    EXPECT_FLOAT_EQ (geo.bottom, 124.0f);
    EXPECT_FLOAT_EQ (geo.mid, 80.0f);
    EXPECT_FLOAT_EQ (geo.half, 42.0f);
    EXPECT_FLOAT_EQ (geo.pxPerFrame, 1.0f);

    // A very short panel keeps bars 8 px high.
    EXPECT_FLOAT_EQ (RibbonPanel::geometry (100.0f, 40.0f).half, 8.0f);
}

TEST_F (RibbonFixture, BarsAreOnePerFourFramesFromTheNewestSixteenHundred)
{
    // Voice everywhere; one active frame with a band that left louder than it came (the bright
    // bar never outgrows the pale one).
    feeder.append (fill::voiced (0.0f), 999);
    feeder.append (fill::sibilant (-3.0f, -6.0206f, 0.0f));
    feeder.append (fill::voiced (0.0f), 600);

    const auto geo = RibbonPanel::geometry (1600.0f, 142.0f);
    juce::RectangleList<float> voice, in, out;
    RibbonPanel::buildBars (*history, geo, voice, in, out);

    ASSERT_EQ (voice.getNumRectangles(), 400);
    EXPECT_EQ (voice.getRectangle (0), juce::Rectangle<float> (0.0f, 38.0f, 2.64f, 84.0f));
    EXPECT_FLOAT_EQ (voice.getRectangle (399).getX(), 1596.0f);

    // The active frame is frame 999: group 249, at x = 996.
    ASSERT_EQ (in.getNumRectangles(), 1);
    ASSERT_EQ (out.getNumRectangles(), 1);
    EXPECT_EQ (in.getRectangle (0), juce::Rectangle<float> (996.0f, 38.0f, 2.64f, 84.0f));
    EXPECT_EQ (out.getRectangle (0), in.getRectangle (0));
}

TEST_F (RibbonFixture, BarsOlderThanTheWidthAreNotReadAndAnEmptyBandGivesAThinBrightBar)
{
    // 5002 frames: the frame 1600 frames old would stand at x = -2, inside the first group's
    // bar, but it is no longer on the ribbon.
    feeder.append (fill::silent(), 3401);
    feeder.append (fill::voiced (0.0f));
    feeder.append (fill::silent(), 1599);
    feeder.append (fill::sibilant (-3.0f, -6.0206f, -120.0f));

    const auto geo = RibbonPanel::geometry (1600.0f, 142.0f);
    juce::RectangleList<float> voice, in, out;
    RibbonPanel::buildBars (*history, geo, voice, in, out);

    // Only the newest frame (the sibilant at -6 dB input) draws a voice bar.
    ASSERT_EQ (voice.getNumRectangles(), 1);
    EXPECT_FLOAT_EQ (voice.getRectangle (0).getX(), 1598.0f);

    ASSERT_EQ (out.getNumRectangles(), 1);
    EXPECT_FLOAT_EQ (out.getRectangle (0).getHeight(), 1.0f);
}

TEST_F (RibbonFixture, EveryGroupIsARectangleOfItsOwnEvenWhereNarrowBarsOverlap)
{
    feeder.append (fill::voiced (0.0f), 1600);

    // At 300 px a group is 0.75 px apart but its bar 1 px wide.
    const auto geo = RibbonPanel::geometry (300.0f, 142.0f);
    juce::RectangleList<float> voice, in, out;
    RibbonPanel::buildBars (*history, geo, voice, in, out);

    EXPECT_EQ (voice.getNumRectangles(), 400);
    EXPECT_FLOAT_EQ (voice.getRectangle (10).getWidth(), 1.0f);
}

TEST_F (RibbonFixture, APanelWithoutWidthBuildsNoBarsAndPaintsSafely)
{
    feeder.appendPattern (std::string (400, '.') + "SSSS......SS", fill::sibilant (-6.0f), fill::voiced (-6.0f));

    juce::RectangleList<float> voice, in, out;
    RibbonPanel::buildBars (*history, RibbonPanel::geometry (0.0f, 142.0f), voice, in, out);
    EXPECT_TRUE (voice.isEmpty());
    EXPECT_TRUE (in.isEmpty());
    EXPECT_TRUE (out.isEmpty());

    for (const auto height : { 142, 0 })
    {
        panel.setSize (0, height);
        panel.tick();
        EXPECT_FALSE (panel.isShowingIdle());

        juce::Image image (juce::Image::ARGB, 4, 142, true);
        juce::Graphics g (image);
        panel.paint (g);
    }
}

TEST_F (RibbonFixture, RepaintsWhenFramesArriveAndDrawsALongSilenceOnce)
{
    test::RepaintProbe probe (panel);

    struct Step
    {
        const char* what;
        int voicedFrames, silentFrames;
        int repaints;
        bool idle;
    };

    // A new history counts as quiet: the first tick draws the silent picture.
    const std::vector<Step> steps {
        { "first tick", 0, 0, 1, true },
        { "nothing new", 0, 0, 0, true },
        { "voice arrives", 100, 0, 1, false },
        { "more voice", 3, 0, 1, false },
        { "nothing new again", 0, 0, 0, false },
        { "a silence of 1604 frames still scrolls", 0, 1604, 1, false },
        { "the 1605th quiet frame: silent picture", 0, 1, 1, true },
        { "more silence draws nothing", 0, 50, 0, true },
        { "the voice returns", 1, 0, 1, false },
    };

    for (const auto& step : steps)
    {
        feeder.append (fill::voiced(), step.voicedFrames);
        feeder.append (fill::silent(), step.silentFrames);
        probe.clear();
        panel.tick();
        EXPECT_EQ (probe.wholeRepaints(), step.repaints) << step.what;
        EXPECT_EQ (panel.isShowingIdle(), step.idle) << step.what;
    }
}

TEST_F (RibbonFixture, AnEmptyHistoryShowsTheIdleMessageAndNoBars)
{
    panel.tick();
    const auto image = test::renderComponent (panel);

    EXPECT_GT (countPixelsLike (image, { 0, 30, 1600, 94 }, palette::textSecondary, 100), 20);
    EXPECT_EQ (countPixelsLike (image, { 0, 30, 1500, 94 }, palette::sibilance, 40), 0);
}

TEST_F (RibbonFixture, VoiceBarsStandAtTheirGroupsWithGapsBetween)
{
    feeder.append (fill::voiced (0.0f), 1600);
    panel.tick();
    const auto image = test::renderComponent (panel);

    // Group 101 covers x = 404 to 406.64; 407 is the gap before the next one.
    const auto bar = test::pixelAt (image, 405, 60);
    EXPECT_GT (bar.getAlpha(), 60);
    EXPECT_GT (bar.getBlue(), bar.getRed());
    EXPECT_EQ (test::pixelAt (image, 407, 60).getAlpha(), 0);

    // Above the tallest bar there is nothing but the tag row.
    EXPECT_EQ (test::pixelAt (image, 405, 36).getAlpha(), 0);
}

TEST_F (RibbonFixture, ATamedSibilantGlowsAndCarriesATagAndOneLeftAloneDoesNot)
{
    for (const auto cut : { -6.0f, -1.0f })
    {
        MeterHistory h;
        fill::Feeder f (h);
        RibbonPanel ribbon (h);
        ribbon.setBounds (0, 0, 1600, 142);

        // Ages 800 to 795 are the sibilant; its band is too quiet for bars, so only the glow
        // and the tag light the column. Its middle stands at x = 802.
        auto quietBand = fill::sibilant (cut, -120.0f, -120.0f);
        quietBand.inputDb = -60.0f;
        f.append (fill::voiced (-60.0f), 799);
        f.append (quietBand, 6);
        f.append (fill::voiced (-60.0f), 795);
        ribbon.tick();
        const auto image = test::renderComponent (ribbon);

        const auto glow = test::pixelAt (image, 804, 70);   // clear of the grid line at 800
        const auto tamed = cut <= -2.0f;

        if (tamed)
        {
            EXPECT_GT (glow.getAlpha(), 20);
            EXPECT_LT (glow.getAlpha(), 60);
            EXPECT_TRUE (test::coloursClose (glow.withAlpha ((juce::uint8) 255), palette::sibilance, 30));
        }
        else
        {
            EXPECT_EQ (glow.getAlpha(), 0);
        }

        // The tag is centred on the event: its pill fill shows just inside the left end.
        const RibbonPanel::Event event { 800, 795, cut };
        const auto font = cachedFont (10.0f, tamed ? 600 : 400, 0.0f);
        const auto tagWidth = textWidth (font, RibbonPanel::tagText (event)) + (tamed ? 18.0f : 16.0f);
        const auto left = juce::roundToInt (802.0f - tagWidth / 2.0f);
        const auto pill = test::pixelAt (image, left + 5, 16);
        EXPECT_GT (pill.getAlpha(), 25) << cut;
        EXPECT_TRUE (test::coloursClose (pill.withAlpha ((juce::uint8) 255), tamed ? palette::sibilance : palette::tagFill, 30))
            << cut;
    }
}

TEST_F (RibbonFixture, ASingleFrameSibilantDrawsItsBarsButNoTagOrGlow)
{
    // Frame 1000 of 1600 (group 250, x = 1000): the band came in at -6 dB and left at -12 dB.
    auto sibilant = fill::sibilant (-8.0f, -6.0206f, -12.0f);
    sibilant.inputDb = -60.0f;   // a voice bar of its own would hide the band's
    feeder.append (fill::voiced (-60.0f), 1000);
    feeder.append (sibilant);
    feeder.append (fill::voiced (-60.0f), 599);
    panel.tick();
    const auto image = test::renderComponent (panel);

    // The pale bar reaches 42 px above the midline, the bright one about 30.
    const auto pale = test::pixelAt (image, 1001, 44);
    EXPECT_NEAR (pale.getAlpha(), 77, 12);
    EXPECT_TRUE (test::coloursClose (pale.withAlpha ((juce::uint8) 255), palette::sibilance, 20));
    EXPECT_GT (test::pixelAt (image, 1001, 70).getAlpha(), pale.getAlpha());

    EXPECT_EQ (test::pixelAt (image, 1001, 16).getAlpha(), 0);
    EXPECT_EQ (test::pixelAt (image, 990, 70).getAlpha(), 0);
}

TEST_F (RibbonFixture, TickAllocatesNothingOnceWarm)
{
    panel.tick();
    feeder.append (fill::voiced(), 10);
    panel.tick();

    int64_t allocations = 0;

    for (int i = 0; i < 50; ++i)
    {
        feeder.append (i % 3 == 0 ? fill::sibilant (-4.0f) : fill::voiced(), 7);
        test::AllocationCounter counter;
        panel.tick();
        panel.tick();
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0);
}
} // namespace keldaro

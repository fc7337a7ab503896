/*
 * Checks a scrolling level display, both through its static geometry functions and through a whole
 * panel fed with frames. Frames pass from a Feeder into a MeterHistory; tick() then picks up new
 * frames and the current threshold and asks for a repaint when the picture has to change. Four
 * frames make one point of the curve, and 30 px of the width lie left of the plot. DetectorFixture
 * ties processor, history, feeder and panel together, and its tests call tick() after a change and
 * before looking at the image.
 */
#include "ui/displays/DetectorPanel.h"

#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/ui/displays/MeterHistoryFill.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace keldaro
{
namespace
{
namespace fill = test::historyfill;

MeterFrame detectorFrame (float inputDb, float detectorDb)
{
    auto frame = fill::voiced (inputDb);
    // Input level and detector level are set apart, because the input decides whether a frame is
    // quiet and the detector gives the height of the curve.
    frame.detectorDb = detectorDb;
    return frame;
}

struct DetectorFixture : ::testing::Test
{
    // The order of these members matters: feeder and panel are both built on the history, so it
    // has to come before them and be destroyed after them.
    KeldaroAudioProcessor processor { false };
    std::unique_ptr<MeterHistory> history = std::make_unique<MeterHistory>();
    fill::Feeder feeder { *history };
    DetectorPanel panel { processor, *history };

    DetectorFixture()
    {
        // 1630 less the 30 px beside the plot leaves 1600 px for 1600 frames.
        panel.setBounds (0, 0, 1630, 84);   // a plot of one pixel per frame
        panel.setVisible (true);
    }

    void setThreshold (float db)
    {
        auto* parameter = processor.apvts.getParameter (ParamIDs::threshold);
        // The host-facing setter takes values from 0 to 1, so the decibels are converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (db));
    }
};
} // namespace

// The scale puts 60 dB on 70 px starting at 8, so -30 dB gives 8 + 30 / 60 * 70 = 43. Levels
// beyond either end are held there: 5 dB draws at 8 and -90 dB at 78.
TEST (DetectorPanel, LevelsMapOntoTheZeroToMinusSixtyScale)
{
    struct Case
    {
        float db, y;
    };

    // 84 px high: 0 dB at 8, -60 dB at 78.
    const std::vector<Case> cases { { 5.0f, 8.0f }, { 0.0f, 8.0f }, { -30.0f, 43.0f }, { -60.0f, 78.0f }, { -90.0f, 78.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DetectorPanel::levelToY (c.db, 84.0f), c.y) << c.db;

    // A threshold of -30 dB is drawn halfway down the plot, on the pixel centre.
    EXPECT_FLOAT_EQ (DetectorPanel::thresholdY (-30.0f, 84.0f), 43.5f);
    // 8 + 12 / 60 * 70 = 22, and the half pixel puts a line one pixel thick squarely on its row.
    EXPECT_FLOAT_EQ (DetectorPanel::thresholdY (-12.0f, 84.0f), 22.5f);
}

TEST (DetectorPanel, AQuietFrameSitsOnTheFloorWhateverItsDetectorSays)
{
    struct Case
    {
        float inputDb, detectorDb, level;
    };

    // The limit of -72 dB belongs to the quiet side, and a quiet input overrides even a detector
    // at 0 dB. A level that is not quiet passes through unlimited, as the -80 in the last row
    // shows.
    const std::vector<Case> cases {
        { -72.0f, -5.0f, -60.0f },    // at -72 dB: quiet
        { -90.0f, 0.0f, -60.0f },
        { -71.9f, -5.0f, -5.0f },
        { -12.0f, -80.0f, -80.0f },   // the group starts at the floor, so this still draws -60
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DetectorPanel::frameLevel (detectorFrame (c.inputDb, c.detectorDb)), c.level) << c.inputDb;
}

TEST_F (DetectorFixture, TheCurveHasOnePointPerFourFramesAtEachGroupsLoudestLevel)
{
    // The frames add up to exactly 1600: 400 + 4 + 4 + 1 + 3 = 412, and the last call adds the
    // rest. With nothing scrolled out, a group's number times 4 is its x.
    feeder.append (detectorFrame (-12.0f, -40.0f), 400);                 // groups 0 to 99
    for (auto d : { -30.0f, -10.0f, -50.0f, -20.0f })                    // group 100: its maximum
        feeder.append (detectorFrame (-12.0f, d));
    feeder.append (detectorFrame (-72.0f, 0.0f), 4);                     // group 101: quiet input
    feeder.append (detectorFrame (-71.9f, -5.0f));                       // group 102
    feeder.append (detectorFrame (-12.0f, -80.0f), 3);
    feeder.append (detectorFrame (-12.0f, -40.0f), 1600 - 412);

    std::vector<juce::Point<float>> points;
    DetectorPanel::curvePoints (*history, 1630.0f, 84.0f, points);

    ASSERT_EQ (points.size(), 400u);
    EXPECT_EQ (points[0], juce::Point<float> (0.0f, DetectorPanel::levelToY (-40.0f, 84.0f)));
    // Group 100 holds -30, -10, -50 and -20, so its loudest frame, -10, sets the point, wherever
    // it comes in the group.
    EXPECT_EQ (points[100], juce::Point<float> (400.0f, DetectorPanel::levelToY (-10.0f, 84.0f)));
    EXPECT_FLOAT_EQ (points[101].y, 77.0f);   // the floor, one pixel above the plot's bottom
    // One loud frame followed by three at -80 still draws at -5.
    EXPECT_FLOAT_EQ (points[102].y, DetectorPanel::levelToY (-5.0f, 84.0f));
    EXPECT_FLOAT_EQ (points[399].x, 1596.0f);
}

TEST_F (DetectorFixture, TheCurveScrollsWithTheTotalAndSkipsFramesOlderThanTheWidth)
{
    // 1602 frames: the plot scrolls by two frames, so group 0 starts left of the plot.
    feeder.append (detectorFrame (-12.0f, -20.0f), 1602);
    std::vector<juce::Point<float>> points;
    DetectorPanel::curvePoints (*history, 1630.0f, 84.0f, points);
    // 1602 frames fill 400 groups and half of another, hence 401 points. Group 0 stays because its
    // last two frames are still in view, and all points shift left by 2: the last is at 400 * 4 -
    // 2 = 1598.
    ASSERT_EQ (points.size(), 401u);
    EXPECT_FLOAT_EQ (points.front().x, -2.0f);
    EXPECT_FLOAT_EQ (points.back().x, 1598.0f);

    // A full history of 2048 frames: only the newest 1600 are read.
    feeder.append (detectorFrame (-12.0f, 0.0f), 3398);
    DetectorPanel::curvePoints (*history, 1630.0f, 84.0f, points);
    ASSERT_EQ (points.size(), 400u);
    EXPECT_FLOAT_EQ (points.front().x, 0.0f);
}

TEST_F (DetectorFixture, FewerThanTwoFramesOrAPlotWithoutWidthGiveNoCurve)
{
    struct Case
    {
        int frames;
        float width;
        std::size_t points;
    };

    // Two frames already give a point, as a group need not be full. At a width of 30 nothing is
    // left for the plot; at 31 it is one pixel wide and still gets 800 / 4 = 200 points, because
    // the count follows the frames and not the pixels.
    const std::vector<Case> cases {
        { 0, 1630.0f, 0 }, { 1, 1630.0f, 0 }, { 2, 1630.0f, 1 },
        { 800, 30.0f, 0 }, { 800, 20.0f, 0 }, { 800, 0.0f, 0 }, { 800, 31.0f, 200 },
    };

    for (const auto& c : cases)
    {
        MeterHistory h;
        fill::Feeder f (h);
        f.append (detectorFrame (-12.0f, -20.0f), c.frames);
        std::vector<juce::Point<float>> points;
        DetectorPanel::curvePoints (h, c.width, 84.0f, points);
        EXPECT_EQ (points.size(), c.points) << c.frames << " frames, " << c.width << " px";
    }

    // Narrow panels paint without a curve and without trouble.
    feeder.append (detectorFrame (-12.0f, -20.0f), 800);

    // paint() is called directly on an image of fixed size, so the drawing code runs even when the
    // panel has no width.
    for (const auto width : { 30, 12, 0 })
    {
        panel.setSize (width, 84);
        panel.tick();
        juce::Image image (juce::Image::ARGB, 40, 84, true);
        juce::Graphics g (image);
        panel.paint (g);
    }
}

TEST (DetectorPanel, ScaleLabelsNearTheThresholdGiveWayAndTheThresholdsOwnStaysInside)
{
    struct Case
    {
        float db, ty;
        std::optional<float> top;
    };

    // 84 px high: the labels' rows are 8.5, 31.5, 55.5 and 78.5.
    const std::vector<Case> cases {
        { 0.0f, 22.5f, 2.0f },
        { -20.0f, 22.5f, std::nullopt },   // 9 px from the line
        { -20.0f, 41.5f, std::nullopt },   // exactly 10 px
        { -20.0f, 42.5f, 25.0f },          // 11 px
        { -40.0f, 22.5f, 49.0f },
        { -60.0f, 22.5f, 71.0f },          // kept above the panel's bottom
        { 0.0f, 8.5f, std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DetectorPanel::scaleLabelTop (c.db, c.ty, 84.0f), c.top) << c.db << " at " << c.ty;

    // Unlike the scale labels, this one always has a place: its top is held between 0 and the
    // height less 13. When the panel is too low for both limits, as at 10 px, the 0 wins.
    EXPECT_FLOAT_EQ (DetectorPanel::thresholdLabelTop (8.5f, 84.0f), 2.0f);
    EXPECT_FLOAT_EQ (DetectorPanel::thresholdLabelTop (4.0f, 84.0f), 0.0f);
    EXPECT_FLOAT_EQ (DetectorPanel::thresholdLabelTop (78.5f, 84.0f), 71.0f);
    EXPECT_FLOAT_EQ (DetectorPanel::thresholdLabelTop (8.5f, 10.0f), 0.0f);

    // The tag sits above the line when there is room, below it when the line is near the top.
    EXPECT_FLOAT_EQ (DetectorPanel::tagTop (43.5f), 28.5f);
    // Above means 15 px higher: 16.5 - 15 = 1.5 still fits. At 16.0 only 1 px would remain, so the
    // tag moves to 3 px below the line, at 19.
    EXPECT_FLOAT_EQ (DetectorPanel::tagTop (16.5f), 1.5f);
    EXPECT_FLOAT_EQ (DetectorPanel::tagTop (16.0f), 19.0f);
    EXPECT_FLOAT_EQ (DetectorPanel::tagTop (8.5f), 11.5f);
}

TEST_F (DetectorFixture, RepaintsForFramesAndForEveryThresholdChangeButDrawsALongSilenceOnce)
{
    test::RepaintProbe probe (panel);

    struct Step
    {
        const char* what;
        int voicedFrames, silentFrames;
        float threshold;   // 1 leaves it alone
        int repaints;
        bool idle;
    };

    // The steps run on one panel and one history, so each depends on those before it and their
    // order must be kept. New frames and a moved threshold in the same step still make a single
    // repaint. Once idle, more silence costs nothing, but a threshold change does repaint, as its
    // line stays visible.
    const std::vector<Step> steps {
        { "first tick", 0, 0, 1.0f, 1, true },
        { "nothing new", 0, 0, 1.0f, 0, true },
        { "threshold moved while silent", 0, 0, -20.0f, 1, true },
        { "voice", 10, 0, 1.0f, 1, false },
        { "voice and a threshold change", 10, 0, -18.0f, 1, false },
        { "nothing new", 0, 0, 1.0f, 0, false },
        { "long silence, drawn once", 0, 1605, 1.0f, 1, true },
        { "more silence", 0, 40, 1.0f, 0, true },
        { "threshold moved during the silence", 0, 40, -25.0f, 1, true },
        { "voice returns", 1, 0, 1.0f, 1, false },
    };

    for (const auto& step : steps)
    {
        feeder.append (fill::voiced(), step.voicedFrames);
        feeder.append (fill::silent(), step.silentFrames);

        // Real thresholds are 0 dB or lower, which leaves the 1 in the table free to mean no
        // change.
        if (step.threshold <= 0.0f)
            setThreshold (step.threshold);

        // Cleared after the frames and the threshold are in place, so that only repaints asked for
        // by tick() are counted.
        probe.clear();
        panel.tick();
        EXPECT_EQ (probe.wholeRepaints(), step.repaints) << step.what;
        EXPECT_EQ (panel.isShowingIdle(), step.idle) << step.what;
    }
}

TEST_F (DetectorFixture, TheFillAboveTheThresholdIsAmberAndBelowItBlue)
{
    setThreshold (-30.0f);   // the line at y = 43.5
    feeder.append (detectorFrame (-12.0f, -6.0f), 1600);   // the curve at y = 15.2
    panel.tick();
    const auto image = test::renderComponent (panel);

    // Column 530 is 500 px into the plot, and row 30 lies between the curve and the threshold
    // line. Row 60 is below the line and row 11 above the curve, so the three samples cover both
    // fills and the empty space.
    const auto above = test::pixelAt (image, 530, 30);
    EXPECT_GT (above.getAlpha(), 200);
    EXPECT_GT (above.getRed(), above.getBlue());

    const auto below = test::pixelAt (image, 530, 60);
    EXPECT_GT (below.getAlpha(), 15);
    // The lower fill must be there but faint: its alpha has to lie between 15 and 60, against more
    // than 200 for the fill above the line.
    EXPECT_LT (below.getAlpha(), 60);
    EXPECT_GT (below.getBlue(), below.getRed());

    EXPECT_EQ (test::pixelAt (image, 530, 11).getAlpha(), 0);
}

TEST_F (DetectorFixture, ALongSilenceLeavesTheScaleTheDashedThresholdAndItsTag)
{
    setThreshold (-30.0f);
    feeder.append (fill::voiced());   // a new history counts as quiet: the voice ends that
    // One frame short of idle: after 1604 silent frames the panel still scrolls, and the single
    // frame appended further down tips it over.
    feeder.append (fill::silent(), 1604);
    panel.tick();
    const auto playing = test::renderComponent (panel);

    // Still scrolling: the curve lies on the floor, one pixel above the plot's bottom.
    EXPECT_GT (test::pixelAt (playing, 530, 77).getAlpha(), 0);

    feeder.append (fill::silent());
    panel.tick();
    ASSERT_TRUE (panel.isShowingIdle());
    const auto idle = test::renderComponent (panel);

    EXPECT_EQ (test::pixelAt (idle, 530, 77).getAlpha(), 0);

    // Dashes of 5 on and 4 off from x = 30.
    EXPECT_TRUE (test::coloursClose (test::pixelAt (idle, 32, 43).withAlpha ((juce::uint8) 255), palette::sibilance, 20));
    EXPECT_GT (test::pixelAt (idle, 32, 43).getAlpha(), 150);
    EXPECT_EQ (test::pixelAt (idle, 37, 43).getAlpha(), 0);

    // The tag's plate, above the line and right-aligned 10 px from the edge.
    const auto tw = textWidth (cachedFont (9.0f, 600, 0.0f), tr ("THRESHOLD"));
    // Sampled 3 px left of where a text of this width would begin if it ended 10 px from the edge,
    // to meet the plate and not a letter. Row 30 is just inside the tag, whose top is at 28.5 for
    // a line at 43.5.
    const auto plate = test::pixelAt (idle, juce::roundToInt (1630.0f - 10.0f - tw - 3.0f), 30);
    EXPECT_NEAR (plate.getAlpha(), 153, 20);
    EXPECT_TRUE (test::coloursClose (plate.withAlpha ((juce::uint8) 255), palette::tagFill, 20));
}

TEST_F (DetectorFixture, TickAllocatesNothingOnceWarm)
{
    // Both warm-up ticks come before the counting, one on an empty history and one with frames, so
    // storage set up on first use is not held against the later ticks.
    panel.tick();
    feeder.append (fill::voiced(), 10);
    panel.tick();

    int64_t allocations = 0;

    for (int i = 0; i < 50; ++i)
    {
        feeder.append (fill::voiced(), 7);

        // Every tenth round also moves the threshold, from -10 down to -18 in steps of 2, so that
        // path is measured too.
        if (i % 10 == 0)
            setThreshold (-10.0f - (float) i * 0.2f);

        // Created after the feeding and the threshold change, so only the two ticks are measured:
        // one with new frames and one with nothing new. The history grows from 10 to 360 frames
        // meanwhile, so a longer curve must not need new storage either.
        test::AllocationCounter counter;
        panel.tick();
        panel.tick();
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0);
}
} // namespace keldaro

// The spectrum panel's plain-number geometry: the coordinate maps, the column windows and
// levels, the smoothing, the change rule, the tag layout, the hit test and the edge texts.
#include "ui/displays/SpectrumPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace keldaro
{
namespace
{
using Zone = SpectrumPanel::Zone;
using Spectrum = SpectrumPanel::Spectrum;

// The panel's size in the window with the preset panel closed: plot 1052 x 134 from (8, 12).
const SpectrumPanel::Geometry wide (1094.0f, 166.0f);

// The level cases start from this flat floor. At -120 dB it lies so far below the raised bins that
// a peak still wins after its 9 dB loss at a window's edge.
Spectrum filled (float db)
{
    Spectrum s;
    s.fill (db);
    return s;
}

// A ratio, about 1.0595, so it reaches further in Hz upward than downward: from 2517.85 Hz it is
// about 149.7 Hz up but 141.3 Hz down.
const double semitone = std::pow (2.0, 1.0 / 12.0);
} // namespace

// Each map is checked against worked values as well as through its inverse, because a round trip
// alone would still pass if both directions shared the same error.
TEST (SpectrumPanelGeometry, FrequencyAndLevelMapsRoundTripAndClampOutsideTheirRanges)
{
    // The margins take 42 px of the width and 32 px of the height: 1094 - 42 = 1052 and 166 - 32 =
    // 134. The edges then follow from the origin: 8 + 1052 = 1060 and 12 + 134 = 146.
    EXPECT_FLOAT_EQ (wide.plotWidth, 1052.0f);
    EXPECT_FLOAT_EQ (wide.plotHeight, 134.0f);
    EXPECT_FLOAT_EQ (wide.right(), 1060.0f);
    EXPECT_FLOAT_EQ (wide.bottom(), 146.0f);

    // The axis is logarithmic over the three decades from 20 Hz to 20 kHz. For 1000 Hz, log10
    // (1000 / 20) / 3 = 0.5663, and 8 + 0.5663 * 1052 gives 603.77.
    struct FrequencyCase { float hz, x; };
    for (const auto c : { FrequencyCase { 20.0f, 8.0f }, FrequencyCase { 1000.0f, 603.772f }, FrequencyCase { 20000.0f, 1060.0f } })
    {
        EXPECT_NEAR (wide.frequencyToX (c.hz), c.x, 0.01f) << c.hz;
        EXPECT_NEAR (wide.xToFrequency (wide.frequencyToX (c.hz)), c.hz, c.hz * 1.0e-4f) << c.hz;
    }

    // Both directions clamp to the plot. The last check has a tolerance because the inverse raises
    // a power in float and need not land exactly on 20000.
    EXPECT_FLOAT_EQ (wide.frequencyToX (5.0f), 8.0f);
    EXPECT_FLOAT_EQ (wide.frequencyToX (48000.0f), 1060.0f);
    EXPECT_FLOAT_EQ (wide.xToFrequency (-100.0f), 20.0f);
    EXPECT_NEAR (wide.xToFrequency (2000.0f), 20000.0f, 0.5f);

    // The threshold sits at the spectrum level 1.2 t - 14 dB.
    struct ThresholdCase { float threshold, y; };
    // The 60 dB of the plot spread over 134 px. A threshold of -15 dB stands at level 1.2 * -15 -
    // 14 = -32 dB, so y = 12 + 134 * 32 / 60 = 83.467.
    for (const auto c : { ThresholdCase { -30.0f, 123.667f }, ThresholdCase { -15.0f, 83.467f }, ThresholdCase { 0.0f, 43.267f } })
    {
        EXPECT_NEAR (wide.thresholdToY (c.threshold), c.y, 0.01f) << c.threshold;
        EXPECT_NEAR (wide.yToThreshold (wide.thresholdToY (c.threshold)), c.threshold, 1.0e-4f) << c.threshold;
    }

    // Level 0 dB is the plot's top and -60 dB its bottom. Levels beyond either end stay on that
    // edge, although a column's level may run from -66 to 6 dB.
    EXPECT_FLOAT_EQ (wide.levelToY (0.0f), 12.0f);
    EXPECT_FLOAT_EQ (wide.levelToY (6.0f), 12.0f);
    EXPECT_FLOAT_EQ (wide.levelToY (-60.0f), 146.0f);
    EXPECT_FLOAT_EQ (wide.levelToY (-90.0f), 146.0f);
    // The inverse is not clamped: a point above the plot reads above the threshold's range.
    EXPECT_NEAR (wide.yToThreshold (12.0f), 14.0f / 1.2f, 1.0e-4f);
}

TEST (SpectrumPanelGeometry, ATinyPanelStillHasATenPixelPlotAndSeveralColumns)
{
    // The last size, 52 x 42, is exactly the margins plus 10 px; the smaller two would give a
    // negative or zero plot without the lower limit.
    for (const auto size : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (30.0f, 20.0f), juce::Point<float> (52.0f, 42.0f) })
    {
        const SpectrumPanel::Geometry tiny (size.x, size.y);
        EXPECT_FLOAT_EQ (tiny.plotWidth, 10.0f);
        EXPECT_FLOAT_EQ (tiny.plotHeight, 10.0f);
        EXPECT_EQ (tiny.columnCount(), 4);
    }

    // Columns stand 3 px apart, starting on the plot's left edge: 1052 / 3 = 350.67 gives 351
    // columns, just as 10 / 3 gives 4 on the tiny plot.
    EXPECT_EQ (wide.columnCount(), 351);
}

TEST (SpectrumPanelGeometry, ColumnWindowsSpanAtLeast130HertzAndASemitoneEachSide)
{
    // On a plot 1050 wide, columns 0, 175, 231, 245 and 350 stand at 20, 632.46, 1909.98,
    // 2517.85 and 20000 Hz: the 130 Hz reach rules below about 2.2 kHz, the semitone above.
    struct Case { int column; double lowHz, highHz; };
    const Case cases[] = {
        { 0, -110.0, 150.0 },
        { 175, 502.456, 762.456 },
        { 231, 1779.98, 2039.98 },
        { 245, 2517.85 / semitone, 2517.85 * semitone },
        { 350, 20000.0 / semitone, 20000.0 * semitone },
    };

    // Windows are measured in bins of a 2048-point transform, so the same reach in Hz covers fewer
    // bins at the higher rate: 130 Hz is about 6.0 bins at 44.1 kHz and 5.5 at 48 kHz.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        const auto binsPerHz = 2048.0 / rate;

        for (const auto& c : cases)
        {
            // Column 0 reaches 130 Hz below 20 Hz, so its low end is negative, about -5.1 bins at
            // 44.1 kHz. The window is returned unclamped; columnLevel has to cope with such ends.
            const auto window = SpectrumPanel::columnBinWindow (c.column, 1050.0f, rate);
            EXPECT_NEAR (window.low, c.lowHz * binsPerHz, 0.01) << c.column << " at " << rate;
            EXPECT_NEAR (window.high, c.highHz * binsPerHz, 0.01) << c.column << " at " << rate;
        }

        // Every column of the real plot, against the frequency its position stands for.
        for (int i = 0; i < wide.columnCount(); ++i)
        {
            const auto window = SpectrumPanel::columnBinWindow (i, wide.plotWidth, rate);
            const auto hz = (double) wide.xToFrequency (8.0f + 3.0f * (float) i);
            const auto lowHz = window.low / binsPerHz, highHz = window.high / binsPerHz;
            // The wider of the two reaches must hold on each side, so both are asserted for every
            // column. The 0.05 Hz slack absorbs float rounding in the position and the window.
            ASSERT_LE (lowHz, hz - 130.0 + 0.05) << i;
            ASSERT_LE (lowHz, hz / semitone + 0.05) << i;
            ASSERT_GE (highHz, hz + 130.0 - 0.05) << i;
            ASSERT_GE (highHz, hz * semitone - 0.05) << i;
        }
    }
}

// A column takes the loudest bin in its window after a loss that grows linearly from 0 dB at the
// centre to 9 dB at the edge, and the result is clamped to -66..6 dB.
TEST (SpectrumPanelGeometry, ColumnLevelsFromTheirWindows)
{
    auto ramp = filled (-120.0f);
    ramp[10] = -40.0f;
    ramp[11] = -20.0f;

    auto edgePeak = filled (-120.0f);
    edgePeak[100] = -10.0f;

    auto centrePeak = filled (-120.0f);
    centrePeak[105] = -10.0f;

    auto dcOnly = filled (-120.0f);
    dcOnly[0] = 0.0f;

    auto lastBin = filled (-120.0f);
    lastBin[1023] = -30.0f;

    // The narrow window 50.0..50.5 shows the lower limit on the fall-off distance. Bin 50 is 0.25
    // bins from the centre, and over one bin that costs 9 * 0.25 = 2.25 dB, giving -32.25.
    // Dividing by the real half width of 0.25 would cost the full 9 dB.
    struct Case { const char* what; Spectrum spectrum; SpectrumPanel::BinWindow window; float level; };
    const Case cases[] = {
        { "window above the last bin", filled (0.0f), { 1023.5f, 1100.0f }, -66.0f },
        { "window starting on the last bin: it is the window's edge", lastBin, { 1023.0f, 1100.0f }, -39.0f },
        { "no whole bin: halfway between bins 10 and 11", ramp, { 10.2f, 10.8f }, -30.0f },
        { "peak at the window's edge counts 9 dB less", edgePeak, { 100.0f, 110.0f }, -19.0f },
        { "peak at the window's centre counts in full", centrePeak, { 100.0f, 110.0f }, -10.0f },
        { "a narrow window still counts its edge over one bin", filled (-30.0f), { 50.0f, 50.5f }, -32.25f },
        { "bin 0 is never used", dcOnly, { 0.0f, 3.0f }, -66.0f },
        { "clamped above", filled (20.0f), { 200.0f, 220.0f }, 6.0f },
        { "clamped below", filled (-100.0f), { 200.0f, 220.0f }, -66.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SpectrumPanel::columnLevel (c.spectrum, c.window), c.level, 1.0e-4f) << c.what;
}

// None of these windows holds a usable whole bin, so no edge loss applies, and interpolating
// between bins of a flat spectrum must return exactly -42.
TEST (SpectrumPanelGeometry, ColumnLevelStaysInsideTheSpectrumForAnyWindow)
{
    // Windows no real rate gives (below bin 0, or inverted) read the nearest bins, not memory
    // outside the spectrum.
    const auto s = filled (-42.0f);

    for (const auto window : { SpectrumPanel::BinWindow { -8.0f, -4.0f }, SpectrumPanel::BinWindow { -3.0f, 0.5f },
                               SpectrumPanel::BinWindow { 30.0f, 20.0f }, SpectrumPanel::BinWindow { 1022.6f, 1022.9f } })
        EXPECT_FLOAT_EQ (SpectrumPanel::columnLevel (s, window), -42.0f) << window.low << ".." << window.high;
}

TEST (SpectrumPanelGeometry, FourSmoothingPassesSpreadAnImpulseBinomiallyAndKeepTheEnds)
{
    // Each pass reads the columns as they were before it, so an impulse spreads symmetrically
    // as 1 8 28 56 70 56 28 8 1 over 256.
    std::vector<float> columns (21, 0.0f);
    // A pass weighs each inner column 1/2 and its neighbours 1/4 each. With 256 the first pass
    // leaves 64 128 64, and after four passes the results are whole numbers. Smoothing in place
    // from left to right would skew the spread.
    columns[10] = 256.0f;
    SpectrumPanel::smoothColumns (columns.data(), (int) columns.size());

    const float expected[] = { 1, 8, 28, 56, 70, 56, 28, 8, 1 };

    for (int i = 0; i < 21; ++i)
    {
        const auto want = (i >= 6 && i <= 14) ? expected[i - 6] : 0.0f;
        EXPECT_FLOAT_EQ (columns[(size_t) i], want) << i;
    }

    // The end columns have a neighbour on one side only and keep their values, yet they still feed
    // the columns beside them: the first pass alone lifts ends[1] to 3 and lowers ends[4] to -6.
    std::vector<float> ends { 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, -24.0f };
    SpectrumPanel::smoothColumns (ends.data(), (int) ends.size());
    EXPECT_FLOAT_EQ (ends.front(), 12.0f);
    EXPECT_FLOAT_EQ (ends.back(), -24.0f);
    EXPECT_GT (ends[1], 0.0f);
    EXPECT_LT (ends[4], 0.0f);

    // With two columns both are ends, so nothing may move.
    std::vector<float> two { 3.0f, -9.0f };
    SpectrumPanel::smoothColumns (two.data(), 2);
    EXPECT_EQ (two, (std::vector<float> { 3.0f, -9.0f }));
}

// A change counts when a column moves by more than 0.2 dB and its old or new level is above -60
// dB, the bottom of the plot. The move from -70 to -61 dB is large but stays below the plot.
TEST (SpectrumPanelGeometry, ColumnsChangeOnlyByMoreThanAFifthOfADecibelAboveMinus60)
{
    struct Case { float shown, next; bool changes; };
    const Case cases[] = {
        { -50.0f, -49.79f, true },
        { -50.0f, -49.81f, false },
        { -50.0f, -50.21f, true },
        { -70.0f, -61.0f, false },   // entirely below -60
        { -61.0f, -59.7f, true },    // rises above -60
        { -59.9f, -66.0f, true },    // falls from above -60
    };

    for (const auto& c : cases)
    {
        // Three columns: the one that moves and two that move by less, which follow it only
        // when the whole set changes.
        std::vector<float> shown { c.shown, -30.0f, -30.0f };
        const std::vector<float> next { c.next, -30.1f, -29.9f };
        EXPECT_EQ (SpectrumPanel::takeIfChanged (next, shown), c.changes) << c.shown << " -> " << c.next;
        // A refused set must leave the shown values untouched. Later sets are then compared with
        // what was last accepted, so a slow drift of small steps adds up until it passes 0.2 dB.
        EXPECT_EQ (shown, c.changes ? next : (std::vector<float> { c.shown, -30.0f, -30.0f })) << c.shown << " -> " << c.next;
    }
}

TEST (SpectrumPanelGeometry, LayoutPlacesTagsHandlesAndTheThresholdTag)
{
    // Frequency 3000 Hz at x 771, band top 11000 Hz at x 969, threshold -12 dB at y 75.5.
    const auto at = SpectrumPanel::computeLayout (wide, 3000.0f, 11000.0f, -12.0f);
    // Tags are centred on the rounded edge position: 771 - 62 / 2 = 740 and 969 - 50 / 2 = 944.
    // The threshold tag starts 9 px right of the band-top edge, at 978, and is centred on y 75.5.
    EXPECT_EQ (at.frequencyTag, juce::Rectangle<float> (740.0f, 17.0f, 62.0f, 19.0f));
    EXPECT_EQ (at.bandTopTag, juce::Rectangle<float> (944.0f, 17.0f, 50.0f, 19.0f));
    EXPECT_EQ (at.frequencyHandle, juce::Rectangle<float> (766.0f, 124.0f, 10.0f, 18.0f));
    EXPECT_EQ (at.bandTopHandle, juce::Rectangle<float> (964.0f, 124.0f, 10.0f, 18.0f));
    EXPECT_FALSE (at.thresholdTagOnLeft);
    EXPECT_EQ (at.thresholdTag, juce::Rectangle<float> (978.0f, 66.5f, 54.0f, 18.0f));
}

TEST (SpectrumPanelGeometry, LayoutKeepsTagsInsideAndApart)
{
    // In the second case the band-top tag may end no further than 1092, so it moves to 1042 and
    // the frequency tag to 1042 - 65 = 977. The threshold tag would end at 1060 + 9 + 54 = 1123,
    // beyond the 1094 px panel, so it goes to 1016 - 9 - 54 = 953.
    struct Case { const char* what; float frequency, bandTop, frequencyTagX, bandTopTagX; bool onLeft; float thresholdTagX; };
    const Case cases[] = {
        // x 954 and 982: the band-top tag is pushed 65 right of the frequency tag's x.
        { "close edges push the band-top tag right", 10000.0f, 12000.0f, 923.0f, 988.0f, false, 991.0f },
        // x 1016 and 1060: pushed past the side, both come back left; the threshold tag goes left.
        { "pushed past the side, both move left", 15000.0f, 20000.0f, 977.0f, 1042.0f, true, 953.0f },
        // x 8: the frequency tag is raised to the left side.
        { "a tag left of the plot is raised to 8", 20.0f, 20000.0f, 8.0f, 1035.0f, true, -55.0f },
    };

    for (const auto& c : cases)
    {
        const auto at = SpectrumPanel::computeLayout (wide, c.frequency, c.bandTop, -12.0f);
        EXPECT_FLOAT_EQ (at.frequencyTag.getX(), c.frequencyTagX) << c.what;
        EXPECT_FLOAT_EQ (at.bandTopTag.getX(), c.bandTopTagX) << c.what;
        EXPECT_EQ (at.thresholdTagOnLeft, c.onLeft) << c.what;
        EXPECT_FLOAT_EQ (at.thresholdTag.getX(), c.thresholdTagX) << c.what;
        EXPECT_LE (at.bandTopTag.getRight(), wide.width - 2.0f) << c.what;
    }
}

TEST (SpectrumPanelGeometry, HitTestPrioritiesAndReach)
{
    const auto xf = wide.frequencyToX (3000.0f);   // 771.08
    const auto xb = wide.frequencyToX (11000.0f);  // 968.95
    const auto ty = wide.thresholdToY (-12.0f);    // 75.43
    const auto defaults = SpectrumPanel::computeLayout (wide, 3000.0f, 11000.0f, -12.0f);

    // Points sit just inside and just outside each reach. Rectangles exclude their right and
    // bottom sides, so the handle 766..776 grown by 4 holds 779.9 but not 780. Both handle points
    // lie more than 6 px from their edge lines, so the handle alone decides them.
    struct Case { const char* what; juce::Point<float> p; Zone zone; };
    const Case cases[] = {
        { "threshold tag", { 1000.0f, 75.5f }, Zone::threshold },
        { "threshold tag grown by 3", { 975.0f, 64.0f }, Zone::threshold },
        { "frequency tag", { 745.0f, 20.0f }, Zone::frequencyEdge },
        { "band-top tag", { 990.0f, 34.0f }, Zone::bandTopEdge },
        { "frequency handle grown by 4", { 779.9f, 130.0f }, Zone::frequencyEdge },
        { "right of the grown handle: the band", { 780.0f, 130.0f }, Zone::band },
        { "band-top handle grown by 4", { 960.0f, 145.9f }, Zone::bandTopEdge },
        { "frequency edge, 6 px right", { xf + 6.0f, 100.0f }, Zone::frequencyEdge },
        { "frequency edge, 6 px left", { xf - 6.0f, 100.0f }, Zone::frequencyEdge },
        { "past the frequency edge's reach inside", { xf + 6.5f, 100.0f }, Zone::band },
        { "past the frequency edge's reach outside", { xf - 6.5f, 100.0f }, Zone::none },
        { "band-top edge, 6 px left", { xb - 6.0f, 100.0f }, Zone::bandTopEdge },
        { "past the band-top edge's reach outside", { xb + 6.5f, 100.0f }, Zone::none },
        { "threshold line, 6 px below", { 850.0f, ty + 6.0f }, Zone::threshold },
        { "threshold line, 6 px above", { 850.0f, ty - 6.0f }, Zone::threshold },
        { "beyond the threshold line's reach", { 850.0f, ty - 6.5f }, Zone::band },
        { "above the plot's top margin", { 850.0f, 7.9f }, Zone::none },
        { "the plot's top margin", { 850.0f, 8.0f }, Zone::band },
        { "the plot's bottom margin", { 850.0f, 149.9f }, Zone::band },
        { "below the plot's bottom margin", { 850.0f, 150.0f }, Zone::none },
        { "left of the band", { 300.0f, 100.0f }, Zone::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrumPanel::hitTestZone (wide, defaults, c.p, 3000.0f, 11000.0f, -12.0f), c.zone) << c.what;

    // A threshold tag raised up to the band-top tag wins over it.
    const auto high = SpectrumPanel::computeLayout (wide, 3000.0f, 11000.0f, 0.0f);
    EXPECT_EQ (SpectrumPanel::hitTestZone (wide, high, { 980.0f, 34.0f }, 3000.0f, 11000.0f, 0.0f), Zone::threshold);

    // Tags pushed together: where the grown tags overlap, the frequency tag wins.
    const auto close = SpectrumPanel::computeLayout (wide, 10000.0f, 12000.0f, -12.0f);
    ASSERT_FLOAT_EQ (close.bandTopTag.getX(), close.frequencyTag.getX() + 65.0f);
    // The tags are 3 px apart. This point, 1.5 px from both, lies in both grown tags; 1 px further
    // right the frequency tag no longer reaches.
    const auto between = close.frequencyTag.getRight() + 1.5f;
    EXPECT_EQ (SpectrumPanel::hitTestZone (wide, close, { between, 20.0f }, 10000.0f, 12000.0f, -12.0f), Zone::frequencyEdge);
    EXPECT_EQ (SpectrumPanel::hitTestZone (wide, close, { between + 1.0f, 20.0f }, 10000.0f, 12000.0f, -12.0f), Zone::bandTopEdge);

    // Edges within 6 px of each other: the frequency edge comes first.
    const auto narrow = SpectrumPanel::computeLayout (wide, 5000.0f, 5050.0f, -12.0f);
    // The edges are about 1.5 px apart, so the point is nearer to the band-top edge. The order of
    // the tests decides, not the distance.
    const auto xb2 = wide.frequencyToX (5050.0f);
    EXPECT_EQ (SpectrumPanel::hitTestZone (wide, narrow, { xb2 + 1.0f, 100.0f }, 5000.0f, 5050.0f, -12.0f), Zone::frequencyEdge);
}

TEST (SpectrumPanelGeometry, ReadoutSitsBelowTheOutputLineOrAboveTheInputLineAndAvoidsTheThreshold)
{
    // The first choice is 8 px below the output line: -10 dB stands at y 34.333, giving 42.333.
    // The second is 36 px above the input line: -45 dB stands at 112.5, giving 76.5. A readout
    // that would cross the threshold goes 34 px above it: 83.5 - 34 = 49.5.
    struct Case { const char* what; float output, input, ty, top; };
    const Case cases[] = {
        { "below the output line", -10.0f, -5.0f, 124.5f, 42.333f },
        { "no room below: above the input line, no higher than 40", -40.0f, -20.0f, 124.5f, 40.0f },
        { "no room below: above the input line", -50.0f, -45.0f, 43.5f, 76.5f },
        { "across the threshold line: above it", -26.0f, -10.0f, 83.5f, 49.5f },
        { "across the threshold line near the top: just above it", -20.0f, -10.0f, 75.5f, 41.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SpectrumPanel::readoutTop (wide, c.output, c.input, c.ty), c.top, 0.01f) << c.what;
}

TEST (SpectrumPanelGeometry, EdgeFrequencyTexts)
{
    // The format follows the unrounded frequency. 9960 Hz is below 10 kHz and keeps its decimal as
    // 10.0 kHz, while 10040 Hz rounds to the same tenth but drops the zero.
    struct Case { float hz; const char* text; };
    const Case cases[] = {
        { 850.0f, "850 Hz" },     { 999.4f, "999 Hz" },      { 1000.0f, "1.0 kHz" },
        { 4500.0f, "4.5 kHz" },   { 9960.0f, "10.0 kHz" },   { 10040.0f, "10 kHz" },
        { 10300.0f, "10.3 kHz" }, { 12000.0f, "12 kHz" },    { 19960.0f, "20 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrumPanel::edgeFrequencyText (c.hz), juce::String (c.text)) << c.hz;
}
} // namespace keldaro

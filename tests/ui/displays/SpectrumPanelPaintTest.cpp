// The spectrum panel's pixels at points worked out from its geometry, with spectra written into
// the analyser: the band, the removed area, the threshold's dashes, the readout and the
// unsupported-rate message.
#include "tests/ui/displays/SpectrumPanelRig.h"
#include "ui/displays/CentredMessage.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace keldaro
{
namespace
{
using test::SpectrumPanelRig;
using test::pixelAt;

// Where the pixels that pass a test lie within a region of an image.
struct Found
{
    int count = 0;
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;

    float centreX() const { return 0.5f * (float) (minX + maxX); }
    float centreY() const { return 0.5f * (float) (minY + maxY); }
};

Found find (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour, int x, int y)>& test)
{
    Found found;
    region = region.getIntersection (image.getBounds());

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (test (pixelAt (image, x, y), x, y))
            {
                ++found.count;
                found.minX = std::min (found.minX, x);
                found.maxX = std::max (found.maxX, x);
                found.minY = std::min (found.minY, y);
                found.maxY = std::max (found.maxY, y);
            }

    return found;
}

// Text in the bright amber (the message, the readout), not the band or its edges.
bool brightAmberText (juce::Colour c)
{
    return c.getAlpha() > 150 && c.getRed() > 200 && c.getGreen() > 180 && c.getBlue() < 190;
}

bool amber (juce::Colour c)
{
    return c.getAlpha() > 150 && c.getRed() > 200 && (int) c.getBlue() < (int) c.getRed() - 60;
}

// The spectra's blues; grid lines, even where two cross, stay below alpha 40.
bool blueish (juce::Colour c)
{
    return c.getAlpha() > 40 && (int) c.getBlue() > (int) c.getRed() + 30;
}

juce::Image renderAfterTick (const SpectrumPanelRig& rig)
{
    rig.panel->tick();
    return test::renderComponent (*rig.panel);
}
} // namespace

TEST (SpectrumPanelPaint, TheBandIsFilledBetweenItsEdgesOnly)
{
    SpectrumPanelRig rig;
    rig.startFrom (3000.0f, 11000.0f, -12.0f);
    const auto image = renderAfterTick (rig);
    const auto x1 = (int) rig.x (3000.0f), x2 = (int) rig.x (11000.0f); // 771, 969

    // From alpha 43 at the plot's top to 8 at its bottom: about 30 at y = 60.
    for (const auto x : { x1 + 10, (x1 + x2) / 2 + 7, x2 - 10 })
    {
        const auto c = pixelAt (image, x, 60);
        EXPECT_NEAR (c.getAlpha(), 30, 5) << x;
        EXPECT_TRUE (test::coloursClose (c.withAlpha (1.0f), palette::sibilance, 16)) << x << " " << c.toDisplayString (true);
    }

    EXPECT_GT (pixelAt (image, x1 + 10, 20).getAlpha(), pixelAt (image, x1 + 10, 140).getAlpha());

    for (const auto x : { x1 - 10, x2 + 10, 300 })
        EXPECT_LT (pixelAt (image, x, 60).getAlpha(), 4) << x;
}

TEST (SpectrumPanelPaint, AmberFillsOnlyBetweenTheLinesWhereSoundIsTakenAway)
{
    SpectrumPanelRig rig;
    rig.startFrom (3000.0f, 11000.0f, -30.0f);
    const auto inBand = [] (double hz) { return hz >= 3000.0 && hz <= 11000.0; };
    rig.loadSpectra ([] (double) { return -20.0f; },
                     [inBand] (double hz) { return inBand (hz) ? -40.0f : -20.0f; });
    const auto image = renderAfterTick (rig);
    const auto& g = rig.geometry();

    // Mid-band, between the input line near y 57 and the output line near y 101.
    const auto middle = (int) rig.x (5800.0f);
    EXPECT_TRUE (amber (pixelAt (image, middle, 79))) << pixelAt (image, middle, 79).toDisplayString (true);
    EXPECT_TRUE (amber (pixelAt (image, middle, 92)));

    // Above the input line, below the output line, and outside the band: no amber.
    EXPECT_FALSE (amber (pixelAt (image, middle, 45)));
    EXPECT_FALSE (amber (pixelAt (image, middle, 115)));
    const auto amberOutside = find (image, { 8, 40, (int) rig.x (2500.0f) - 8, 106 },
                                    [] (juce::Colour c, int, int) { return amber (c); });
    EXPECT_EQ (amberOutside.count, 0);

    // Outside the band the output line lies over its soft blue fill.
    const auto column = 164; // x 500
    const auto outputY = (int) g.levelToY (rig.panel->getOutputColumns()[(size_t) column]);
    const auto line = find (image, { 500, outputY - 1, 1, 3 }, [] (juce::Colour c, int, int)
                            { return c.getAlpha() > 230 && test::coloursClose (c, palette::accent, 40); });
    EXPECT_GT (line.count, 0);
    EXPECT_TRUE (blueish (pixelAt (image, 500, outputY + 15)));
}

TEST (SpectrumPanelPaint, TheThresholdLineIsDashedFiveOnFourOffAcrossTheBand)
{
    SpectrumPanelRig rig;
    rig.startFrom (3000.0f, 11000.0f, -12.0f);
    const auto image = renderAfterTick (rig);
    const auto x1 = (int) rig.x (3000.0f), x2 = (int) rig.x (11000.0f);
    const auto row = 75; // the line at y 75.5, 1.2 px thick

    for (int x = x1 + 3; x < x2 - 3; ++x)
    {
        const auto c = pixelAt (image, x, row);

        if ((x - x1) % 9 < 5)
            EXPECT_TRUE (c.getAlpha() > 240 && test::coloursClose (c, palette::sibilance, 10)) << x << " " << c.toDisplayString (true);
        else
            EXPECT_LT (c.getAlpha(), 80) << x;
    }

    // Hovered, the line is 1.8 px thick and reaches into the row above.
    rig.panel->mouseMove (test::mouseEvent (*rig.panel, { (float) (x1 + x2) * 0.5f, 75.5f }, juce::ModifierKeys()));
    ASSERT_EQ (rig.panel->getHoverZone(), SpectrumPanel::Zone::threshold);
    const auto hovered = test::renderComponent (*rig.panel);
    EXPECT_GT ((int) pixelAt (hovered, x1 + 10, row - 1).getAlpha(), (int) pixelAt (image, x1 + 10, row - 1).getAlpha() + 40);
}

TEST (SpectrumPanelPaint, WithTheEngineNotReadyOnlyTheMessageIsDrawnInThePlot)
{
    SpectrumPanelRig rig;
    rig.startFrom (3000.0f, 11000.0f, -30.0f);
    rig.processor->engineReady = false;
    rig.loadFlat (-10.0f, -25.0f);
    const auto image = renderAfterTick (rig);
    const auto x1 = (int) rig.x (3000.0f), x2 = (int) rig.x (11000.0f);

    // No spectrum anywhere below the tags and left of the band-top handle, except the
    // frequency handle's dark grips.
    const auto spectra = find (image, { 8, 40, x2 - 14, 106 }, [x1] (juce::Colour c, int x, int)
                               { return std::abs (x - x1) > 6 && blueish (c); });
    EXPECT_EQ (spectra.count, 0);

    const auto text = find (image, { 8, 40, 1052, 70 }, [] (juce::Colour c, int, int) { return brightAmberText (c); });
    EXPECT_GT (text.count, 30);
    EXPECT_LT (text.maxX, x1 - 8); // left of the band, which starts beyond 388
}

// A device that stopped leaves the engine prepared and its last spectra in the analyser: without
// a running device neither is drawn, and the message says that there is no device, also where
// the rate is not supported either.
TEST (SpectrumPanelPaint, WithoutARunningDeviceOnlyItsMessageIsDrawnWhateverTheEngine)
{
    for (const auto ready : { true, false })
    {
        SpectrumPanelRig rig;
        rig.startFrom (3000.0f, 11000.0f, -30.0f);
        rig.processor->engineReady = ready;
        rig.loadFlat (-10.0f, -25.0f);
        rig.panel->deviceRunning = false;
        EXPECT_EQ (rig.panel->idleMessage(), "No audio device: open Audio Settings") << ready;

        const auto image = renderAfterTick (rig);
        const auto x1 = (int) rig.x (3000.0f), x2 = (int) rig.x (11000.0f);
        const auto spectra = find (image, { 8, 40, x2 - 14, 106 }, [x1] (juce::Colour c, int x, int)
                                   { return std::abs (x - x1) > 6 && blueish (c); });
        EXPECT_EQ (spectra.count, 0) << ready;

        const auto text = find (image, { 8, 40, 1052, 70 }, [] (juce::Colour c, int, int) { return brightAmberText (c); });
        EXPECT_GT (text.count, 30) << ready;
        EXPECT_LT (text.maxX, x1 - 8) << ready;

        rig.panel->deviceRunning = true;
        EXPECT_EQ (rig.panel->idleMessage(),
                   ready ? juce::String() : juce::String ("KELDARO works from 44.1 to 192 kHz: at this sample rate the sound passes unchanged"));
    }
}

TEST (SpectrumPanelPaint, TheMessageUsesTheWholePlotUnlessTheBandLeavesRoomOnItsLeft)
{
    // On a panel 600 wide (plot 558 from x 8) the frequency edge stands at 380 for 2000 Hz and at
    // 413 for 3000 Hz: only the second leaves more than 380 px on the left.
    struct Case { float frequency; float centre; };
    const Case cases[] = {
        { 2000.0f, 8.0f + 558.0f * 0.5f },               // the whole plot
        { 3000.0f, 8.0f + 20.0f + (413.0f - 14.0f - 40.0f) * 0.5f }, // left of the band
    };

    for (const auto& c : cases)
    {
        SpectrumPanelRig rig (600, 166);
        rig.startFrom (c.frequency, 20000.0f, -30.0f);
        rig.processor->engineReady = false;
        const auto image = renderAfterTick (rig);

        const auto text = find (image, { 8, 40, 558, 70 }, [] (juce::Colour col, int, int) { return brightAmberText (col); });
        ASSERT_GT (text.count, 30) << c.frequency;
        EXPECT_NEAR (text.centreX(), c.centre, 12.0f) << c.frequency;
        EXPECT_NEAR (text.centreY(), 12.0f + 67.0f, 10.0f) << c.frequency;
    }
}

TEST (SpectrumPanelPaint, TheReductionReadoutShowsOnlyForHalfADecibelOrMoreOverAWideBand)
{
    struct Case { const char* what; float frequency, bandTop, reduction; bool shown; };
    const Case cases[] = {
        { "3 dB over a wide band", 3000.0f, 11000.0f, -3.0f, true },
        { "exactly half a decibel", 3000.0f, 11000.0f, -0.5f, true },
        { "less than half a decibel", 3000.0f, 11000.0f, -0.4f, false },
        { "a band 21 px wide", 10000.0f, 11500.0f, -3.0f, false },
    };

    for (const auto& c : cases)
    {
        SpectrumPanelRig rig;
        rig.startFrom (c.frequency, c.bandTop, -30.0f);
        rig.loadFlat (-20.0f, -20.0f);
        rig.processor->meters.bandReductionDb = c.reduction;
        const auto image = renderAfterTick (rig);
        ASSERT_FLOAT_EQ (rig.panel->getShownReduction(), c.reduction) << c.what;

        // Below the output line (y 56.7) at the band's geometric centre: the top at 64.7.
        const auto xc = rig.geometry().frequencyToX (std::sqrt (c.frequency * c.bandTop));
        const auto text = find (image, { juce::roundToInt (xc) - 50, 64, 100, 28 },
                                [] (juce::Colour col, int, int) { return brightAmberText (col); });

        if (c.shown)
        {
            EXPECT_GT (text.count, 15) << c.what;
            EXPECT_NEAR (text.centreX(), xc, 6.0f) << c.what;
        }
        else
        {
            EXPECT_EQ (text.count, 0) << c.what;
        }
    }
}

TEST (SpectrumPanelPaint, ACentredMessageKeeps20PixelsFromEachSideAndNeedsRoomForIt)
{
    juce::Image image (juce::Image::ARGB, 400, 100, true);
    {
        juce::Graphics g (image);
        drawCentredMessage (g, { 10.0f, 10.0f, 300.0f, 40.0f }, "Nothing to show here", juce::Colours::white);
    }

    const auto white = [] (juce::Colour c, int, int) { return c.getAlpha() > 100; };
    const auto text = find (image, image.getBounds(), white);
    ASSERT_GT (text.count, 20);
    EXPECT_GE (text.minX, 30);
    EXPECT_LT (text.maxX, 290);
    EXPECT_NEAR (text.centreX(), 160.0f, 4.0f);
    EXPECT_NEAR (text.centreY(), 30.0f, 4.0f);

    // A long text wraps onto two lines within the same margins.
    juce::Image wrapped (juce::Image::ARGB, 400, 100, true);
    {
        juce::Graphics g (wrapped);
        drawCentredMessage (g, { 0.0f, 0.0f, 200.0f, 100.0f }, "A message far too long to stand on one line of this box, even when its letters are squeezed together a little", juce::Colours::white);
    }

    const auto lines = find (wrapped, wrapped.getBounds(), white);
    EXPECT_GE (lines.minX, 20);
    EXPECT_LT (lines.maxX, 180);
    EXPECT_GT (lines.maxY - lines.minY, 16);

    // Narrower than the margins: nothing at all.
    juce::Image narrow (juce::Image::ARGB, 100, 50, true);
    {
        juce::Graphics g (narrow);
        drawCentredMessage (g, { 10.0f, 10.0f, 35.0f, 30.0f }, "Nothing", juce::Colours::white);
    }

    EXPECT_EQ (find (narrow, narrow.getBounds(), white).count, 0);
}
} // namespace keldaro

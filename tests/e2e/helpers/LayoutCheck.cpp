// Checks of the window's layout in screenshots of the program's window, for run-layout-e2e.sh:
//
//   keldaro-e2e-layout-check order WINDOW.xwd OUT.png deess|advanced
//       both cards are open, the named one on the left: the De-ess card's threshold knob and the
//       Advanced card's ratio knob draw their value arcs where that order puts them.
//   keldaro-e2e-layout-check collapsed WINDOW.xwd OUT.png left|right
//       the card at that end of the rack is collapsed to its upright strip, whose summary ends
//       42 units below the top of the card and whose title stops short of the summary.
//   keldaro-e2e-layout-check preset WINDOW.xwd OUT.png
//       the current preset's row, which draws its heart in amber, is in view in the lower half
//       of the preset list (where a preset saved at the end of a long list comes into view).
//
// The window is the one run-window-e2e.sh checks: the 1440 x 900 design at 0.9 inside JUCE's
// frame, with the preset panel open, so the rack is (266, 502, 1150, 174) and its cards, open,
// De-ess 640 and Advanced 494 wide. OUT.png is the screenshot as a picture. Exit status 0 when
// the check holds, 1 otherwise, with what was measured printed either way.

#include "tests/e2e/helpers/XwdImage.h"
#include "tests/support/PixelCounts.h"
#include "ui/kit/Palette.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int frameLeft = 4, frameTop = 30;
constexpr float designScale = 0.9f;
constexpr float rackLeft = 266.0f, rackTop = 502.0f, rackWidth = 1150.0f, rackHeight = 174.0f;
constexpr float deessWidth = 640.0f, advancedWidth = 494.0f, gap = 16.0f, collapsedWidth = 46.0f;

bool failed = false;

void check (bool ok, const juce::String& what)
{
    std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    failed = failed || ! ok;
}

// A design rectangle in the screenshot's pixels.
juce::Rectangle<int> toWindow (juce::Rectangle<float> design)
{
    const auto x = [] (float v) { return frameLeft + (int) std::floor (v * designScale); };
    const auto y = [] (float v) { return frameTop + (int) std::floor (v * designScale); };
    return juce::Rectangle<int>::leftTopRightBottom (x (design.getX()), y (design.getY()), x (design.getRight()),
                                                     y (design.getBottom()));
}

bool loadScreenshot (const juce::StringArray& args, juce::Image& image)
{
    const auto here = juce::File::getCurrentWorkingDirectory();

    if (! keldaro::e2e::readXwd (here.getChildFile (args[0]), image))
    {
        std::fprintf (stderr, "layout check: %s is not a true-colour xwd dump\n", args[0].toRawUTF8());
        return false;
    }

    const auto png = here.getChildFile (args[1]);
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;
    check (out.openedOk() && format.writeImageToStream (image, out), "screenshot written to " + png.getFullPathName());
    return true;
}

int checkOrder (const juce::StringArray& args)
{
    juce::Image image;

    if (args.size() < 3 || ! loadScreenshot (args, image))
        return 2;

    const auto deessFirst = args[2] == "deess";
    const auto deessX = rackLeft + (deessFirst ? 0.0f : advancedWidth + gap);
    const auto advancedX = rackLeft + (deessFirst ? deessWidth + gap : 0.0f);

    // The knobs' value arcs, in the accent: the threshold knob centred 84 into the De-ess card
    // and the ratio knob 55 into the Advanced card, both 84 below the top of the rack.
    struct Arc { const char* what; float centreX; float radius; };
    const Arc arcs[] = { { "threshold knob's arc", deessX + 84.0f, 42.0f },
                         { "ratio knob's arc", advancedX + 55.0f, 30.0f } };

    for (const auto& arc : arcs)
    {
        const auto area = toWindow ({ arc.centreX - arc.radius, rackTop + 84.0f - arc.radius, 2.0f * arc.radius, 2.0f * arc.radius });
        const auto count = keldaro::test::pixelsNear (image, area, keldaro::palette::accent, 3);
        check (count >= 50, juce::String (arc.what) + " at x " + juce::String (arc.centreX) + ": " + juce::String (count)
                                + " accent pixels (at least 50)");
    }

    return failed ? 1 : 0;
}

int checkCollapsed (const juce::StringArray& args)
{
    juce::Image image;

    if (args.size() < 3 || ! loadScreenshot (args, image))
        return 2;

    const auto left = args[2] == "left";
    const auto stripX = rackLeft + (left ? 0.0f : rackWidth - collapsedWidth);

    // The strip between the collapse button (up to 36 units) and the glow dot (from 46 above
    // the bottom): only the summary, near the top, and the title below it.
    const auto area = toWindow ({ stripX, rackTop + 36.0f, collapsedWidth, rackHeight - 82.0f });
    // Text on the glass is small and smoothed: the title's pixels are the nearly white ones
    // (palette::text, EEF2F8; the amber, FFD59A, never has that much blue, even smoothed), the
    // summary's the amber ones (palette::sibilanceBright).
    const auto isTitle = [] (juce::Colour c)
    {
        const auto low = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
        const auto high = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
        return low > 175 && high - low < 50;
    };
    const auto isSummary = [] (juce::Colour c) { return c.getRed() > 110 && c.getRed() - c.getBlue() > 50; };

    int titleTop = image.getHeight(), titleBottom = -1, summaryTop = image.getHeight(), summaryBottom = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (isTitle (pixel))
                titleTop = std::min (titleTop, y), titleBottom = std::max (titleBottom, y);
            else if (isSummary (pixel))
                summaryTop = std::min (summaryTop, y), summaryBottom = std::max (summaryBottom, y);
        }

    const auto cardTop = frameTop + rackTop * designScale;
    check (summaryBottom >= 0, "the summary is drawn: rows " + juce::String (summaryTop) + " to " + juce::String (summaryBottom));
    check (titleBottom >= 0, "the title is drawn: rows " + juce::String (titleTop) + " to " + juce::String (titleBottom));

    if (summaryBottom < 0 || titleBottom < 0)
        return 1;

    const auto summaryEnd = ((float) summaryTop - cardTop) / designScale;
    check (std::abs (summaryEnd - 42.0f) <= 3.0f,
           "the summary ends " + juce::String (summaryEnd, 1) + " units below the top of the card (42)");
    check (titleTop > summaryBottom + 2, "the title stops " + juce::String (titleTop - summaryBottom - 1)
                                             + " pixels short of the summary");
    return failed ? 1 : 0;
}
int checkPreset (const juce::StringArray& args)
{
    juce::Image image;

    if (args.size() < 2 || ! loadScreenshot (args, image))
        return 2;

    // The preset panel at (24, 92, 226, 584): its list's viewport is (38, 216, 198, 404), and a
    // row's heart lies 20 to 8 units from the right of the list (10 narrower with a scroll bar).
    const juce::Rectangle<float> viewport { 38.0f, 216.0f, 198.0f, 404.0f };
    const auto column = toWindow ({ viewport.getRight() - 34.0f, viewport.getY(), 20.0f, viewport.getHeight() });
    int count = 0;
    float sumY = 0.0f;

    for (int y = column.getY(); y < column.getBottom(); ++y)
        for (int x = column.getX(); x < column.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getRed() > 180 && c.getRed() - c.getBlue() > 60)
                ++count, sumY += (float) y;
        }

    check (count >= 8, "the current preset's heart: " + juce::String (count) + " amber pixels in the list (at least 8)");

    if (count < 8)
        return 1;

    const auto rowY = (sumY / (float) count - (float) frameTop) / designScale;
    check (rowY > viewport.getCentreY() && rowY < viewport.getBottom(),
           "the current preset's row is at " + juce::String (rowY, 1) + ", in the lower half of the list ("
               + juce::String (viewport.getCentreY(), 1) + " to " + juce::String (viewport.getBottom(), 1) + ")");
    return failed ? 1 : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 2; i < argc; ++i)
        args.add (argv[i]);

    const juce::String mode = argc > 1 ? argv[1] : "";

    if (mode == "order")
        return checkOrder (args);

    if (mode == "collapsed")
        return checkCollapsed (args);

    if (mode == "preset")
        return checkPreset (args);

    std::fprintf (stderr, "usage: keldaro-e2e-layout-check order|collapsed|preset WINDOW.xwd OUT.png ...\n");
    return 2;
}

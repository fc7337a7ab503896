/*
 * Sections, labels, text blocks, legends and dividers are pushed into a SectionHost, rendered, and
 * checked through the pixels and the fields that rendering fills in. The host is drawn alone on a
 * transparent image, so a pixel with alpha above zero is ink and its position shows where
 * something was placed. Rendering works out textX, shownHint, measuredText and tooWide for a
 * section, so the tests read them after render(). Expected positions are rebuilt from textWidth()
 * with the same fonts, not from fixed pixel numbers. The interface language is shared state: tests
 * that change it set it back to English.
 */
#include "editor/frame/SectionHost.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    // Built from its code point, so the string does not depend on the encoding of the source file.
    const juce::String middleDot = juce::String::charToString ((juce::juce_wchar) 0x00B7);

    // Must match the font that section titles are measured with, because the expected textX values
    // below add up this font's widths.
    juce::Font titleFont() { return cachedFont (11.0f, 600, 0.22f); }

    // Leaves banner, hintColour and reservedWidth at their defaults; tests that need them set them
    // on the returned copy or on the stored section.
    SectionHost::Section section (juce::Rectangle<int> bounds, const juce::String& title, const juce::String& hint)
    {
        SectionHost::Section s;
        s.bounds = bounds;
        s.title = title;
        s.accent = palette::sibilance;
        s.hint = hint;
        return s;
    }

    // The colour of the most opaque pixel in the area: the colour text was drawn in.
    juce::Colour inkColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        // A default Colour has alpha 0, so an area without ink returns a transparent colour. The
        // strict comparison below keeps the first of several equally opaque pixels.
        juce::Colour best;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best;
    }

    // Columns holding any pixel that is not transparent, as [first, last]; {-1, -1} when none.
    std::pair<int, int> inkColumns (const juce::Image& image, juce::Rectangle<int> area)
    {
        int first = -1, last = -1;

        // Columns are the outer loop so that the break can leave a column at its first inked pixel
        // and go on to the next one. Ink in columns 12, 13 and 20 gives [12, 20]: gaps inside do
        // not matter.
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    if (first < 0)
                        first = x;

                    last = x;
                    break;
                }

        return { first, last };
    }

    // The same scan turned round: rows are the outer loop, and the result is the [first, last]
    // inked row, or {-1, -1} when the area is empty.
    std::pair<int, int> inkRows (const juce::Image& image, juce::Rectangle<int> area)
    {
        int first = -1, last = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    if (first < 0)
                        first = y;

                    last = y;
                    break;
                }

        return { first, last };
    }

    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        // The loops run over the size of a. Image::getPixelAt gives a transparent colour outside
        // an image, so a smaller b can be read here, and the size comparison at the end settles
        // the rest.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
    }

    // A new Host for each case matters because a section keeps its measurement between renders.
    // The image is 900 by 300 at the default scale, so units and pixels are the same in these
    // tests.
    struct Host
    {
        Host() { host.setBounds (0, 0, 900, 300); }
        juce::Image render() { return test::renderComponent (host); }
        SectionHost host;
    };
} // namespace

// For a section at x = 100, an empty title puts the hint at 100 + 18 = 118. With a title it starts
// at 100 + 34, plus the width of the translated title, plus a gap of 10.
TEST (SectionHost, TheHintStartsAfterTheTitleOr18UnitsInWithoutOne)
{
    struct Case
    {
        juce::String title;
        juce::String language;
    };

    for (const auto& c : { Case { "Sibilance", "en" }, Case { "Sibilance", "ru" }, Case { "", "en" } })
    {
        setLanguage (c.language);
        Host h;
        h.host.sections.push_back (section ({ 100, 40, 700, 200 }, c.title, "A HINT"));
        const auto image = h.render();
        // Taken after render(), which is what fills in textX.
        const auto& s = h.host.sections[0];

        // The title is the translation of the upper-cased title.
        const auto expected = c.title.isEmpty() ? 118.0f : 134.0f + textWidth (titleFont(), tr ("SIBILANCE")) + 10.0f;
        EXPECT_FLOAT_EQ (s.textX, expected) << c.language << " '" << c.title << "'";

        // The dot before a title, centred at (121.5, 56 + th / 2 + 0.5).
        const auto dotY = juce::roundToInt (56.0f + titleFont().getHeight() * 0.5f);
        // Pixel column 121 covers 121 to 122, so its middle is the dot's centre at 121.5. The row
        // starts from 56, which is the section's top of 40 plus 16.
        const auto dot = test::pixelAt (image, 121, dotY);

        if (c.title.isEmpty())
        {
            // No dot and no title: the first ink is the hint's, 18 units in.
            const auto first = inkColumns (image, { 100, 40, 700, 40 }).first;
            // The two units of slack allow for the blank space at the left of the first glyph.
            EXPECT_GE (first, 118);
            EXPECT_LE (first, 120);
        }
        else
        {
            EXPECT_TRUE (test::coloursClose (dot, palette::sibilance, 3)) << dot.toDisplayString (true);
        }
    }

    setLanguage ("en");
}

// A dash counts only with a space on both sides, so "DE-ESS" keeps its hyphen while both dashes of
// "A - B - C" are replaced.
TEST (SectionHost, ShowsEverySpacedDashOfAHintAsAMiddleDot)
{
    struct Case
    {
        juce::String hint, shown;
    };

    const Case cases[] = {
        { "DRAG THE BAND TO SET FREQUENCY - DRAG THE LINE TO SET THRESHOLD",
          "DRAG THE BAND TO SET FREQUENCY " + middleDot + " DRAG THE LINE TO SET THRESHOLD" },
        { "S - SH", "S " + middleDot + " SH" },
        { "A - B - C", "A " + middleDot + " B " + middleDot + " C" },
        { "DE-ESS", "DE-ESS" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        Host h;
        h.host.sections.push_back (section ({ 0, 0, 900, 100 }, "Detector", c.hint));
        h.render();
        EXPECT_EQ (h.host.sections[0].shownHint, c.shown);
    }

    // In another language the translation is what is dotted.
    setLanguage ("ru");
    Host h;
    const juce::String hint ("DRAG THE BAND TO SET FREQUENCY - DRAG THE LINE TO SET THRESHOLD");
    h.host.sections.push_back (section ({ 0, 0, 900, 100 }, "Sibilance", hint));
    h.render();
    // shownHint is already stored by the render, so the language can go back before the checks.
    setLanguage ("en");

    const auto& shown = h.host.sections[0].shownHint;
    EXPECT_NE (shown, hint);
    EXPECT_TRUE (shown.contains (middleDot)) << shown;
    EXPECT_FALSE (shown.contains (" - ")) << shown;
}

// measuredText is the key of the stored measurement: while the text to show equals it, tooWide
// stays as it was, even if the room has changed. Code that changes reservedWidth alone therefore
// does not get a new tooWide.
TEST (SectionHost, ABannerReplacesTheHintAndIsMeasuredOnlyWhenItsTextChanges)
{
    Host h;
    auto s = section ({ 0, 0, 900, 200 }, "Sibilance", "A QUIET HINT");
    s.banner = "BYPASS IS ON - NOTHING IS PROCESSED";
    s.bannerColour = palette::alert;
    h.host.sections.push_back (s);
    // A reference into the vector, so changes reach the host directly; another push_back could
    // invalidate it. It also hides the section() helper from here on.
    auto& section = h.host.sections[0];
    const auto band = juce::Rectangle<int> (0, 14, 900, 18);

    auto image = h.render();
    EXPECT_EQ (section.measuredText, s.banner);
    EXPECT_FALSE (section.tooWide);
    // Starting at textX leaves out the dot and the title, whose ink could otherwise be picked as
    // the most opaque.
    EXPECT_TRUE (test::coloursClose (inkColour (image, band.withLeft ((int) section.textX)), palette::alert, 40));

    // The room shrinks below the banner's width, but the text is the same: not measured again.
    section.reservedWidth = 800;
    h.render();
    EXPECT_FALSE (section.tooWide);

    // A new text is measured against the room it has now.
    section.banner = "RATE NOT SUPPORTED - THE SOUND PASSES UNCHANGED";
    h.render();
    EXPECT_EQ (section.measuredText, section.banner);
    EXPECT_TRUE (section.tooWide);

    // Without the banner the hint returns at once, in the secondary text colour.
    section.banner = {};
    // Reset before the render, because the hint is a new text and is measured against the room of
    // that moment.
    section.reservedWidth = 0;
    image = h.render();
    EXPECT_EQ (section.measuredText, "A QUIET HINT");
    EXPECT_FALSE (section.tooWide);
    const auto ink = inkColour (image, band.withLeft ((int) section.textX));
    EXPECT_TRUE (test::coloursClose (ink.withAlpha ((juce::uint8) 255), palette::textSecondary, 40))
        << ink.toDisplayString (true);
}

TEST (SectionHost, AHintIsDrawnInItsOwnColourWhenItHasOne)
{
    for (auto colour : { juce::Colour(), palette::sibilance })
    {
        Host h;
        auto s = section ({ 0, 0, 900, 200 }, "De-ess", "S - SH");
        s.hintColour = colour;
        h.host.sections.push_back (s);
        const auto image = h.render();

        // A colour with alpha 0, which is what a default Colour has, means that the hint has no
        // colour of its own.
        const auto expected = colour.getAlpha() == 0 ? palette::textSecondary : colour;
        const auto ink = inkColour (image, { (int) h.host.sections[0].textX, 14, 100, 18 });
        EXPECT_TRUE (test::coloursClose (ink.withAlpha ((juce::uint8) 255), expected, 40)) << ink.toDisplayString (true);
    }
}

TEST (SectionHost, AHintTooWideForItsRoomStaysInsideIt)
{
    Host h;
    h.host.sections.push_back (section ({ 0, 0, 300, 200 }, "Sibilance",
                                        "DRAG THE BAND TO SET FREQUENCY - DRAG THE LINE TO SET THRESHOLD"));
    auto& s = h.host.sections[0];
    s.reservedWidth = 40;
    const auto image = h.render();

    EXPECT_TRUE (s.tooWide);
    const auto room = 300.0f - 40.0f - s.textX - 8.0f;
    // Keeps this case apart from a room below zero, where no hint is drawn at all.
    ASSERT_GT (room, 0.0f);

    const auto [first, last] = inkColumns (image, { 0, 14, 300, 18 });
    EXPECT_GE (first, 0);
    EXPECT_LE (last, juce::roundToInt (s.textX + room));
}

TEST (SectionHost, AHintTooWideAtItsTrackingIsTightenedBeforeItIsCut)
{
    const juce::String hint ("DRAG THE BAND TO SET FREQUENCY - DRAG THE LINE TO SET THRESHOLD");
    const auto shown = SectionHost::withMiddleDots (hint);
    const auto loose = textWidth (cachedFont (9.0f, 400, 0.14f), shown);
    const auto tight = textWidth (cachedFont (9.0f, 400, 0.02f), shown);
    ASSERT_GT (loose - tight, 20.0f);

    // A room between the two widths: the tightened hint fits whole.
    const auto textX = 44.0f + textWidth (titleFont(), "SIBILANCE");
    // With widths of 300 and 340, for example, the room would be 320: too narrow for the loose
    // tracking, wide enough for the tight one. The section's width below is this room plus textX
    // and the margin of 8.
    const auto room = tight + (loose - tight) * 0.5f;
    Host h;
    h.host.sections.push_back (section ({ 0, 0, juce::roundToInt (textX + 8.0f + room), 200 }, "Sibilance", hint));
    const auto image = h.render();

    EXPECT_TRUE (h.host.sections[0].tooWide);
    // The area runs past the right edge of the image, where pixels read as transparent. It starts
    // at textX, so the title's ink is not counted.
    const auto [first, last] = inkColumns (image, { juce::roundToInt (textX), 14, 900, 18 });
    EXPECT_NEAR ((float) (last - first + 1), tight, 3.0f);
}

TEST (SectionHost, ARoomBelowZeroDrawsNoHint)
{
    // The room is 400 - 390 - 8 = 2 less textX, which is at least 44, so it is negative. The
    // result must match a section with an empty hint pixel for pixel.
    const auto draw = [] (const juce::String& hint)
    {
        Host h;
        auto s = section ({ 0, 0, 400, 200 }, "Sibilance", hint);
        s.reservedWidth = 390;
        h.host.sections.push_back (s);
        auto image = h.render();
        EXPECT_LT (400.0f - 390.0f - h.host.sections[0].textX - 8.0f, 0.0f);
        return image;
    };

    EXPECT_TRUE (sameImages (draw ("A HINT THAT HAS NO ROOM"), draw ({})));
}

TEST (SectionHost, LabelsAreCaptionsInTheirColourWithAnEllipsisWhenTooLong)
{
    for (bool emphasis : { false, true })
    {
        Host h;
        h.host.labels.push_back ({ { 10, 10, 60, 13 }, "your voice in time - every s / sh is lit", emphasis, false });
        const auto image = h.render();

        const auto expected = emphasis ? juce::Colour (0xFFAEBCD6) : palette::textSecondary;
        EXPECT_TRUE (test::coloursClose (inkColour (image, { 10, 10, 60, 13 }).withAlpha ((juce::uint8) 255),
                                         expected, 40));
        // The label covers columns 10 to 69, so column 70 is the first one outside it.
        EXPECT_EQ (inkColumns (image, { 70, 0, 100, 40 }).first, -1) << "cut to its bounds";
    }
}

TEST (SectionHost, ATextBlockLineTooWideIsSetSmallerAndLinesAre14Apart)
{
    const juce::String line ("Split: only the hiss");
    const auto regular = textWidth (cachedFont (10.0f, 400, 0.0f), line);
    const auto smaller = textWidth (cachedFont (9.0f, 400, 0.0f), line);
    // Also makes the narrow case valid: its width, (int) regular - 1, is more than regular - 2, so
    // the smaller line still fits in it.
    ASSERT_LT (smaller, regular - 2.0f);

    struct Case
    {
        int width;
        float expectedInk;
    };

    // Wide enough: the line is drawn at 10. One unit too narrow: the whole line at 9, not cut.
    for (const auto& c : { Case { (int) regular + 20, regular }, Case { (int) regular - 1, smaller } })
    {
        Host h;
        h.host.textBlocks.push_back ({ { 20, 30, c.width, 30 }, line + "\n" + line });
        const auto image = h.render();

        const auto [first, last] = inkColumns (image, { 0, 30, 300, 14 });
        EXPECT_NEAR ((float) (last - first + 1), c.expectedInk, 2.5f) << c.width;

        // Both lines hold the same text, so their topmost ink sits at the same height within each
        // line. The two windows are 14 rows apart, and the difference between the tops is the line
        // spacing, which stays 14 at the smaller size too.
        const auto top = inkRows (image, { 0, 28, 300, 14 }).first;
        const auto nextTop = inkRows (image, { 0, 42, 300, 14 }).first;
        EXPECT_EQ (nextTop - top, 14) << c.width;
    }
}

// The row is laid out from its right edge: the last text ends at 800, its swatch stands before it,
// and the item before ends 14 units to the left of that swatch.
TEST (SectionHost, ALegendRowRunsLeftToRightAndEndsAtItsRightEdge)
{
    SectionHost::LegendGroup group;
    group.right = 800;
    group.top = 107;
    group.items = { { "input", palette::accentBright.withAlpha ((juce::uint8) 0x73), true },
                    { "output", palette::accent, true },
                    { "removed", palette::sibilance, false } };

    const auto places = SectionHost::placeLegend (group);
    ASSERT_EQ (places.size(), 3u);

    const auto font = cachedFont (9.5f, 400, 0.0f);
    EXPECT_FLOAT_EQ (places[2].text.getX() + textWidth (font, "removed"), 800.0f);

    for (size_t i = 0; i < places.size(); ++i)
    {
        // Each swatch sits before its own text, and the items keep their order.
        EXPECT_LT (places[i].swatch.getRight(), places[i].text.getX());
        // The swatch width plus a gap of 5: 12 + 5 = 17 for a line, 9 + 5 = 14 for a square.
        EXPECT_FLOAT_EQ (places[i].text.getX() - places[i].swatch.getX(), group.items[i].line ? 17.0f : 14.0f);

        if (i > 0)
        {
            EXPECT_FLOAT_EQ (places[i].swatch.getX(),
                             places[i - 1].text.getX() + textWidth (font, group.items[i - 1].text) + 14.0f);
        }
    }

    // Line swatches are 12 x 2 at the middle of the row, squares 9 x 9 about it.
    const auto middle = 107.0f + font.getHeight() * 0.5f;
    EXPECT_EQ (places[0].swatch, juce::Rectangle<float> (places[0].swatch.getX(), middle, 12.0f, 2.0f));
    EXPECT_EQ (places[2].swatch, juce::Rectangle<float> (places[2].swatch.getX(), middle - 4.0f, 9.0f, 9.0f));

    // Painted where it was placed.
    Host h;
    h.host.legends.push_back (group);
    const auto image = h.render();
    const auto square = places[2].swatch.getCentre().toInt();
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, square.x, square.y), palette::sibilance, 2));
    // Starts 3 units past the right edge, to leave room for soft glyph edges.
    EXPECT_EQ (inkColumns (image, { 803, 100, 97, 30 }).first, -1);
}

TEST (SectionHost, DividersAreFilledInTheOutlineColour)
{
    Host h;
    h.host.dividers.push_back ({ 300, 46, 1, 112 });
    const auto image = h.render();

    // The expected colour is painted on a transparent pixel too, so both sides go through the same
    // blending and rounding, even if the outline colour is translucent.
    juce::Image filled (juce::Image::ARGB, 1, 1, true);
    juce::Graphics (filled).fillAll (palette::outline);
    EXPECT_EQ (test::pixelAt (image, 300, 100), test::pixelAt (filled, 0, 0));
    EXPECT_EQ (test::pixelAt (image, 301, 100).getAlpha(), 0);
    EXPECT_EQ (test::pixelAt (image, 300, 160).getAlpha(), 0);
}
} // namespace keldaro

/*
 * Checks an icon button's texts, glyphs, body, colours and repaints. Most tests paint the button
 * into a transparent image with chosen mouse states and then read pixels: a blank image means
 * nothing was drawn, a reference image gives the expected body, and the bounds of the drawn pixels
 * show where a glyph lies. Glyph numbers outside the set draw nothing, which lets the body be
 * examined alone. The last test counts repaints instead of looking at pixels.
 */
#include "editor/widgets/IconButton.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    // Opens the button's painting to the tests: over and down are JUCE's mouse states.
    struct PaintableIconButton : IconButton
    {
        using IconButton::IconButton;
        using IconButton::paintButton;
    };

    // Calls the painting directly, so no window or real mouse is needed. The image starts fully
    // transparent, which isBlank() and inkBounds() rely on.
    juce::Image paintState (PaintableIconButton& button, bool over, bool down)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g (image);
        button.paintButton (g, over, down);
        return image;
    }

    // Exact equality, pixel by pixel. The sizes are compared first because the loops use the
    // bounds of the first image for both.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    // The smallest rectangle holding every pixel that is not fully transparent.
    juce::Rectangle<int> inkBounds (const juce::Image& image)
    {
        // Stays empty when nothing was drawn, so callers check isEmpty() before they compare
        // edges.
        juce::Rectangle<int> ink;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

        return ink;
    }

    // The body alone, as the kit paints it on the button's inset rectangle.
    juce::Image bodyReference (int width, int height, float cornerRadius, bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // The rectangle is inset by half a pixel on each side: a button 30 wide gets a body from
        // 0.5 to 29.5, which is 29 wide.
        drawButtonBody (g, { 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f }, cornerRadius, highlighted);
        return image;
    }

    constexpr int recordGlyph = 20; // a filled dot centred in its box
    constexpr int heartGlyph = 8;
} // namespace

TEST (IconButton, IsNamedInEnglishAndShowsItsTooltipInTheInterfaceLanguage)
{
    setLanguage ("ru");
    IconButton button (24, "Collapse or open this module", true);
    // The tooltip is still Russian below although the language is English again, so the text is
    // translated during construction. Switching back also keeps the global language from leaking
    // into later tests.
    setLanguage ("en");

    EXPECT_EQ (button.getName(), "Collapse or open this module");
    EXPECT_EQ (button.getTooltip(), juce::String (juce::CharPointer_UTF8 ("Свернуть или развернуть этот модуль")));
    EXPECT_EQ (button.getTitle(), button.getTooltip());
    EXPECT_TRUE (button.getWantsKeyboardFocus());
    EXPECT_EQ (button.glyph, 24);
    EXPECT_TRUE (button.flat);
    EXPECT_FALSE (button.highlighted || button.round || button.quiet);
    EXPECT_EQ (button.highlightColour, palette::accentLight);
}

TEST (IconButton, AGlyphNumberOutsideTheSetGivesAnEmptyPathAndDrawsNothing)
{
    for (int number : { -1, 25, 1000 })
    {
        const auto glyph = IconButton::getGlyph (number);
        EXPECT_STREQ (glyph.pathData, "");
        EXPECT_EQ (glyph.viewWidth, 16.0f);
        EXPECT_EQ (glyph.viewHeight, 16.0f);
        EXPECT_EQ (glyph.strokeWidth, 1.5f);

        PaintableIconButton flat (number, "x", true);
        flat.setSize (30, 30);
        EXPECT_TRUE (isBlank (paintState (flat, false, false))) << number;

        // A body still draws, and nothing over it.
        PaintableIconButton bodied (number, "x", false);
        bodied.setSize (30, 30);
        EXPECT_TRUE (sameImages (paintState (bodied, false, false), bodyReference (30, 30, 12.0f, false))) << number;
    }
}

TEST (IconButton, AFlatButtonHasNoBodyAtRestAndAFaintFillUnderTheMouseOrWhilePressed)
{
    // Glyph -1 draws nothing, so the centre pixel shows only the button's own fill.
    PaintableIconButton button (-1, "x", true);
    button.setSize (40, 30);

    EXPECT_TRUE (isBlank (paintState (button, false, false)));

    for (auto [over, down] : { std::pair { true, false }, std::pair { false, true }, std::pair { true, true } })
    {
        const auto centre = test::pixelAt (paintState (button, over, down), 20, 15);
        // An alpha of 13 out of 255 is about 5 percent. Hovering, pressing and both together give
        // the same fill; they do not add up.
        EXPECT_EQ (centre.getAlpha(), 13) << over << down;
        EXPECT_TRUE (test::coloursClose (centre.withAlpha ((juce::uint8) 255), juce::Colours::white, 2));
    }
}

TEST (IconButton, TheBodyCornerIsTwelveOrHalfTheShorterSideForARoundButton)
{
    struct Case
    {
        bool round;
        int width, height;
        float radius;
    };

    // A round button's radius is half the shorter side of the inset body: 28 by 36 becomes 27 by
    // 35, and 27 / 2 = 13.5. The last case would get 14.5 by that rule, but a button that is not
    // round keeps 12.
    const Case cases[] = {
        { true, 28, 36, 13.5f }, // the pill of the header bar
        { true, 60, 24, 11.5f },
        { false, 28, 36, 12.0f },
        { false, 80, 30, 12.0f },
    };

    for (const auto& c : cases)
    {
        PaintableIconButton button (-1, "x", false);
        button.round = c.round;
        button.setSize (c.width, c.height);

        for (bool over : { false, true })
        {
            // Hovering is expected to paint the same body as the highlighted reference, which is
            // why over is passed on as its last argument.
            const auto painted = paintState (button, over, false);
            EXPECT_TRUE (sameImages (painted, bodyReference (c.width, c.height, c.radius, over)))
                << c.width << "x" << c.height << " round " << c.round;
            // A radius only 1.5 smaller must already give a different image. This proves that the
            // comparison above can see the corners at all.
            EXPECT_FALSE (sameImages (painted, bodyReference (c.width, c.height, c.radius - 1.5f, over)));
        }
    }
}

TEST (IconButton, GlyphColourLitBeatsDisabledBeatsQuiet)
{
    const auto lit = juce::Colour (0xFFFF8000);

    struct Case
    {
        bool highlighted, enabled, parentEnabled, quiet, over;
        juce::Colour expected;
    };

    // Rows are chosen so that the states compete: the first is lit, disabled and quiet at once and
    // must still come out lit, and the third is disabled, quiet and hovered and must come out
    // dimmed.
    const Case cases[] = {
        { true, false, true, true, false, lit },
        { true, true, true, true, false, lit },
        { false, false, true, true, true, palette::text.withAlpha ((juce::uint8) 0x66) },
        { false, true, false, false, true, palette::text.withAlpha ((juce::uint8) 0x66) }, // disabled through its parent
        { false, true, true, true, false, palette::textSecondary },
        { false, true, true, true, true, palette::text },
        { false, true, true, false, false, palette::text.withAlpha ((juce::uint8) 0xEB) },
        { false, true, true, false, true, palette::text },
    };

    for (const auto& c : cases)
    {
        juce::Component parent;
        PaintableIconButton button (recordGlyph, "Record", true);
        // The button needs a real parent because JUCE counts a component as disabled when its
        // parent is, even if its own flag is still on.
        parent.addAndMakeVisible (button);
        button.setSize (24, 24);
        button.highlightColour = lit;
        button.highlighted = c.highlighted;
        button.quiet = c.quiet;
        button.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);

        // Away from the faint hover fill's influence: a flat button's fill is white at 13, so
        // compare against the glyph colour laid over it when the mouse is over.
        auto expected = c.expected;

        // overlaidWith() puts its argument on top, so the faint white lies below the glyph colour.
        // An opaque glyph colour comes out unchanged; only a translucent one is shifted by the
        // fill.
        if (c.over)
            expected = juce::Colours::white.withAlpha ((juce::uint8) 13).overlaidWith (expected);

        const auto centre = test::pixelAt (paintState (button, c.over, false), 12, 12);
        EXPECT_TRUE (test::coloursClose (centre, expected, 3))
            << "lit " << c.highlighted << " enabled " << c.enabled << "/" << c.parentEnabled << " quiet " << c.quiet
            << " over " << c.over << ": " << centre.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    }
}

TEST (IconButton, ALitHeartIsFilledAndAnUnlitOneOnlyOutlined)
{
    PaintableIconButton button (heartGlyph, "Favourite", true);
    button.setSize (24, 24);
    button.highlightColour = palette::sibilance;

    // The middle of the heart lies well inside its outline.
    EXPECT_EQ (test::pixelAt (paintState (button, false, false), 12, 12).getAlpha(), 0);

    // Setting the field is enough here, since paintState() paints afresh on each call and no
    // repaint has to be requested.
    button.highlighted = true;
    const auto lit = paintState (button, false, false);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (lit, 12, 12), palette::sibilance, 2));
}

TEST (IconButton, GlyphsAreCentredAndTheTwoLargeOnesDrawnAtThreeQuarters)
{
    for (int number = 0; number < iconGlyphCount; ++number)
    {
        // Glyph 22 is the question mark, whose place is checked with looser limits in the next
        // test.
        if (number == 22)
            continue;

        PaintableIconButton button (number, "x", true);
        button.setSize (40, 34);

        // Where the formula puts the path: the two 24-unit glyphs at three quarters (their ink
        // would be 5 pixels wider at full size), every other at its own size.
        const auto glyph = IconButton::getGlyph (number);
        const auto s = glyph.viewWidth > 20.0f ? 0.75f : 1.0f;
        // The 40 by 34 button less its half-pixel inset on each side. The centre is then 39 / 2 +
        // 0.5 = 20 across and 17 down, so a 16-unit glyph starts at (12, 9), and a 24-unit one,
        // drawn 18 wide, starts 11 across.
        const auto w = 39.0f, h = 33.0f;
        const auto placed = juce::Drawable::parseSVGPath (glyph.pathData)
                                .getBoundsTransformed (juce::AffineTransform::scale (s).translated (
                                    w / 2 + 0.5f - glyph.viewWidth * s / 2, h / 2 + 0.5f - glyph.viewHeight * s / 2));
        // A stroke is centred on its path, so half its width falls outside; a filled glyph ends at
        // the path itself.
        const auto reach = glyph.filled ? 0.0f : glyph.strokeWidth * s / 2;
        const auto expected = placed.expanded (reach);
        const auto ink = inkBounds (paintState (button, false, false)).toFloat();

        ASSERT_FALSE (ink.isEmpty()) << number;
        // inkBounds() counts whole pixels, even faintly covered ones, so the edges can lie a
        // little outside the exact shape. Drawing a large glyph at full size would move its sides
        // by about 2.5 and still fail.
        EXPECT_NEAR (ink.getX(), expected.getX(), 1.5f) << number;
        EXPECT_NEAR (ink.getY(), expected.getY(), 1.5f) << number;
        EXPECT_NEAR (ink.getRight(), expected.getRight(), 1.5f) << number;
        EXPECT_NEAR (ink.getBottom(), expected.getBottom(), 1.5f) << number;
    }
}

TEST (IconButton, TheHelpGlyphIsAQuestionMarkInTheMiddle)
{
    PaintableIconButton button (22, "User guide", true);
    button.setSize (30, 30);
    const auto ink = inkBounds (paintState (button, false, false));

    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getCentreX(), 15, 2);
    EXPECT_NEAR (ink.getCentreY(), 15, 3);
    EXPECT_LT (ink.getHeight(), 17);
}

TEST (IconButton, SettersRepaintOnlyWhenTheValueChanges)
{
    IconButton button (3, "Reset", false);
    button.setBounds (0, 0, 30, 30);
    button.setVisible (true);
    // Attached only after the button has its bounds and is visible, so that the repaints of the
    // setup are not counted.
    test::RepaintProbe probe (button);

    button.setGlyph (3);
    button.setHighlighted (false);
    EXPECT_EQ (probe.totalRepaints(), 0);

    button.setGlyph (4);
    EXPECT_EQ (button.glyph, 4);
    EXPECT_EQ (probe.wholeRepaints(), 1);

    button.setHighlighted (true);
    EXPECT_TRUE (button.highlighted);
    EXPECT_EQ (probe.wholeRepaints(), 2);

    button.setHighlighted (true);
    button.setGlyph (4);
    // The total is checked and not just the whole repaints, so a partial repaint for an unchanged
    // value would fail too.
    EXPECT_EQ (probe.totalRepaints(), 2);
}
} // namespace keldaro

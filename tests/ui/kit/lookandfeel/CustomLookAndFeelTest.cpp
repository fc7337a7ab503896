// In a program of their own: every look and feel applies the theme again, and the palette
// tests check the state before any theme is applied.
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/CustomLookAndFeel.h"
#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace keldaro
{
namespace
{
// The image starts fully transparent, so after paint has run, an alpha above zero shows that
// something was drawn there. This lets the tests call the drawing methods directly, without a
// window.
juce::Image imageOf (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

bool anyPixel (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (image.getPixelAt (x, y)))
                return true;

    return false;
}

// The colour of text drawn alone into an image: the unpremultiplied colour of its most opaque
// pixel (glyph edges only thin its alpha).
juce::Colour textColourIn (const juce::Image& image)
{
    // A default colour is transparent black, so an image with nothing drawn gives alpha 0 back. Of
    // equally opaque pixels the first one wins, because the comparison is strict.
    juce::Colour best;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;

    return best;
}

// A text width that makes a tooltip's width (text + 18) come out at about target.
juce::String textOfTooltipWidth (int target)
{
    juce::String text;

    // Each letter is tried before it is added, so the width stays at or below target. A target
    // with no room for one letter gives an empty text. Tests that need the exact width measure the
    // text again.
    while ((int) textWidth (uiFont (12.5f, false), text + "a") + 18 <= target)
        text << "a";

    return text;
}
} // namespace

TEST (CustomLookAndFeel, TheColourSchemeComesFromThePalette)
{
    CustomLookAndFeel lookAndFeel;

    // Built after the look and feel, because constructing that sets the palette's colours and this
    // table copies them. The two literal colours are theme 0's selection colour, 0xFF3888BD, with
    // its alpha lowered to 0x73 (about 45 %) and 0x80 (about 50 %).
    const struct { int id; juce::Colour colour; } scheme[] = {
        { juce::ResizableWindow::backgroundColourId, palette::background },
        { juce::PopupMenu::backgroundColourId, palette::surface },
        { juce::PopupMenu::textColourId, palette::text },
        { juce::PopupMenu::headerTextColourId, palette::textSecondary },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x733888BD) },
        { juce::PopupMenu::highlightedTextColourId, palette::text },
        { juce::ComboBox::textColourId, palette::text },
        { juce::ComboBox::arrowColourId, palette::textSecondary },
        { juce::Label::textColourId, palette::text },
        { juce::TextEditor::backgroundColourId, palette::surface },
        { juce::TextEditor::textColourId, palette::text },
        { juce::TextEditor::outlineColourId, palette::fieldOutline },
        { juce::TextEditor::focusedOutlineColourId, palette::accent },
        { juce::TextEditor::highlightColourId, juce::Colour (0x803888BD) },
        { juce::CaretComponent::caretColourId, palette::accent },
        { juce::AlertWindow::backgroundColourId, palette::surface },
        { juce::AlertWindow::textColourId, palette::text },
        { juce::AlertWindow::outlineColourId, palette::fieldOutline },
        { juce::TextButton::buttonColourId, palette::surface },
        { juce::TextButton::textColourOffId, palette::text },
        { juce::TooltipWindow::backgroundColourId, palette::surface },
        { juce::TooltipWindow::textColourId, palette::text },
        { juce::Slider::textBoxTextColourId, palette::text },
        { juce::ScrollBar::thumbColourId, palette::textDisabled },
    };

    // The ids are printed in hex because JUCE's headers define them that way, so a failing one can
    // be searched for there.
    for (const auto& entry : scheme)
        EXPECT_EQ (lookAndFeel.findColour (entry.id), entry.colour) << std::hex << entry.id;
}

TEST (CustomLookAndFeel, BuildingOneAppliesTheThemeAndTheStoredLanguage)
{
    // Settings, palette, language and theme counter are shared by the whole program. The first
    // three are put back at the end; the counter is not, so it is compared with its value from
    // before.
    auto settings = UiSettings::getShared();
    settings->file->setValue ("skin", 5);
    settings->setLanguage ("es");
    const auto savedAccent = palette::accent;
    // Spoils the accent so that the check below passes only if the constructor writes it again.
    // Otherwise a colour left by an earlier look and feel could hide a constructor that does
    // nothing.
    palette::accent = juce::Colours::red;
    const auto countBefore = themeChangeCounter;

    {
        CustomLookAndFeel lookAndFeel;
        // A stored skin beyond the themes that exist still gives theme 0.
        EXPECT_EQ (palette::accent, juce::Colour (0xFF2BB8E6));
        EXPECT_EQ (palette::selection, juce::Colour (0xFF3888BD));
        EXPECT_EQ (themeChangeCounter, countBefore + 1);
        EXPECT_EQ (getLanguage(), "es");
        EXPECT_EQ (tr ("Init"), juce::String::fromUTF8 ("Inicial"));
    }

    CustomLookAndFeel again;
    EXPECT_EQ (themeChangeCounter, countBefore + 2) << "every look and feel applies the theme again";

    // The stored language and the language in use are reset separately. The accent can go back
    // only after the last look and feel is built, since building one overwrites it.
    settings->file->removeValue ("skin");
    settings->setLanguage ("en");
    setLanguage ("en");
    palette::accent = savedAccent;
}

TEST (CustomLookAndFeel, ItResolvesTheInterfaceFacesToTheEmbeddedOnes)
{
    CustomLookAndFeel lookAndFeel;
    EmbeddedFonts fonts;

    // fonts is a set of its own, so names and styles are compared and not typeface pointers. The
    // second argument of cachedFont is the weight: 300 has to give the light face and 600 the
    // semibold one.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (uiFont (12.0f, false))->getName(),
               fonts.getTypeface (EmbeddedFonts::Face::regular)->getName());
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (cachedFont (46.0f, 300, 0.01f))->getName(),
               fonts.getTypeface (EmbeddedFonts::Face::light)->getName());
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (cachedFont (12.0f, 600, 0.0f))->getStyle(),
               fonts.getTypeface (EmbeddedFonts::Face::semibold)->getStyle());

    // And it is JUCE's default look and feel (the one JUCE measures text with) that knows them.
    EXPECT_EQ (uiFont (12.0f, false).getTypefacePtr()->getName(), fonts.getTypeface (EmbeddedFonts::Face::regular)->getName());
}

TEST (CustomLookAndFeel, TextButtonFontsFollowTheSizeAndPlainProperties)
{
    CustomLookAndFeel lookAndFeel;

    // A void var stands for a property that is not set. A size, whole or fractional, replaces the
    // default height of 12; plain switches to the regular face, and a plain of false acts as if it
    // were not set.
    const struct { juce::var size; juce::var plain; float height; const char* typeface; } cases[] = {
        { {}, {}, 12.0f, semiboldTypefaceName },
        { 10, true, 10.0f, regularTypefaceName },
        { 14.5, false, 14.5f, semiboldTypefaceName },
        { {}, true, 12.0f, regularTypefaceName },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button ("Save");

        if (! c.size.isVoid())
            button.getProperties().set (properties::size, c.size);

        if (! c.plain.isVoid())
            button.getProperties().set (properties::plain, c.plain);

        const auto font = lookAndFeel.getTextButtonFont (button, 30);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_EQ (font.getTypefaceName(), c.typeface);
    }
}

TEST (CustomLookAndFeel, TooltipsWrapAtTheWidthLimitAndGrowALineEvery330Units)
{
    CustomLookAndFeel lookAndFeel;
    const juce::Rectangle<int> screen (0, 0, 3000, 2000);
    const juce::Point<int> topLeft (100, 100);

    // A width of -1 means the text's own width, measured in the loop. Heights are 16 a line plus
    // 10, and the lines are 1 + width / 330 in whole numbers, up to 4: 345 gives 2 lines and 2 *
    // 16 + 10 = 42; 1000 gives 1 + 3 = 4 lines and 74; 2000 would give 7 but stays at 4.
    const struct { int targetWidth; int width; int height; } cases[] = {
        { 100, -1, 26 },   // one line
        { 345, -1, 42 },   // past 330: two lines, still its own width
        { 600, 360, 42 },  // the widest a tip gets, on two lines
        { 1000, 360, 74 }, // four lines
        { 2000, 360, 74 }, // never more than four
    };

    for (const auto& c : cases)
    {
        const auto text = textOfTooltipWidth (c.targetWidth);
        const auto total = (int) textWidth (uiFont (12.5f, false), text) + 18;
        const auto bounds = lookAndFeel.getTooltipBounds (text, topLeft, screen);

        EXPECT_EQ (bounds.getWidth(), c.width < 0 ? total : c.width) << c.targetWidth;
        EXPECT_EQ (bounds.getHeight(), c.height) << c.targetWidth;
    }

    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Undo", topLeft, screen).getHeight(), 26);
}

TEST (CustomLookAndFeel, TooltipsOpenAwayFromTheNearestEdgesAndStayInsideTheParent)
{
    CustomLookAndFeel lookAndFeel;
    // The parent does not start at the origin, so a centre worked out from its size alone, (500,
    // 400), would put the mouse at (600, 450) in the wrong quarter and fail the last case.
    const juce::Rectangle<int> parent (100, 50, 1000, 800); // centre (600, 450)
    const auto text = textOfTooltipWidth (200);
    const auto width = (int) textWidth (uiFont (12.5f, false), text) + 18;

    // The gap is 24 to the right of the mouse, 12 to its left and 6 above or below. The text fits
    // one line, 26 high, so a tip above the mouse starts 26 + 6 = 32 over it: 700 - 32 = 668 and
    // 820 - 32 = 788.
    const struct { juce::Point<int> mouse; juce::Point<int> topLeft; } cases[] = {
        { { 300, 200 }, { 324, 206 } },                   // upper left: right of and below the mouse
        { { 900, 200 }, { 900 - width - 12, 206 } },      // upper right: to the left
        { { 300, 700 }, { 324, 700 - 16 - 16 } },         // lower left: above
        { { 1050, 820 }, { 1050 - width - 12, 788 } },    // near the bottom right: above and to the left
        { { 600, 450 }, { 624, 456 } },                   // the centre itself counts as upper left
    };

    for (const auto& c : cases)
    {
        const auto bounds = lookAndFeel.getTooltipBounds (text, c.mouse, parent);
        EXPECT_EQ (bounds.getPosition(), c.topLeft) << c.mouse.toString();
        EXPECT_TRUE (parent.contains (bounds)) << c.mouse.toString();
    }

    // Pushed back inside when the mouse is at the very edge, or beyond it.
    for (const auto mouse : { juce::Point<int> (1099, 849), juce::Point<int> (101, 51), juce::Point<int> (1300, 1000) })
        EXPECT_TRUE (parent.contains (lookAndFeel.getTooltipBounds (text, mouse, parent))) << mouse.toString();

    // A tip wider than its parent is cut to the parent's width.
    const auto narrow = lookAndFeel.getTooltipBounds (textOfTooltipWidth (600), { 50, 50 }, { 0, 0, 200, 300 });
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 200, 300).contains (narrow));
}

TEST (CustomLookAndFeel, AButtonsTextColourFollowsItsStateAndItsSegmentProperties)
{
    CustomLookAndFeel lookAndFeel;
    const auto accent = juce::Colour (0xFFEEA24A);

    const struct
    {
        const char* what;
        bool segment, bright, on, enabled, parentEnabled;
        juce::Colour expected;
    } cases[] = {
        { "plain button", false, false, false, true, true, palette::text },
        { "disabled", false, false, false, false, true, palette::textDisabled },
        { "inside a disabled parent", false, false, false, true, false, palette::textDisabled },
        { "segment off", true, false, false, true, true, palette::textSecondary },
        { "bright segment off", true, true, false, true, true, palette::text },
        { "segment on", true, false, true, true, true, litTextColour (accent) },
        { "disabled segment on", true, false, true, false, true, palette::textDisabled },
    };

    for (const auto& c : cases)
    {
        // The button needs a parent because a disabled parent makes isEnabled() false for its
        // children even while their own flag is still set, and the text has to follow that
        // combined state.
        juce::Component parent;
        juce::TextButton button ("Save");
        parent.addAndMakeVisible (button);
        parent.setBounds (0, 0, 100, 30);
        button.setBounds (0, 0, 100, 30);
        setAccentColour (parent, accent); // inherited by the button
        button.getProperties().set (properties::segment, c.segment);
        button.getProperties().set (properties::bright, c.bright);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);
        button.setLookAndFeel (&lookAndFeel);

        const auto image = imageOf (100, 30, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
        // Thin glyphs may have no fully opaque pixel, so the sampled colour is made opaque before
        // it is compared. The tolerance of 6 takes up the rounding of premultiplied pixels.
        EXPECT_TRUE (test::coloursClose (textColourIn (image).withAlpha ((juce::uint8) 255), c.expected, 6)) << c.what;

        button.setLookAndFeel (nullptr);
    }
}

TEST (CustomLookAndFeel, ButtonBackgroundsFollowTheSegmentAndFlatProperties)
{
    CustomLookAndFeel lookAndFeel;

    const struct
    {
        const char* what;
        juce::Identifier property;
        bool on, highlighted;
        bool drawsInside;
    } cases[] = {
        { "segment off, not hovered", properties::segment, false, false, false },
        { "segment off, hovered", properties::segment, false, true, true },
        { "segment on", properties::segment, true, false, true },
        { "flat, not hovered", properties::flat, false, false, false },
        { "flat, hovered", properties::flat, false, true, true },
        { "ordinary", properties::plain, false, false, true },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button ("A");
        button.setBounds (0, 0, 80, 24);
        // The ordinary case sets plain, which makes the button neither a segment nor flat, so its
        // background has to appear even without hover or toggle.
        button.getProperties().set (c.property, true);
        button.setToggleState (c.on, juce::dontSendNotification);

        const auto image = imageOf (80, 24, [&] (juce::Graphics& g) {
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, false);
        });

        EXPECT_EQ (anyPixel (image, [] (juce::Colour p) { return p.getAlpha() > 0; }), c.drawsInside) << c.what;
    }
}

TEST (CustomLookAndFeel, LabelsTakeTheComboBoxFontInsideABoxAndOtherwiseScaleWithTheirHeight)
{
    CustomLookAndFeel lookAndFeel;

    // The font is 0.7 of the label's height, up to 13: 10 gives 7 and 18 gives 12.6, while 30
    // would give 21 and is held at 13.
    const struct { int height; float fontHeight; } cases[] = { { 10, 7.0f }, { 30, 13.0f }, { 18, 12.6f } };

    for (const auto& c : cases)
    {
        juce::Label label;
        label.setSize (100, c.height);
        EXPECT_NEAR (lookAndFeel.getLabelFont (label).getHeight(), c.fontHeight, 0.001f) << c.height;
        EXPECT_EQ (lookAndFeel.getLabelFont (label).getTypefaceName(), regularTypefaceName);
    }

    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (200, 30);
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // A free label 30 high would get 13, so 11.5 shows that the box around it was recognised. The
    // label leaves 12 units at the left and 200 - 12 - 164 = 24 at the right, where the arrow is
    // drawn.
    EXPECT_FLOAT_EQ (lookAndFeel.getLabelFont (*label).getHeight(), 11.5f);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (12, 0, 164, 30));
    box.setLookAndFeel (nullptr);
}

TEST (CustomLookAndFeel, AScrollbarDrawsOnlyItsThumbBrighterUnderTheMouse)
{
    CustomLookAndFeel lookAndFeel;
    juce::ScrollBar bar (true);

    for (const bool over : { false, true })
    {
        const auto image = imageOf (8, 200, [&] (juce::Graphics& g) {
            lookAndFeel.drawScrollbar (g, bar, 0, 0, 8, 200, true, 50, 60, over, false);
        });

        // The thumb starts at 50 and is 60 long, so row 80 lies inside it and row 40 above it. The
        // mouse raises its alpha from about half to about 90 %.
        EXPECT_EQ (image.getPixelAt (4, 80).getAlpha(), over ? 0xE6 : 0x80);
        EXPECT_EQ (image.getPixelAt (4, 40).getAlpha(), 0) << "no track";
        EXPECT_EQ (image.getPixelAt (0, 80).getAlpha(), 0) << "2 units in from the bar's side";
    }

    EXPECT_EQ (lookAndFeel.getDefaultScrollbarWidth(), 8);
}

namespace
{
// A knob drawn alone: 100 x 100 at the origin, so its centre is (50, 50), its arc radius 46 and
// its arc 4.2 thick; JUCE's default rotary angles.
struct KnobPicture
{
    // Angles run clockwise from the top. 1.2 pi is 216 degrees, at the lower left; the range
    // covers 1.6 pi, or 288 degrees, and ends at the lower right. Its middle is 2 pi, straight up.
    static constexpr float start = juce::MathConstants<float>::pi * 1.2f;
    static constexpr float end = juce::MathConstants<float>::pi * 2.8f;

    juce::Image image;

    // The position goes straight to the drawing call, so the slider's own value need not be set.
    // onArc assumes a centre of (50, 50) and therefore fits only pictures of the default size.
    KnobPicture (CustomLookAndFeel& lookAndFeel, juce::Slider& slider, float position, int size = 100)
        : image (imageOf (size, size, [&] (juce::Graphics& g) {
              lookAndFeel.drawRotarySlider (g, 0, 0, size, size, position, start, end, slider);
          }))
    {
    }

    // The pixel on the arc at this fraction of the range.
    juce::Colour onArc (float fraction, float radius = 46.0f) const
    {
        // With angle 0 at the top and y growing downwards, x takes the sine and y subtracts the
        // cosine. Half a unit comes off because pixel n has its centre at n + 0.5. Fraction 0
        // gives x = 50 - 27.04 - 0.5 = 22.46 and y = 50 + 37.21 - 0.5 = 86.71, so pixel (22, 87).
        const auto angle = start + (end - start) * fraction;
        return image.getPixelAt (juce::roundToInt (50.0f + radius * std::sin (angle) - 0.5f),
                                 juce::roundToInt (50.0f - radius * std::cos (angle) - 0.5f));
    }
};

// The hue is judged by the gap between red and blue, which leaves room for blending at the arc's
// edges. The alpha limit of 0xB0 keeps the faint glow from counting as an arc.
bool amber (juce::Colour c) { return c.getAlpha() > 0xB0 && c.getRed() > c.getBlue() + 60; }
bool blue (juce::Colour c) { return c.getAlpha() > 0xB0 && c.getBlue() > c.getRed() + 60; }
// Lets a faint track through, but neither an arc nor the glow.
bool trackOnly (juce::Colour c) { return c.getAlpha() < 0x20; }
} // namespace

TEST (CustomLookAndFeel, AKnobAtZeroShowsTheRestOfItsRangeAndAtOneItsValue)
{
    CustomLookAndFeel lookAndFeel;
    juce::Slider slider;

    const KnobPicture atZero (lookAndFeel, slider, 0.0f);
    EXPECT_TRUE (trackOnly (atZero.onArc (0.01f))) << "the rest starts 0.035 of the range on";
    EXPECT_TRUE (amber (atZero.onArc (0.2f)));
    EXPECT_TRUE (amber (atZero.onArc (0.9f)));
    EXPECT_FALSE (blue (atZero.onArc (0.2f))) << "no value arc";

    const KnobPicture atOne (lookAndFeel, slider, 1.0f);
    EXPECT_TRUE (test::coloursClose (atOne.onArc (0.5f), palette::accent, 2));
    EXPECT_TRUE (blue (atOne.onArc (0.1f)));
    EXPECT_TRUE (trackOnly (atOne.onArc (0.997f))) << "the value ends at 0.965 of the range";
    EXPECT_FALSE (amber (atOne.onArc (0.9f))) << "no rest arc";

    // The glow: a wider, fainter stroke of the value colour just outside the arc.
    const auto glow = atOne.onArc (0.5f, 46.0f + 3.8f);
    // The arc covers radii 46 - 2.1 to 46 + 2.1, so 49.8 is clear of its outer edge at 48.1. At
    // the middle of the range this is pixel row 0, the last one that still lies in the image.
    EXPECT_GT (glow.getAlpha(), 20);
    EXPECT_LT (glow.getAlpha(), 90);
    EXPECT_TRUE (trackOnly (atZero.onArc (0.5f, 46.0f + 3.8f))) << "no glow without a value arc";
}

TEST (CustomLookAndFeel, ADisabledKnobIsDrawnInTheDisabledColour)
{
    CustomLookAndFeel lookAndFeel;
    juce::Component parent;
    juce::Slider slider;
    parent.addAndMakeVisible (slider);
    // Disabling only the parent checks that the knob looks at the combined state and not just at
    // its own flag.
    parent.setEnabled (false);

    // Half the range puts a value arc, a rest arc and an upright pointer into one picture. The
    // cap's radius is 48 - 2 - 3.4 - 4 = 38.6, so the pointer runs from 0.42 * 38.6 = 16.2 to 33.6
    // above the centre; row 26 is 23.5 above it and so lies on the pointer.
    const KnobPicture knob (lookAndFeel, slider, 0.5f);
    EXPECT_TRUE (test::coloursClose (knob.onArc (0.2f), palette::textDisabled, 2)) << "value arc";
    EXPECT_TRUE (test::coloursClose (knob.onArc (0.8f).withAlpha ((juce::uint8) 255), palette::textDisabled, 6))
        << "rest arc";
    // At half the range the pointer points straight up, from 0.42 to the cap's radius less 5.
    EXPECT_TRUE (test::coloursClose (knob.image.getPixelAt (49, 26), palette::textDisabled, 2)) << "pointer";
}

TEST (CustomLookAndFeel, AKnobTooSmallForItsCapDrawsOnlyItsArcs)
{
    CustomLookAndFeel lookAndFeel;
    juce::Slider slider;

    // Cap radius = (size - 4) / 2 - 2 - 3.4 - 4: 30 units leave 3.6, 22 units leave -0.4.
    const struct { int size; bool cap; } cases[] = { { 30, true }, { 23, true }, { 22, false }, { 18, false }, { 3, false } };

    for (const auto& c : cases)
    {
        // 23 units just keep a cap, with a radius of 9.5 - 9.4 = 0.1. At 3 units even the arc's
        // radius is negative, (3 - 4) / 2 - 2 = -2.5, and the call still has to return with the
        // centre left empty.
        const KnobPicture knob (lookAndFeel, slider, 0.5f, c.size);
        const auto centre = knob.image.getPixelAt (c.size / 2, c.size / 2);
        EXPECT_EQ (centre.getAlpha() > 0, c.cap) << c.size;
    }
}

TEST (CustomLookAndFeel, AComboBoxArrowIsDimmedWhenTheBoxIsDisabled)
{
    CustomLookAndFeel lookAndFeel;

    for (const bool enabled : { true, false })
    {
        juce::ComboBox box;
        box.setSize (160, 30);
        box.setEnabled (enabled);

        const auto image = imageOf (160, 30, [&] (juce::Graphics& g) {
            lookAndFeel.drawComboBox (g, 160, 30, false, 0, 0, 160, 30, box);
        });

        // The chevron's middle point, (width - 17.5, height / 2 + 2).
        const auto arrow = image.getPixelAt (142, 16);
        // The chevron is a thin line whose edge pixels blend with the box behind it, hence the
        // wide tolerance of 24.
        EXPECT_TRUE (test::coloursClose (arrow, enabled ? palette::textSecondary : palette::textDisabled, 24)) << enabled;
    }
}
} // namespace keldaro

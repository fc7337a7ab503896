/*
 * Checks how the help overlay splits a guide into title and body, shows it in the current
 * language, lays it out and closes. The guide text comes from the translation layer, and show() is
 * the step that loads it, so a language switch takes effect at the next show(). The language is
 * state shared by the whole test program; tests that change it hold a LanguageGuard. Closing is
 * checked along each route: a press outside the panel, plain Escape, the close button and the text
 * editor's own Escape hook.
 */
#include "editor/overlays/HelpOverlay.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    // Puts English back even when an ASSERT leaves the test early. Declared first in a test, it
    // runs after the overlay is destroyed.
    struct LanguageGuard
    {
        ~LanguageGuard() { setLanguage ("en"); }
    };

    // An overlay over the whole design space, as the editor places it.
    struct Placed
    {
        Placed() { overlay.setBounds (0, 0, 1440, 900); }
        HelpOverlay overlay;
    };
} // namespace

TEST (HelpOverlay, SplitsAGuideIntoItsFirstLineAndTheRest)
{
    struct Case
    {
        const char* text;
        const char* title;
        const char* body;
    };

    // The title is the first line even if that line is empty. Blank lines before the body are
    // dropped, also those holding just spaces, while blank lines inside it stay. "\r\n" becomes
    // "\n", but a lone "\r" is kept.
    const Case cases[] = {
        { "Just a title", "Just a title", "" },
        { "", "", "" },
        { "Title\nBody", "Title", "Body" },
        { "Title\n\n\n   \nFirst words\n\nMore", "Title", "First words\n\nMore" },
        { "Title\r\n\r\nBody line\r\nNext line\r\n", "Title", "Body line\nNext line\n" },
        { "Title\n", "Title", "" },
        { "\nBody", "", "Body" },
        { "Title\r\nBody\rstays", "Title", "Body\rstays" },
    };

    for (const auto& c : cases)
    {
        const auto guide = HelpOverlay::splitGuide (c.text);
        // Quoted, so that an empty input is still visible in a failure message.
        EXPECT_EQ (guide.title, c.title) << juce::String (c.text).quoted();
        EXPECT_EQ (guide.body, c.body) << juce::String (c.text).quoted();
    }
}

TEST (HelpOverlay, StartsHiddenAndShowsTheGuideOfTheCurrentLanguage)
{
    const LanguageGuard guard;

    for (const auto* code : { "en", "ru", "es" })
    {
        setLanguage (code);
        Placed placed;
        auto& overlay = placed.overlay;
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_TRUE (overlay.getWantsKeyboardFocus());

        overlay.show();
        EXPECT_TRUE (overlay.isVisible());

        // The expectation uses the same splitter as the overlay, so two empty titles would match;
        // the next check rules that out.
        const auto expected = HelpOverlay::splitGuide (guideText());
        EXPECT_FALSE (expected.title.isEmpty()) << code;
        EXPECT_EQ (overlay.title, expected.title) << code;
        EXPECT_EQ (overlay.textEditor.getText(), expected.body) << code;
        EXPECT_FALSE (overlay.textEditor.getText().containsChar ('\r')) << code;
        EXPECT_FALSE (juce::CharacterFunctions::isWhitespace (overlay.textEditor.getText()[0])) << code;
        EXPECT_TRUE (overlay.textEditor.isReadOnly());
        EXPECT_TRUE (overlay.textEditor.isMultiLine());
    }
}

TEST (HelpOverlay, ALanguageSwitchShowsTheNewGuideFromItsTop)
{
    const LanguageGuard guard;
    Placed placed;
    auto& overlay = placed.overlay;

    overlay.show();
    const auto englishTitle = overlay.title;
    overlay.textEditor.moveCaretToEnd();
    // Preconditions: unless the caret has moved and the text has scrolled, the checks for a return
    // to the top would prove nothing.
    ASSERT_GT (overlay.textEditor.getCaretPosition(), 0);
    ASSERT_LT (overlay.textEditor.getCaretRectangleForCharIndex (0).getY(), 0) << "scrolled away from the top";

    overlay.setVisible (false);
    setLanguage ("ru");
    // Both titles come from the same overlay object, so this shows that show() reloads the guide
    // rather than keeping the first one.
    overlay.show();

    EXPECT_NE (overlay.title, englishTitle);
    EXPECT_EQ (overlay.title, HelpOverlay::splitGuide (guideText()).title);
    EXPECT_EQ (overlay.textEditor.getCaretPosition(), 0);
    EXPECT_TRUE (overlay.textEditor.getHighlightedRegion().isEmpty());
    EXPECT_GE (overlay.textEditor.getCaretRectangleForCharIndex (0).getY(), 0) << "back at the top";
}

TEST (HelpOverlay, LaysTheGuideOutInTheMiddleOfTheDesignSpace)
{
    Placed placed;
    auto& overlay = placed.overlay;
    overlay.show();

    // Centred: (1440 - 900) / 2 = 270 and (900 - 760) / 2 = 70. The text is inset by 24 at the
    // sides, 54 at the top and 18 at the bottom, which leaves 760 - 72 = 688.
    EXPECT_EQ (overlay.panelBounds(), juce::Rectangle<int> (270, 70, 900, 760));
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (1114, 82, 30, 30));
    EXPECT_EQ (overlay.textEditor.getBounds(), juce::Rectangle<int> (294, 124, 852, 688));
}

TEST (HelpOverlay, AShortOverlayGivesTheTextNoHeight)
{
    HelpOverlay overlay;

    // The panel is then min(H - 60, 760) high: 60, 72 and 73 leave 0, 12 and 13 units below
    // the title band, and the text needs more than 18 of them.
    struct Case
    {
        int height;
        int textHeight;
    };

    for (const auto& c : { Case { 60, 0 }, Case { 132, 0 }, Case { 133, 1 }, Case { 300, 168 } })
    {
        // Height 133 gives a panel of 73 and a text of 73 - 72 = 1; at 132 nothing is left, and at
        // 60 the negative result is clamped to 0.
        overlay.setBounds (0, 0, 1440, c.height);
        EXPECT_EQ (overlay.textEditor.getHeight(), c.textHeight) << c.height;
    }
}

TEST (HelpOverlay, ClosesOnAPressOutsideItsPanelOnly)
{
    Placed placed;
    auto& overlay = placed.overlay;

    overlay.show();
    // The point lies over the text editor. Calling the overlay's handler directly bypasses JUCE's
    // hit testing, so the panel test itself is checked.
    overlay.mouseDown (test::mouseEvent (overlay, { 700.0f, 400.0f }));
    EXPECT_TRUE (overlay.isVisible()) << "the panel's empty space";
    // The panel's left and top edges count as inside.
    overlay.mouseDown (test::mouseEvent (overlay, { 270.0f, 70.0f }));
    EXPECT_TRUE (overlay.isVisible()) << "the panel's corner";

    overlay.mouseDown (test::mouseEvent (overlay, { 100.0f, 400.0f }));
    EXPECT_FALSE (overlay.isVisible()) << "the dimmed area";
}

TEST (HelpOverlay, ClosesOnPlainEscapeOnly)
{
    struct Case
    {
        juce::KeyPress key;
        bool closes;
    };

    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::returnKey), false },
        { juce::KeyPress ('q'), false },
    };

    for (const auto& c : cases)
    {
        // A fresh overlay for each key, since a closing key leaves it hidden.
        Placed placed;
        placed.overlay.show();
        // The return value tells JUCE whether the key was used; keys that do not close must be
        // reported as unused.
        EXPECT_EQ (placed.overlay.keyPressed (c.key), c.closes) << c.key.getTextDescription();
        EXPECT_EQ (placed.overlay.isVisible(), ! c.closes) << c.key.getTextDescription();
    }
}

TEST (HelpOverlay, TheCloseButtonAndEscapeInTheTextClose)
{
    {
        Placed placed;
        placed.overlay.show();
        placed.overlay.closeButton.onClick();
        EXPECT_FALSE (placed.overlay.isVisible());
    }
    {
        Placed placed;
        placed.overlay.show();
        placed.overlay.textEditor.onEscapeKey();
        EXPECT_FALSE (placed.overlay.isVisible());
    }
}

TEST (HelpOverlay, TheCloseButtonIsAFlatCrossWithATranslatedTooltip)
{
    const LanguageGuard guard;
    // Set before the overlay is built, because the tooltip is read here without any call to
    // show().
    setLanguage ("es");
    HelpOverlay overlay;

    EXPECT_EQ (overlay.closeButton.glyph, 24);
    EXPECT_TRUE (overlay.closeButton.flat);
    EXPECT_EQ (overlay.closeButton.getTooltip(), tr ("Close"));
    // An untranslated text would come back from tr() unchanged and pass the check above.
    EXPECT_NE (overlay.closeButton.getTooltip(), "Close");
}

TEST (HelpOverlay, DimsTheWindowAroundItsPanel)
{
    Placed placed;
    auto& overlay = placed.overlay;
    overlay.show();

    const auto image = test::renderComponent (overlay);
    const auto dim = test::pixelAt (image, 100, 450);
    EXPECT_TRUE (test::coloursClose (dim, palette::background.withAlpha ((juce::uint8) 0x99), 2))
        << dim.toDisplayString (true);

    // Inside the panel below the text, where nothing else is drawn.
    const auto panel = test::pixelAt (image, 700, 820);
    // y = 820 is between the text's bottom at 812 and the panel's at 830.
    EXPECT_TRUE (test::coloursClose (panel, palette::surface, 2)) << panel.toDisplayString (true);
}
} // namespace keldaro

/*
 * Checks the About overlay and the link texts and targets it shows. The link tests read constants,
 * partly at compile time; the overlay tests show an overlay and drive it by calling its mouse, key
 * and click handlers directly. Tests of layout, drawing and presses go through Placed, because the
 * expected coordinates hold for a 1440 x 900 overlay. Link clicks are asynchronous: they need a
 * running message loop, and a recording starter collects the commands they launch.
 */
#include "editor/overlays/AboutLinks.h"
#include "editor/overlays/AboutOverlay.h"
#include "platform/DesktopOpener.h"
#include "tests/support/RecordingStarter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <vector>

namespace keldaro
{
namespace
{
    struct Placed
    {
        Placed() { overlay.setBounds (0, 0, 1440, 900); }
        AboutOverlay overlay;
    };
} // namespace

TEST (AboutLinks, TheCheckRefusesEveryCharacterACommandLineReadsSpecially)
{
    // These need the check to stay constexpr. They cover the accepted side, including the empty
    // text; the loop covers the refusals.
    static_assert (aboutLinks::isPlainLinkText ("https://www.example.com/a-b_c?d=e&f=g#h"));
    static_assert (aboutLinks::isPlainLinkText (""));

    // Double quote, dollar sign, backtick and backslash, tried at the start, in the middle and at
    // the end of a text.
    for (const auto* text : { "a\"b", "$(id)", "a$b", "`id`", "a\\b", "\"", "end$" })
        EXPECT_FALSE (aboutLinks::isPlainLinkText (text)) << text;
}

TEST (AboutLinks, TheTargetsAreAWebPageAndAMailAddress)
{
    EXPECT_TRUE (juce::String (aboutLinks::websiteTarget).startsWith ("https://"));
    EXPECT_TRUE (juce::String (aboutLinks::supportTarget).startsWith ("mailto:"));
    // Ties the address shown on the link to the one it opens, so that the two cannot drift apart.
    EXPECT_TRUE (juce::String (aboutLinks::supportTarget).endsWith (aboutLinks::supportText));
}

TEST (AboutOverlay, StartsHiddenWithItsTwoLinks)
{
    AboutOverlay overlay;
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());

    EXPECT_EQ (overlay.websiteLink.getButtonText(), aboutLinks::websiteText);
    EXPECT_EQ (overlay.supportLink.getButtonText(), aboutLinks::supportText);

    for (auto* link : { &overlay.websiteLink, &overlay.supportLink })
    {
        EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId), palette::accent);
        EXPECT_EQ (link->getJustificationType(), juce::Justification::centredLeft);
        EXPECT_TRUE (link->isVisible());
    }

    EXPECT_EQ (overlay.closeButton.glyph, 24);
    EXPECT_TRUE (overlay.closeButton.flat);
}

TEST (AboutOverlay, ALinkOpensItsTargetAsOneArgumentOfXdgOpen)
{
    test::RecordingStarter starter;
    Placed placed;
    placed.overlay.show();

    placed.overlay.websiteLink.triggerClick();
    placed.overlay.supportLink.triggerClick();
    // triggerClick() only posts the click, so nothing is recorded until messages are dispatched.
    // The ASSERT ends the test before it would index a vector of fewer than two entries.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return starter.started.size() == 2; }, 3000));

    EXPECT_EQ (starter.started[0], (juce::StringArray { "xdg-open", aboutLinks::websiteTarget }));
    EXPECT_EQ (starter.started[1], (juce::StringArray { "xdg-open", aboutLinks::supportTarget }));
}

TEST (AboutOverlay, LaysThePanelOutInTheMiddleOfTheDesignSpace)
{
    Placed placed;
    auto& overlay = placed.overlay;
    overlay.show();

    // Centred: (1440 - 480) / 2 = 480 and (900 - 364) / 2 = 268.
    EXPECT_EQ (overlay.panelBounds(), juce::Rectangle<int> (480, 268, 480, 364));
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (914, 282, 30, 30));
    // The links end 32 before the panel's right edge (608 + 320 = 928 of 960), and the second
    // starts where the first ends: 463 + 26 = 489.
    EXPECT_EQ (overlay.websiteLink.getBounds(), juce::Rectangle<int> (608, 463, 320, 26));
    EXPECT_EQ (overlay.supportLink.getBounds(), juce::Rectangle<int> (608, 489, 320, 26));
}

TEST (AboutOverlay, ClosesOnAPressOutsideItsPanelAndOnPlainEscapeOnly)
{
    Placed placed;
    auto& overlay = placed.overlay;
    overlay.show();

    // The panel spans x 480 to 960 and y 268 to 632, so this point is inside and x = 479 below
    // misses by one unit.
    overlay.mouseDown (test::mouseEvent (overlay, { 520.0f, 600.0f }));
    EXPECT_TRUE (overlay.isVisible()) << "the panel's empty space";
    overlay.mouseDown (test::mouseEvent (overlay, { 479.0f, 300.0f }));
    EXPECT_FALSE (overlay.isVisible()) << "just left of the panel";

    for (const auto modifier : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier,
                                 juce::ModifierKeys::altModifier })
    {
        // The press above has hidden the overlay, so it must be shown before the first key is
        // tried.
        overlay.show();
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifier, 0)));
        EXPECT_TRUE (overlay.isVisible());
    }

    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (overlay.isVisible());

    overlay.show();
    overlay.closeButton.onClick();
    EXPECT_FALSE (overlay.isVisible());
}

TEST (AboutOverlay, DimsTheWindowAndDrawsItsSeparator)
{
    Placed placed;
    auto& overlay = placed.overlay;
    overlay.show();
    const auto image = test::renderComponent (overlay);

    const auto dim = test::pixelAt (image, 200, 100);
    // Nothing is rendered behind the overlay, so the dim keeps its own alpha: 0x99 is 153 of 255,
    // or 60 %.
    EXPECT_TRUE (test::coloursClose (dim, palette::background.withAlpha ((juce::uint8) 0x99), 2))
        << dim.toDisplayString (true);

    // The separator: 26 + 34 + 34 + 22 + 22 + 16 units below the panel's top, over the content
    // width; the panel's surface just above it and left of it.
    const auto separatorY = 268 + 26 + 34 + 34 + 22 + 22 + 16;
    const auto separator = palette::surface.overlaidWith (palette::outline);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 700, separatorY), separator, 2));
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 700, separatorY - 3), palette::surface, 2));
    // The content starts 32 inside the panel: x = 512 is on the line, x = 510 is still plain
    // surface.
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 480 + 32, separatorY), separator, 2));
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 480 + 30, separatorY), palette::surface, 2));
}
} // namespace keldaro

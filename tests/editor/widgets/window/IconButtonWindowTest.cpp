#include "editor/widgets/IconButton.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    // A window on the desktop holding two flat icon buttons without glyphs, so only a focus
    // frame or a hover fill can draw anything.
    struct ButtonWindow
    {
        ButtonWindow()
        {
            host.setBounds (100, 100, 200, 100);
            host.addAndMakeVisible (first);
            host.addAndMakeVisible (second);
            first.setBounds (10, 10, 40, 30);
            second.setBounds (100, 10, 40, 30);
            host.addToDesktop (0);
            host.setVisible (true);
            host.toFront (true);
        }

        ~ButtonWindow()
        {
            showFocusFrames = false;
            host.removeFromDesktop();
        }

        juce::Component host;
        IconButton first { -1, "First", true };
        IconButton second { -1, "Second", true };
    };

    // The left edge of the button's inset rectangle, half-way down.
    juce::Colour leftEdge (IconButton& button)
    {
        return test::pixelAt (test::renderComponent (button), 0, button.getHeight() / 2);
    }
} // namespace

TEST (IconButtonWindow, DrawsAFocusFrameOnlyOnTheFocusedButtonWhileFramesAreShown)
{
    ButtonWindow window;
    window.first.grabKeyboardFocus();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return window.first.hasKeyboardFocus (false); }, 3000));

    EXPECT_EQ (leftEdge (window.first).getAlpha(), 0) << "frames are off until Tab";

    showFocusFrames = true;
    const auto frame = leftEdge (window.first);
    EXPECT_TRUE (test::coloursClose (frame, palette::accentBright.withAlpha ((juce::uint8) 0xCC), 3))
        << frame.toDisplayString (true);
    EXPECT_EQ (leftEdge (window.second).getAlpha(), 0);
}

TEST (IconButtonWindow, TheMouseOverAFlatButtonInAWindowShowsItsFaintFill)
{
    ButtonWindow window;
    auto* peer = window.host.getPeer();
    ASSERT_NE (peer, nullptr);

    // Mouse moves handed to the window as the system hands them over, so JUCE's own hover
    // tracking decides which button the mouse is over.
    const auto moveTo = [&] (IconButton& button)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                button.getBounds().getCentre().toFloat(), juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    moveTo (window.second);
    EXPECT_TRUE (window.second.isOver());
    EXPECT_FALSE (window.first.isOver());
    EXPECT_EQ (test::pixelAt (test::renderComponent (window.first), 20, 15).getAlpha(), 0);

    moveTo (window.first);
    EXPECT_TRUE (window.first.isOver());
    EXPECT_FALSE (window.second.isOver());
    EXPECT_EQ (test::pixelAt (test::renderComponent (window.first), 20, 15).getAlpha(), 13);
    EXPECT_EQ (test::pixelAt (test::renderComponent (window.second), 20, 15).getAlpha(), 0);
}
} // namespace keldaro

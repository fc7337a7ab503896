/*
 * Puts a real window with five controls on the desktop, gives each control the keyboard focus in
 * turn and searches the rendered pixels for the focus colour. FocusWindow builds the window, and
 * its destructor turns the global frame switch off again. For each focused control the test
 * renders with the switch off, then on, and then checks that the other controls stay without a
 * frame. It needs a desktop on which the window can really take the focus.
 */
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/CustomLookAndFeel.h"
#include "ui/kit/Palette.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace keldaro
{
namespace
{
// A window on the desktop with one control of each kind that draws a focus frame.
struct FocusWindow
{
    // Declared first and so destroyed last, after the window and the controls that use it.
    CustomLookAndFeel lookAndFeel;
    juce::Component window;
    juce::TextButton button { "Save" };
    juce::TextButton segment { "Split" };
    juce::ToggleButton toggle { "Loop" };
    juce::ComboBox box;
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    FocusWindow()
    {
        window.setLookAndFeel (&lookAndFeel);
        segment.getProperties().set (properties::segment, true);
        box.addItem ("Off", 1);

        int y = 10;

        for (auto* c : controls())
        {
            c->setWantsKeyboardFocus (true);
            // The id is the control's y position, 10 for the first and 48 for the second, so a
            // failure message tells the controls apart.
            c->setComponentID (juce::String (y));
            window.addAndMakeVisible (*c);
            c->setBounds (10, y, c == &knob ? 80 : 120, c == &knob ? 80 : 28);
            y += c->getHeight() + 10;
        }

        window.setBounds (100, 100, 200, y);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
    }

    ~FocusWindow()
    {
        showFocusFrames = false;
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    std::vector<juce::Component*> controls() { return { &button, &segment, &toggle, &box, &knob }; }

    // Whether the control's part of the window shows the focus colour.
    bool showsFrame (juce::Component& control)
    {
        const auto image = test::renderComponent (window);
        const auto area = control.getBounds();

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto p = image.getPixelAt (x, y);
                    p.getAlpha() > 0x90 && test::coloursClose (p.withAlpha ((juce::uint8) 255), palette::accentBright, 40))
                    return true;

        return false;
    }
};
} // namespace

TEST (FocusFrames, AControlDrawsItsFocusFrameOnlyWhileItHasTheFocusAndFramesAreOn)
{
    FocusWindow w;

    for (auto* control : w.controls())
    {
        control->grabKeyboardFocus();
        // Focus may arrive only once messages are handled, so the loop runs for up to 3000 ms.
        // Passing true also accepts focus held by a child of the control.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return control->hasKeyboardFocus (true); }, 3000))
            << control->getName();

        showFocusFrames = false;
        EXPECT_FALSE (w.showsFrame (*control)) << "frames off, focused: " << control->getComponentID();

        showFocusFrames = true;
        EXPECT_TRUE (w.showsFrame (*control)) << "frames on, focused: " << control->getComponentID();

        for (auto* other : w.controls())
        {
            if (other != control)
            {
                EXPECT_FALSE (w.showsFrame (*other)) << "frames on, not focused";
            }
        }
    }
}
} // namespace keldaro

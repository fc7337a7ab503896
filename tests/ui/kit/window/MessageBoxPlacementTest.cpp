#include "ui/kit/CustomLookAndFeel.h"
#include "tests/support/TestSupport.h"
#include "tests/support/window/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
// A window of the look and feel with a bar along its bottom and one along its top, as the
// source bar and the header bar lie in the program's window.
struct BarsWindow
{
    CustomLookAndFeel lookAndFeel;
    juce::Component window;
    juce::Component bottomBar, topBar;

    BarsWindow()
    {
        window.setLookAndFeel (&lookAndFeel);
        window.addAndMakeVisible (bottomBar);
        window.addAndMakeVisible (topBar);
        window.setBounds (200, 150, 900, 560);
        bottomBar.setBounds (20, 500, 860, 50);
        topBar.setBounds (20, 10, 860, 50);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~BarsWindow()
    {
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }
};

// Shows a message box as the bars do, and hands back where it opened, closing it again.
juce::Rectangle<int> openMessageBox (juce::Component* owner, const juce::String& text)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::InfoIcon)
                                      .withTitle ("Export")
                                      .withMessage (text)
                                      .withButton ("OK")
                                      .withAssociatedComponent (owner),
                                  std::function<void (int)> {});

    if (! test::waitForModal())
        return {};

    auto* box = test::topModal();
    test::runMessageLoop (100);
    const auto bounds = box->getScreenBounds();
    test::pressKey (*box, juce::KeyPress::returnKey);
    test::waitUntilNoModal();
    test::runMessageLoop (50);
    return bounds;
}
} // namespace

TEST (MessageBoxPlacement, AMessageBoxOfABarOpensInsideTheWindowNotPastItsEdge)
{
    BarsWindow w;
    const auto window = w.window.getScreenBounds();
    const juce::String longText = "Open an audio file first. The export renders that file through the current settings.\n"
                                  "A second line, and a third one, so that the box is tall enough to cross an edge.\n"
                                  "And a fourth.";

    for (auto* bar : { &w.bottomBar, &w.topBar })
    {
        const auto box = openMessageBox (bar, longText);
        ASSERT_FALSE (box.isEmpty());

        // Centred on the bar, the box would cross the window's edge.
        ASSERT_FALSE (window.contains (box.withCentre (bar->getScreenBounds().getCentre()))) << box.toString();

        EXPECT_TRUE (window.contains (box)) << box.toString() << " in " << window.toString();
        EXPECT_EQ (box.getCentreX(), bar->getScreenBounds().getCentreX()) << "still over its bar";
    }
}
} // namespace keldaro

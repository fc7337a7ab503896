#include "editor/header/HeaderBar.h"
#include "tests/editor/PresetFixture.h"
#include "tests/support/window/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    using SaveDialogPlacementTest = test::PresetFixture;
} // namespace

// The header bar runs along the top of its window: JUCE would centre the dialog on the bar, its
// upper part above the window.
TEST_F (SaveDialogPlacementTest, TheSaveDialogOpensInsideTheWindowOfTheHeaderBar)
{
    juce::Component window;
    HeaderBar header (*processor);
    window.addAndMakeVisible (header);
    header.setBounds (24, 16, 1392, 62);
    test::OnScreen onScreen (window, { 100, 200, 1440, 700 });

    header.saveButton.onClick();
    ASSERT_TRUE (test::waitForModal());
    auto* dialog = dynamic_cast<juce::AlertWindow*> (test::topModal());
    ASSERT_NE (dialog, nullptr);
    test::runMessageLoop (100);

    const auto box = dialog->getScreenBounds();
    const auto area = window.getScreenBounds();
    ASSERT_FALSE (area.contains (box.withCentre (header.getScreenBounds().getCentre()))) << "the premise";
    EXPECT_TRUE (area.contains (box)) << box.toString() << " in " << area.toString();

    test::pressKey (*dialog, juce::KeyPress::escapeKey);
    EXPECT_TRUE (test::waitUntilNoModal());
    test::runMessageLoop (50);
}
} // namespace keldaro

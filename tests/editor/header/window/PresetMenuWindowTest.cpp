/*
 * Runs the preset menu as a real popup over a header bar in a window. Each test presses the preset
 * button through its handler, waits for the modal menu, then picks an item or dismisses it. The
 * result arrives through the message loop, so the tests keep the loop running before they read the
 * current index.
 */
#include "editor/header/HeaderBar.h"
#include "tests/editor/PresetFixture.h"
#include "tests/support/window/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    using PresetMenuWindowTest = test::PresetFixture;

    // The header is declared first because onScreen is built from it; destruction runs the other
    // way round, so the window goes before the header.
    struct Shown
    {
        explicit Shown (KeldaroAudioProcessor& processor)
            : header (processor),
              onScreen (header, { 40, 40, 1392, 62 })
        {
        }

        HeaderBar header;
        test::OnScreen onScreen;
    };
} // namespace

TEST_F (PresetMenuWindowTest, TheMenuOpensAtThePresetButtonAndItsChoiceLoads)
{
    Shown shown (*processor);
    // Something other than Init, so that choosing Init visibly changes the index.
    ASSERT_TRUE (manager().loadPreset (indexOf ("Rock Vocal")));

    shown.header.presetButton.onClick();
    ASSERT_TRUE (test::waitForModal());
    auto* menu = test::topModal();
    EXPECT_GE (menu->getWidth(), shown.header.presetButton.getWidth());

    test::pickMenuItem (1); // the first item: Init
    ASSERT_TRUE (test::waitUntilNoModal());
    // The menu may close before its result is handled, so the index gets up to three seconds to
    // change.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return manager().currentIndex.load() == 0; }, 3000));
}

TEST_F (PresetMenuWindowTest, DismissingTheMenuChangesNothing)
{
    Shown shown (*processor);
    ASSERT_TRUE (manager().loadPreset (indexOf ("Rock Vocal")));

    shown.header.presetButton.onClick();
    ASSERT_TRUE (test::waitForModal());
    test::pressKey (*test::topModal(), juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::waitUntilNoModal());
    // Gives a late result the chance to do damage before the index is checked.
    test::runMessageLoop (50);
    EXPECT_EQ (manager().currentIndex.load(), indexOf ("Rock Vocal"));
}

TEST_F (PresetMenuWindowTest, AMenuOutlivingItsHeaderDoesNothing)
{
    auto shown = std::make_unique<Shown> (*processor);
    ASSERT_TRUE (manager().loadPreset (indexOf ("Rock Vocal")));

    shown->header.presetButton.onClick();
    ASSERT_TRUE (test::waitForModal());
    test::pickMenuItem (1);
    // The header is destroyed with a choice already made. Had that choice been carried out, the
    // index would be 0 instead of Rock Vocal's.
    shown.reset();
    ASSERT_TRUE (test::waitUntilNoModal());
    test::runMessageLoop (50);
    EXPECT_EQ (manager().currentIndex.load(), indexOf ("Rock Vocal"));
}
} // namespace keldaro

/*
 * Drives the knob's context menu through real popup windows and checks what each way out of it
 * does to the threshold and the undo history. KnobOnScreen shows a rotary control at -20 with an
 * empty history; a test opens the menu by a right press or showContextMenu(), waits for the modal
 * window, picks an item and runs messages until the result lands. The pick is answered later than
 * it is made, so the waits are part of the sequence. The last test builds the same pieces itself,
 * because it destroys the control while an answer is pending.
 */
#include "tests/ui/controls/ControlTestFixture.h"
#include "tests/support/window/WindowTestSupport.h"

#include "engine/processor/ParameterLayout.h"
#include "tests/support/UiTestSupport.h"
#include "ui/controls/RotaryControl.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
const auto left = juce::ModifierKeys::leftButtonModifier;
const auto right = juce::ModifierKeys::rightButtonModifier;

// The texts of the open menu's rows, as its accessibility tree reads them.
juce::StringArray menuTexts (juce::Component& menu)
{
    juce::StringArray titles;
    // A std::function rather than auto, because the lambda has to call itself by name.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // A child without a handler or with another role adds no text, but its own children
            // are still visited, since rows may lie several levels below the menu window.
            if (auto* handler = child->getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::menuItem)
                    titles.add (handler->getTitle());

            visit (*child);
        }
    };
    visit (menu);
    return titles;
}

struct KnobOnScreen
{
    KnobOnScreen() : control (fixture.state, ParamIDs::threshold, "Threshold", palette::accent, {}),
                     onScreen (control, { 100, 100, 110, 128 })
    {
        // -20 differs from the default of -12, so a reset can be told from no change. The flush
        // comes before the clear, so that this setup leaves nothing to undo.
        fixture.setValueOf (ParamIDs::threshold, -20.0f);
        fixture.flush();
        fixture.undoManager.clearUndoHistory();
    }

    ~KnobOnScreen()
    {
        // The destructor body runs before the members are destroyed, so a menu left open by a
        // failed assertion closes while the knob still exists.
        juce::PopupMenu::dismissAllActiveMenus();
        test::waitUntilNoModal();
    }

    Knob& knob() { return control.getKnob(); }

    // The order of these members matters: the control uses fixture.state and onScreen uses the
    // control, and destruction runs in reverse.
    test::StateFixture fixture;
    RotaryControl control;
    test::OnScreen onScreen;
};
} // namespace

TEST (KnobMenu, ARightClickOpensTheMenuWithoutADragOrAnUndoStep)
{
    KnobOnScreen f;
    const test::GestureCounter counter (f.fixture.parameter (ParamIDs::threshold));
    const juce::Point<float> at (50.0f, 40.0f);

    // The press alone opens the menu. The release is sent only once the menu is up, and must not
    // complete a drag or count as a gesture.
    f.knob().mouseDown (test::mouseEvent (f.knob(), at, right));
    ASSERT_TRUE (test::waitForModal());
    f.knob().mouseUp (test::mouseEvent (f.knob(), at, right));

    // A header with the parameter and its value, then the two items.
    EXPECT_EQ (menuTexts (*test::topModal()),
               (juce::StringArray { "Threshold: -20.0", tr ("Reset to Default"), tr ("Enter Value...") }));
    EXPECT_EQ (counter.gestures, 0);
    EXPECT_EQ (counter.changes, 0);
    f.fixture.flush();
    EXPECT_FALSE (f.fixture.undoManager.canUndo());

    juce::PopupMenu::dismissAllActiveMenus(); // dismissed: nothing
    ASSERT_TRUE (test::waitUntilNoModal());
    EXPECT_FLOAT_EQ (f.fixture.valueOf (ParamIDs::threshold), -20.0f);
}

TEST (KnobMenu, ADragWithTheRightButtonHeldMovesNothing)
{
    // JUCE's slider keeps the drag start of the last left press; a right-button drag must not
    // reuse it.
    KnobOnScreen f;
    const juce::Point<float> at (50.0f, 40.0f);
    f.knob().mouseDown (test::mouseEvent (f.knob(), at, left));
    f.knob().mouseUp (test::mouseEvent (f.knob(), at, at, left, 1, false));
    f.fixture.flush();
    f.fixture.undoManager.clearUndoHistory();
    const test::GestureCounter counter (f.fixture.parameter (ParamIDs::threshold));

    f.knob().mouseDown (test::mouseEvent (f.knob(), at, right));
    for (const auto dy : { -10.0f, -40.0f, -90.0f })
        f.knob().mouseDrag (test::mouseEvent (f.knob(), at.translated (0.0f, dy), at, right));
    f.knob().mouseUp (test::mouseEvent (f.knob(), at.translated (0.0f, -90.0f), at, right));
    f.knob().mouseDoubleClick (test::mouseEvent (f.knob(), at, right, 2));

    EXPECT_FLOAT_EQ (f.fixture.valueOf (ParamIDs::threshold), -20.0f);
    EXPECT_EQ (counter.gestures, 0);
    f.fixture.flush();
    EXPECT_FALSE (f.fixture.undoManager.canUndo());

    // The next left press drags as usual again.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (test::waitUntilNoModal());
    f.knob().mouseDown (test::mouseEvent (f.knob(), at, left));
    f.knob().mouseDrag (test::mouseEvent (f.knob(), at.translated (0.0f, -22.0f), at, left));
    f.knob().mouseUp (test::mouseEvent (f.knob(), at.translated (0.0f, -22.0f), at, left));
    // 22 units up from -20 adds 3 dB. An offset left over from the right-button drag would give
    // another result.
    EXPECT_NEAR (f.fixture.valueOf (ParamIDs::threshold), -17.0f, 1.0e-4);
}

TEST (KnobMenu, ResetToDefaultIsOneUndoStep)
{
    KnobOnScreen f;
    f.knob().showContextMenu();
    ASSERT_TRUE (test::waitForModal());
    test::pickMenuItem (1);

    // Polls for the default value, because the pick is answered on a later message.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return f.fixture.valueOf (ParamIDs::threshold) == -12.0f; }, 5000));
    // A single undo has to lead straight back to -20, with no value in between.
    ASSERT_TRUE (f.fixture.undo());
    EXPECT_FLOAT_EQ (f.fixture.valueOf (ParamIDs::threshold), -20.0f);
}

TEST (KnobMenu, EnterValueOpensThePrompt)
{
    KnobOnScreen f;
    f.knob().showContextMenu();
    ASSERT_TRUE (test::waitForModal());
    test::pickMenuItem (2);

    // The top modal window may still be the menu for a few messages. The cast accepts only the
    // alert window and also gives null when nothing is modal.
    ASSERT_TRUE (test::runMessageLoopUntil ([] { return dynamic_cast<juce::AlertWindow*> (test::topModal()) != nullptr; },
                                            5000));
    auto* prompt = dynamic_cast<juce::AlertWindow*> (test::topModal());
    EXPECT_EQ (prompt->getName(), "Threshold");
    test::pressKey (*prompt, juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::waitUntilNoModal());
    EXPECT_FLOAT_EQ (f.fixture.valueOf (ParamIDs::threshold), -20.0f);
}

TEST (KnobMenu, AChoiceMadeAsTheKnobGoesDoesNothing)
{
    test::StateFixture fixture;
    fixture.setValueOf (ParamIDs::threshold, -20.0f);
    // Held by pointers so that the test can destroy the control and its window halfway, while the
    // fixture stays alive to be read at the end.
    auto control = std::make_unique<RotaryControl> (fixture.state, ParamIDs::threshold, "Threshold", palette::accent,
                                                    juce::String());
    auto onScreen = std::make_unique<test::OnScreen> (*control, juce::Rectangle<int> (100, 100, 110, 128));

    control->getKnob().showContextMenu();
    ASSERT_TRUE (test::waitForModal());
    test::pickMenuItem (1); // "Reset to Default", answered on the next message

    // The window goes before the control it shows, and both go before any message has run, so the
    // choice is still unanswered when the knob disappears.
    onScreen.reset();
    control.reset();
    ASSERT_TRUE (test::waitUntilNoModal());
    // Gives a late answer time to arrive; otherwise the value could be unchanged merely because
    // nothing had been delivered yet.
    test::runMessageLoop (50);
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::threshold), -20.0f);
}
} // namespace keldaro

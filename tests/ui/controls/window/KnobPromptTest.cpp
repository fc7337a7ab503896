/*
 * Drives a knob's value prompt in a real window and checks what reaches the parameter. Each test
 * binds a control to a fresh state, puts it on the desktop, opens the prompt, answers it with text
 * and keys, and runs the message loop until no modal component is left before reading the value.
 * The fixture is declared first, then the control, then its window, because destruction runs in
 * reverse: the window holds a reference to the control, and the control is bound to the state.
 */
#include "tests/ui/controls/ControlTestFixture.h"
#include "tests/support/window/WindowTestSupport.h"

#include "engine/processor/ParameterLayout.h"
#include "ui/controls/RotaryControl.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keldaro
{
namespace
{
// Null both when nothing modal appears within the five-second wait and when the modal component is
// not an AlertWindow, so callers assert on the result before using it.
juce::AlertWindow* openPrompt (Knob& knob)
{
    knob.promptForValue();
    return test::waitForModal() ? dynamic_cast<juce::AlertWindow*> (test::topModal()) : nullptr;
}
} // namespace

TEST (KnobPrompt, AsksForTheParameterWithItsCurrentText)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::attack, "Attack", palette::accent, {});
    const test::OnScreen onScreen (control, { 100, 100, 72, 104 });
    // Set after the control is built, so the text checked below has to come from the value at the
    // time of opening.
    fixture.setValueOf (ParamIDs::attack, 1.25f);

    auto* prompt = openPrompt (control.getKnob());
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getName(), "Attack");
    ASSERT_NE (prompt->getTextEditor ("value"), nullptr);
    EXPECT_EQ (prompt->getTextEditorContents ("value"), "1.25");
    EXPECT_EQ (test::buttonTexts (*prompt), (juce::StringArray { "OK", tr ("Cancel") }));

    // A prompt left open would still be the modal component that topModal finds in the next test.
    test::pressKey (*prompt, juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::waitUntilNoModal());
}

TEST (KnobPrompt, TypedValuesAreReadByTheParameterAndClampedToItsRange)
{
    struct Case
    {
        const char* id;
        float start;
        const char* typed;
        // In the parameter's own units. Where the value should stay, this must be the same literal
        // as start, since the two are compared exactly below.
        float expected;
    };

    // The suffix scales before the range applies: "3.5k" gives 3500, while "25k" gives 25000 and
    // ends at 12000. Infinities go to the end of the range matching their sign.
    const Case cases[] = {
        { ParamIDs::threshold, -20.0f, "-6.5", -6.5f },
        { ParamIDs::threshold, -20.0f, " -6.5 dB", -6.5f },
        { ParamIDs::threshold, -20.0f, "5", 0.0f },       // above the maximum: the maximum
        { ParamIDs::threshold, -20.0f, "-100", -30.0f },
        { ParamIDs::threshold, -20.0f, "inf", 0.0f },
        { ParamIDs::threshold, -20.0f, "-inf", -30.0f },
        { ParamIDs::threshold, -20.0f, "nan", -20.0f },   // no number at all: the value stays
        { ParamIDs::threshold, -20.0f, "-nan", -20.0f },
        { ParamIDs::frequency, 5000.0f, "3.5k", 3500.0f },
        { ParamIDs::frequency, 5000.0f, "25k", 12000.0f },
        { ParamIDs::frequency, 5000.0f, "NaN k", 5000.0f },
        { ParamIDs::frequency, 5000.0f, "inf", 12000.0f },
        { ParamIDs::threshold, -20.0f, "garbage", -20.0f }, // no digit: the value stays
        { ParamIDs::frequency, 5000.0f, "garbage", 5000.0f },
        { ParamIDs::threshold, -20.0f, "", -20.0f },
        { ParamIDs::threshold, -20.0f, "- dB", -20.0f },
        { ParamIDs::frequency, 5000.0f, "kHz", 5000.0f },
    };

    for (const auto& c : cases)
    {
        test::StateFixture fixture;
        RotaryControl control (fixture.state, c.id, "Caption", palette::accent, {});
        const test::OnScreen onScreen (control, { 100, 100, 110, 128 });
        fixture.setValueOf (c.id, c.start);
        // Writes the starting value into the tree now, so that clearing the history removes that
        // step too. Left pending, it would later count as a change made by the prompt.
        fixture.flush();
        fixture.undoManager.clearUndoHistory();

        auto* prompt = openPrompt (control.getKnob());
        ASSERT_NE (prompt, nullptr) << c.typed;
        prompt->getTextEditor ("value")->setText (c.typed);
        test::pressKey (*prompt, juce::KeyPress::returnKey);
        ASSERT_TRUE (test::waitUntilNoModal()) << c.typed;

        const auto value = fixture.valueOf (c.id);
        EXPECT_TRUE (std::isfinite (value)) << c.typed;
        EXPECT_NEAR (value, c.expected, 1.0e-4) << c.id << " typed \"" << c.typed << "\"";

        // A change is one undo step; no change leaves the history empty.
        fixture.flush();
        // Typing "5" moves -20 to 0 and must leave a step; "garbage" keeps -20 and must leave
        // none.
        EXPECT_EQ (fixture.undoManager.canUndo(), c.expected != c.start) << c.typed;

        if (c.expected != c.start)
        {
            // One undo has to reach the starting value, so an answer split over several steps
            // would fail here.
            ASSERT_TRUE (fixture.undo());
            EXPECT_NEAR (fixture.valueOf (c.id), c.start, 1.0e-4) << c.typed;
        }
    }
}

TEST (KnobPrompt, OpensWithItsFieldFocusedAndSelectedSoTypingReplacesTheValue)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::threshold, "Threshold", palette::accent, {});
    const test::OnScreen onScreen (control, { 100, 100, 110, 128 });
    fixture.setValueOf (ParamIDs::threshold, -20.0f);

    auto* prompt = openPrompt (control.getKnob());
    ASSERT_NE (prompt, nullptr);
    auto* field = prompt->getTextEditor ("value");
    ASSERT_NE (field, nullptr);

    // Nothing here hands the field the focus: the prompt must have given it.
    ASSERT_TRUE (test::runMessageLoopUntil ([field] { return field->hasKeyboardFocus (false); }, 3000));
    EXPECT_EQ (field->getHighlightedText(), field->getText());

    // Keys as the system hands them to the prompt's window, a moment after it opened.
    test::runMessageLoop (50);
    // Sent through the peer, not to the field, so keyboard focus decides where the keys land. The
    // minus replaces the selected text and the 7 follows it.
    for (const auto c : juce::String ("-7"))
        prompt->getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));

    EXPECT_EQ (field->getText(), "-7");
    prompt->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::waitUntilNoModal());
    EXPECT_NEAR (fixture.valueOf (ParamIDs::threshold), -7.0f, 1.0e-4);
}

TEST (KnobPrompt, EscapeLeavesTheValueAsItWas)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::output, "Output", palette::accent, {});
    const test::OnScreen onScreen (control, { 100, 100, 110, 100 });

    auto* prompt = openPrompt (control.getKnob());
    ASSERT_NE (prompt, nullptr);
    prompt->getTextEditor ("value")->setText ("6");
    test::pressKey (*prompt, juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::waitUntilNoModal());
    // Gives a late callback time to run, so a value written after the prompt has closed is still
    // caught.
    test::runMessageLoop (50);
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::output), 0.0f);
}

TEST (KnobPrompt, AnAnswerGivenAsTheKnobGoesDoesNothing)
{
    test::StateFixture fixture;
    // Held by pointers so that the control and its window can go mid-test while the fixture lives
    // on to be read.
    auto control = std::make_unique<RotaryControl> (fixture.state, ParamIDs::output, "Output", palette::accent,
                                                    juce::String());
    auto onScreen = std::make_unique<test::OnScreen> (*control, juce::Rectangle<int> (100, 100, 110, 100));

    auto* prompt = openPrompt (control->getKnob());
    ASSERT_NE (prompt, nullptr);
    prompt->getTextEditor ("value")->setText ("6");
    test::pressKey (*prompt, juce::KeyPress::returnKey); // answered on a later message

    // The window goes first, as its destructor still uses the control. No messages are run between
    // the key press and these resets, which keeps the answer pending while the knob is destroyed.
    onScreen.reset();
    control.reset();
    ASSERT_TRUE (test::waitUntilNoModal());
    test::runMessageLoop (50);
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::output), 0.0f);
}
} // namespace keldaro

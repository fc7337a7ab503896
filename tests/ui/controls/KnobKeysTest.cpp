/*
 * Sends key presses straight to a rotary control's knob and checks the new value, whether the key
 * was consumed and what undo takes back. Most tests go through a control bound to a fixture
 * parameter, so a key's effect is read from the parameter, the knob or both. The undo tests depend
 * on flushing between changes, because the parameter state reaches the undo history only when it
 * is written into the tree. The last test drives a knob on its own, without an undo manager.
 */
#include "tests/ui/controls/ControlTestFixture.h"

#include "engine/processor/ParameterLayout.h"
#include "ui/controls/RotaryControl.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
// The text character stays 0, so code and modifiers alone identify the key.
juce::KeyPress key (int code, juce::ModifierKeys modifiers = {})
{
    return juce::KeyPress (code, modifiers, 0);
}

const juce::ModifierKeys shift = juce::ModifierKeys::shiftModifier;
} // namespace

TEST (KnobKeys, ArrowsStepByAFiftiethOrTheIntervalAndStopAtTheEnds)
{
    struct Case
    {
        // Must match the layout that holds the id, since the fixture dereferences the parameter it
        // looks up.
        bool programLayout;
        const char* id;
        float start;
        int keyCode;
        juce::ModifierKeys modifiers;
        float expected;
    };

    const Case cases[] = {
        // 0..100 without interval: a fiftieth, a five-hundredth with Shift, clamped at the ends.
        { false, test::fixtureIds::plain, 50.0f, juce::KeyPress::upKey, {}, 52.0f },
        { false, test::fixtureIds::plain, 50.0f, juce::KeyPress::rightKey, {}, 52.0f },
        { false, test::fixtureIds::plain, 50.0f, juce::KeyPress::upKey, shift, 50.2f },
        { false, test::fixtureIds::plain, 50.0f, juce::KeyPress::downKey, {}, 48.0f },
        { false, test::fixtureIds::plain, 50.0f, juce::KeyPress::leftKey, shift, 49.8f },
        { false, test::fixtureIds::plain, 99.5f, juce::KeyPress::upKey, {}, 100.0f },
        { false, test::fixtureIds::plain, 100.0f, juce::KeyPress::rightKey, {}, 100.0f },
        { false, test::fixtureIds::plain, 1.0f, juce::KeyPress::downKey, {}, 0.0f },
        // An interval of 5 beats the fiftieth (2) and the five-hundredth.
        { false, test::fixtureIds::stepped, 50.0f, juce::KeyPress::upKey, {}, 55.0f },
        { false, test::fixtureIds::stepped, 50.0f, juce::KeyPress::upKey, shift, 55.0f },
        { false, test::fixtureIds::stepped, 50.0f, juce::KeyPress::leftKey, {}, 45.0f },
        // Threshold, -30..0 in 0.1 dB: a fiftieth is 0.6 dB; with Shift the 0.1 dB step wins.
        { true, ParamIDs::threshold, -12.0f, juce::KeyPress::upKey, {}, -11.4f },
        { true, ParamIDs::threshold, -12.0f, juce::KeyPress::upKey, shift, -11.9f },
        { true, ParamIDs::threshold, -0.3f, juce::KeyPress::upKey, {}, 0.0f },
        // Release, 20..200 in 1 ms: 3.6 ms, which the parameter's step snaps to 4.
        { true, ParamIDs::release, 50.0f, juce::KeyPress::upKey, {}, 54.0f },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each case, so no value or undo history carries over.
        test::StateFixture fixture (c.programLayout ? createParameterLayout() : test::fixtureLayout());
        RotaryControl control (fixture.state, c.id, "Caption", juce::Colours::orange, {});
        fixture.setValueOf (c.id, c.start);
        // Makes sure the knob has followed the parameter to the start value before the key is
        // pressed. A failure here leaves the whole test, so later cases do not run.
        ASSERT_NEAR (control.getKnob().getValue(), c.start, 1.0e-5) << c.id;

        // The key counts as handled even when the value cannot move, as with the right key at 100.
        EXPECT_TRUE (control.getKnob().keyPressed (key (c.keyCode, c.modifiers))) << c.id << " from " << c.start;
        EXPECT_NEAR (fixture.valueOf (c.id), c.expected, 1.0e-4) << c.id << " from " << c.start;
        // The knob must show the snapped value too: release goes from 50 to 53.6 by the step
        // alone, but both sides must read 54.
        EXPECT_NEAR (control.getKnob().getValue(), c.expected, 1.0e-4) << c.id << " from " << c.start;
    }
}

TEST (KnobKeys, OtherKeysTravelOnAndChangeNothing)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::threshold, "Threshold", juce::Colours::orange, {});
    // Away from both the default of -12 and the ends of the range, so a wrongly handled key would
    // show as a change.
    fixture.setValueOf (ParamIDs::threshold, -20.0f);

    for (const auto& other : { juce::KeyPress ('a'), juce::KeyPress (' '), key (juce::KeyPress::returnKey),
                               key (juce::KeyPress::escapeKey), key (juce::KeyPress::pageUpKey),
                               key (juce::KeyPress::endKey), key ('z', juce::ModifierKeys::commandModifier) })
    {
        // False lets JUCE offer the key to the parent components, so that shortcuts such as
        // command-Z can be handled further up.
        EXPECT_FALSE (control.getKnob().keyPressed (other)) << other.getTextDescription();
        EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::threshold), -20.0f) << other.getTextDescription();
    }
}

TEST (KnobKeys, HomeBackspaceAndDeleteReturnToTheDefault)
{
    for (const auto code : { juce::KeyPress::homeKey, juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
    {
        test::StateFixture fixture;
        RotaryControl control (fixture.state, ParamIDs::frequency, "Frequency", juce::Colours::orange, {});
        // Moved off the default of 3000 first, or the check below would pass without the key doing
        // anything.
        fixture.setValueOf (ParamIDs::frequency, 7000.0f);

        EXPECT_TRUE (control.getKnob().keyPressed (key (code)));
        EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::frequency), 3000.0f) << code;
    }
}

TEST (KnobKeys, EveryKeyStepIsOneUndoStep)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::range, "Range", juce::Colours::orange, {});
    auto& knob = control.getKnob();

    EXPECT_TRUE (knob.keyPressed (key (juce::KeyPress::upKey)));
    // Writes 6.2 into the first key's undo step. Without this the tree could go from 6.0 to 6.4 in
    // one write, and the two undos below would not find 6.2 between them.
    fixture.flush();
    EXPECT_TRUE (knob.keyPressed (key (juce::KeyPress::upKey)));
    EXPECT_NEAR (fixture.valueOf (ParamIDs::range), 6.4f, 1.0e-4); // 0.24 dB steps, snapped to 0.1 dB

    ASSERT_TRUE (fixture.undo());
    EXPECT_NEAR (fixture.valueOf (ParamIDs::range), 6.2f, 1.0e-4);
    ASSERT_TRUE (fixture.undo());
    EXPECT_NEAR (fixture.valueOf (ParamIDs::range), 6.0f, 1.0e-4);
    // Two keys, two steps: building the control must not have left an undo step of its own.
    EXPECT_FALSE (fixture.undoManager.canUndo());
}

TEST (KnobKeys, ASecondHomeChangesNothingButStartsANewUndoStep)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::threshold, "Threshold", juce::Colours::orange, {});
    auto& knob = control.getKnob();

    // Puts the move to -20 in a step of its own, which the last undo in this test must not take
    // back.
    fixture.undoManager.beginNewTransaction();
    fixture.setValueOf (ParamIDs::threshold, -20.0f);
    fixture.flush();

    EXPECT_TRUE (knob.keyPressed (key (juce::KeyPress::homeKey)));
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::threshold), -12.0f);
    // Stores the reset to -12 in the first Home's step before the second Home starts another.
    fixture.flush();

    EXPECT_TRUE (knob.keyPressed (key (juce::KeyPress::homeKey)));
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::threshold), -12.0f);

    // A change made now, without a transaction of its own, lands in the second Home's step, so
    // one undo takes back only that change and leaves the first Home's reset standing.
    fixture.setValueOf (ParamIDs::threshold, -5.0f);
    // The fixture flushes before it undoes, so the -5 is recorded first. The history is then -20
    // to -12, and -12 to -5.
    ASSERT_TRUE (fixture.undo());
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::threshold), -12.0f);
    ASSERT_TRUE (fixture.undo());
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::threshold), -20.0f);
}

TEST (KnobKeys, KeysWorkWithoutAnUndoManager)
{
    test::StateFixture fixture (test::fixtureLayout());
    Knob knob (fixture.parameter (test::fixtureIds::plain), nullptr);
    // No control sets up this knob, so the test gives it the parameter's range by hand; a fiftieth
    // of 100 then takes 10 to 12.
    knob.setRange (0.0, 100.0);
    knob.setValue (10.0, juce::dontSendNotification);

    EXPECT_TRUE (knob.keyPressed (key (juce::KeyPress::upKey)));
    EXPECT_DOUBLE_EQ (knob.getValue(), 12.0);
    EXPECT_TRUE (knob.keyPressed (key (juce::KeyPress::homeKey)));
    // 50 is the default that the fixture layout gives this parameter.
    EXPECT_DOUBLE_EQ (knob.getValue(), 50.0);
}
} // namespace keldaro

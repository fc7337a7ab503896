/*
 * Checks that a choice control's combo box and its parameter stay in step, with item ids equal to
 * the choice index plus one. The tests push a value in at one end, through the fixture or through
 * the box, and read it at the other. A gesture counter and the fixture's undo manager show whether
 * an edit was written back and how it is undone.
 */
#include "tests/ui/controls/ControlTestFixture.h"

#include "engine/processor/ParameterLayout.h"
#include "ui/controls/ChoiceControl.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
// Joins id and text, as in "1=Linked", so that one comparison covers ids, names, order and number
// of items.
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (juce::String (box.getItemId (i)) + "=" + box.getItemText (i));

    return texts;
}
} // namespace

TEST (ChoiceControl, HoldsOneItemPerChoiceAndFillsTheControl)
{
    test::StateFixture fixture;
    ChoiceControl control (fixture.state, ParamIDs::stereo, "Stereo", juce::Colours::orange, "Stereo tip");
    control.setBounds (10, 20, 144, 30);
    auto& box = control.getComboBox();

    EXPECT_EQ (itemTexts (box), (juce::StringArray { "1=Linked", "2=Mid", "3=Side" }));
    // Bounds are relative to the control, so its own offset of 10, 20 must not show up here.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 144, 30));
    EXPECT_EQ (box.getTitle(), "Stereo");
    EXPECT_EQ (box.getTooltip(), "Stereo tip");
    EXPECT_EQ (findAccentColour (&box, palette::text), juce::Colours::orange);
    EXPECT_EQ (box.getSelectedId(), 1);
}

TEST (ChoiceControl, BoxAndParameterFollowEachOtherBothWays)
{
    test::StateFixture fixture;
    ChoiceControl control (fixture.state, ParamIDs::stereo, "Stereo", palette::accent, {});
    auto& box = control.getComboBox();
    const test::GestureCounter counter (fixture.parameter (ParamIDs::stereo));

    // Each index differs from the one before, so every pass is a real change; the last leaves the
    // parameter at 1, the value the undo below must restore.
    for (const auto index : { 2, 0, 1 })
    {
        fixture.setValueOf (ParamIDs::stereo, (float) index); // a preset, undo, the audio side
        EXPECT_EQ (box.getSelectedId(), index + 1);
    }

    EXPECT_EQ (counter.gestures, 0); // following the parameter writes nothing back
    // Records the 1 in the tree before the box is edited. Otherwise the tree could go straight
    // from its older value to 2, and undo would skip the 1.
    fixture.flush();

    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::stereo), 2.0f);
    EXPECT_EQ (counter.gestures, 1);

    box.setSelectedId (3, juce::sendNotificationSync); // the same item again: nothing
    EXPECT_EQ (counter.gestures, 1);

    ASSERT_TRUE (fixture.undo());
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::stereo), 1.0f);
    EXPECT_EQ (box.getSelectedId(), 2);
}

TEST (ChoiceControl, AChoiceWithoutANameHasNoItemAndTheOthersKeepTheirPlaces)
{
    // Choices "", "Beta", "Gamma": items 2 and 3 only. Mapped by position, picking Beta (the
    // first item) would set the nameless choice 0.
    test::StateFixture fixture (test::fixtureLayout());
    ChoiceControl control (fixture.state, test::fixtureIds::gappy, "Gappy", palette::accent, {});
    auto& box = control.getComboBox();

    EXPECT_EQ (itemTexts (box), (juce::StringArray { "2=Beta", "3=Gamma" }));
    EXPECT_EQ (box.getSelectedId(), 2); // the default, choice 1

    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fixture.valueOf (test::fixtureIds::gappy), 2.0f);
    // Id 2 is the first item in the box but still means choice 1.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fixture.valueOf (test::fixtureIds::gappy), 1.0f);

    fixture.setValueOf (test::fixtureIds::gappy, 2.0f);
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (box.getText(), "Gamma");

    fixture.setValueOf (test::fixtureIds::gappy, 0.0f); // the nameless choice: nothing shown
    // Choice 0 would need id 1, which no item has; a combo box reports 0 when nothing is selected.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
}

TEST (ChoiceControl, WithoutSuchAParameterOrChoicesTheBoxStaysEmptyAndUnbound)
{
    test::StateFixture fixture (test::fixtureLayout());
    ChoiceControl missing (fixture.state, "nothing", "Nothing", palette::accent, {});
    ChoiceControl notAChoice (fixture.state, test::fixtureIds::plain, "Plain", palette::accent, {});
    // Only the plain parameter can be counted: the fixture dereferences what it looks up, so an
    // unknown id must not be passed to it.
    const test::GestureCounter counter (fixture.parameter (test::fixtureIds::plain));

    EXPECT_EQ (missing.getComboBox().getNumItems(), 0);
    EXPECT_EQ (notAChoice.getComboBox().getNumItems(), 0);

    fixture.setValueOf (test::fixtureIds::plain, 3.0f);
    EXPECT_EQ (notAChoice.getComboBox().getSelectedId(), 0);
    EXPECT_EQ (counter.gestures, 0);
}
} // namespace keldaro

/*
 * Checks a rotary control's layout, drawing and mouse handling. The drawing tests hide the knob,
 * render the control into an image and count pixels of a colour in the bands where the caption and
 * value rows belong. The others call the knob's mouse handlers directly or change the parameter
 * through the fixture, then read the parameter, the undo history or the recorded repaints.
 * Positions are exact, so a change to the layout means working these numbers out again.
 */
#include "tests/ui/controls/ControlTestFixture.h"

#include "engine/processor/ParameterLayout.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/UiTestSupport.h"
#include "ui/controls/RotaryControl.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
// The knob's bounds are its size plus 4, limited to the control's width and centred. At 110 wide
// with size 76 that is 80 across, starting at (110 - 80) / 2 = 15; at 60 wide the width wins and
// the drawn knob is 60 - 4 = 56.
TEST (RotaryControl, TheKnobIsAsWideAsTheControlAllowsUpToItsSize)
{
    struct Case { int width; int knobSize; juce::Rectangle<int> knobBounds; };
    const Case cases[] = {
        { 80, 76, { 0, 4, 80, 80 } },  // drawn 76 across (the look and feel draws min(w, h) - 4)
        { 60, 76, { 0, 4, 60, 60 } },  // squeezed to 56
        { 110, 76, { 15, 4, 80, 80 } },
        { 72, 54, { 7, 4, 58, 58 } },
        { 111, 50, { 28, 4, 54, 54 } }, // (111 - 50) / 2 - 2 in whole units
    };

    test::StateFixture fixture;

    for (const auto& c : cases)
    {
        RotaryControl control (fixture.state, ParamIDs::ratio, "Ratio", palette::accent, {});
        // Set before the bounds, so that the layout made on resizing already uses it.
        control.knobSize = c.knobSize;
        control.setBounds (0, 0, c.width, 128);
        EXPECT_EQ (control.getKnob().getBounds(), c.knobBounds) << c.width << " wide, size " << c.knobSize;
        EXPECT_EQ (control.knobDiameter(), c.knobBounds.getWidth() - 4);
    }
}

TEST (RotaryControl, CaptionAndValueRowsSitBelowTheKnob)
{
    // 60 wide with size 76: the knob is 56 across, the caption row at 74, the value row at 90.
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::threshold, "Threshold", palette::accent, {});
    control.knobSize = 76;
    control.setBounds (0, 0, 60, 120);
    control.getKnob().setVisible (false); // only the control's own rows

    const auto image = test::renderComponent (control);
    // The empty bands above, between and below the rows pin down where each one starts and ends.
    // The knob's bounds end at 4 + 60 = 64, the caption starts 10 below that and the value row 16
    // below the caption.
    EXPECT_EQ (test::paintedPixels (image, { 0, 0, 60, 74 }), 0);
    EXPECT_GT (test::pixelsNear (image, { 0, 74, 60, 10 }, palette::textSecondary), 0);
    EXPECT_EQ (test::paintedPixels (image, { 0, 85, 60, 5 }), 0);
    EXPECT_GT (test::pixelsNear (image, { 0, 90, 60, 14 }, palette::text), 0);
    EXPECT_EQ (test::paintedPixels (image, { 0, 105, 60, 15 }), 0);
}

TEST (RotaryControl, ValueTextComesFromTheFormatterOrTheParameter)
{
    test::StateFixture fixture;
    RotaryControl plain (fixture.state, ParamIDs::threshold, "Threshold", palette::accent, {});
    RotaryControl formatted (fixture.state, ParamIDs::threshold, "Threshold", palette::accent, {});
    double formattedValue = 0.0;
    formatted.valueToText = [&] (double v)
    {
        formattedValue = v;
        // Eight wide letters cover far more pixels than "-12.0", so a pixel count can tell the two
        // texts apart without reading them.
        return juce::String ("MMMMMMMM");
    };

    for (auto* control : { &plain, &formatted })
    {
        control->setBounds (0, 0, 110, 128);
        control->getKnob().setVisible (false);
    }

    // The formatter sees the plain value; its text is drawn instead of the parameter's "-12.0".
    const auto withFormatter = test::renderComponent (formatted);
    EXPECT_DOUBLE_EQ (formattedValue, -12.0);
    const auto withParameterText = test::renderComponent (plain);
    // The knob size is left at its default here, which puts the value row at 88 rather than 90.
    const juce::Rectangle<int> valueRow (0, 88, 110, 16);
    EXPECT_GT (test::pixelsNear (withFormatter, valueRow, palette::text),
               2 * test::pixelsNear (withParameterText, valueRow, palette::text));
    EXPECT_EQ (plain.getKnob().getTextFromValue (-12.0), "-12.0");
}

TEST (RotaryControl, ADisabledControlDrawsBothRowsInTheDisabledColour)
{
    test::StateFixture fixture;
    // Declared before the control, so the control is destroyed first and takes itself out of a
    // parent that still exists.
    juce::Component parent;
    RotaryControl control (fixture.state, ParamIDs::hold, "Hold", palette::accent, {});
    parent.addAndMakeVisible (control);
    parent.setBounds (0, 0, 72, 104);
    control.setBounds (0, 0, 72, 104);
    control.getKnob().setVisible (false);
    // Only the parent is disabled. JUCE counts a component as disabled when any of its ancestors
    // is, and the drawing must follow that.
    parent.setEnabled (false);

    const auto image = test::renderComponent (control);
    EXPECT_GT (test::pixelsNear (image, { 0, 72, 72, 10 }, palette::textDisabled, 8), 0);
    EXPECT_GT (test::pixelsNear (image, { 0, 88, 72, 14 }, palette::textDisabled, 8), 0);
    EXPECT_EQ (test::pixelsNear (image, { 0, 88, 72, 14 }, palette::text, 8), 0);
}

TEST (RotaryControl, CarriesAccentTooltipAndTitleAndRepaintsOnEveryValueChange)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::attack, "Attack", juce::Colours::orange, "How fast it starts.");
    control.setBounds (0, 0, 72, 104);
    // JUCE drops repaint requests from an invisible component, so without this the probe would
    // record nothing.
    control.setVisible (true);

    EXPECT_EQ (findAccentColour (&control.getKnob(), palette::text), juce::Colours::orange);
    EXPECT_EQ (control.getKnob().getTooltip(), "How fast it starts.");
    EXPECT_EQ (control.getKnob().getDescription(), "How fast it starts.");
    EXPECT_EQ (control.getKnob().getTitle(), "Attack");
    EXPECT_TRUE (control.getKnob().getWantsKeyboardFocus());

    // Attached after the set-up, so that only the value change below is counted.
    test::RepaintProbe probe (control);
    fixture.setValueOf (ParamIDs::attack, 2.0f); // from elsewhere: a preset, undo
    EXPECT_NEAR (control.getKnob().getValue(), 2.0, 1.0e-6);
    // The knob's own repaint reaches its parent as an area, so this one whole repaint is the
    // control's own request.
    EXPECT_EQ (probe.wholeRepaints(), 1);
}

TEST (RotaryControl, ALeftDragMovesTheParameterAsOneUndoStep)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::threshold, "Threshold", palette::accent, {});
    control.setBounds (0, 0, 110, 128);
    auto& knob = control.getKnob();
    const juce::Point<float> start (40.0f, 40.0f);
    const test::GestureCounter gestures (fixture.parameter (ParamIDs::threshold));

    // 220 pixels cover the whole range, so 22 pixels up move a tenth of it: 3 dB.
    knob.mouseDown (test::mouseEvent (knob, start));
    // With a down position given, the event defaults to one click and to having been dragged, so
    // this and the release both read as a drag from the start point.
    knob.mouseDrag (test::mouseEvent (knob, start.translated (0.0f, -22.0f), start,
                                      juce::ModifierKeys::leftButtonModifier));
    knob.mouseUp (test::mouseEvent (knob, start.translated (0.0f, -22.0f), start,
                                    juce::ModifierKeys::leftButtonModifier));

    // Dragging up raises the value: -12 + 3 = -9.
    EXPECT_NEAR (fixture.valueOf (ParamIDs::threshold), -9.0f, 1.0e-4);
    // The whole press, drag and release make one gesture, which is why a single undo returns to
    // -12.
    EXPECT_EQ (gestures.gestures, 1);
    ASSERT_TRUE (fixture.undo());
    EXPECT_NEAR (fixture.valueOf (ParamIDs::threshold), -12.0f, 1.0e-4);
}

TEST (RotaryControl, AnAltClickOrADoubleClickReturnsToTheDefault)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::bandTop, "Band Top", palette::accent, {});
    control.setBounds (0, 0, 110, 128);
    auto& knob = control.getKnob();

    fixture.setValueOf (ParamIDs::bandTop, 15000.0f);
    // The same event serves as press and release: a click that does not move.
    const auto altClick = test::mouseEvent (knob, { 40.0f, 40.0f },
                                            juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    knob.mouseDown (altClick);
    knob.mouseUp (altClick);
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::bandTop), 11000.0f);

    // The alt-click has already restored 11000, so the value is moved away again to give the
    // double click something to do.
    fixture.setValueOf (ParamIDs::bandTop, 15000.0f);
    // Called directly, without the presses and releases JUCE would send first, so the double-click
    // handler alone must do the reset.
    knob.mouseDoubleClick (test::mouseEvent (knob, { 40.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::bandTop), 11000.0f);
}
} // namespace keldaro

/*
 * Checks a segmented selector bound to a plugin parameter, from its geometry and hit areas to its
 * pixels. A test builds a StateFixture, constructs a control on that fixture's state under a
 * parameter ID, drives it by mouse, key or parameter calls, and reads back the selection, the
 * value, gesture counts, repaints or a rendered image. The fixture is declared before the control,
 * so the state outlives the control that uses it. Gesture counters and repaint probes are attached
 * after the setup they must not count.
 */
#include "tests/ui/controls/ControlTestFixture.h"

#include "engine/processor/ParameterLayout.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/UiTestSupport.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
juce::KeyPress key (int code)
{
    // No modifier keys and no text character, so the control has only the key code to go by.
    return juce::KeyPress (code, {}, 0);
}

// The interface language for one test, English again afterwards.
struct ScopedLanguage
{
    // The language is shared by the whole test program, so the destructor has to undo the change,
    // which it does even when a failed ASSERT leaves the test early. The earlier language is not
    // remembered: nesting two of these would leave English as soon as the inner one ends.
    explicit ScopedLanguage (const char* code) { setLanguage (code); }
    ~ScopedLanguage() { setLanguage ("en"); }
};
} // namespace

// The expected numbers follow from margins of 4 and gaps of 2. Three segments in a width of 204
// get (204 - 8 - 4) / 3 = 64 each, and each starts 64 + 2 = 66 after the one before, at 4, 70 and
// 136. The height loses both margins: 30 - 8 = 22.
TEST (SegmentedControl, SegmentsShareTheWidthInsideMarginsAndGaps)
{
    struct Case { int width; int height; int index; juce::Rectangle<float> bounds; };
    // In the rows 10 wide the sum is 10 - 8 - 4 = -2, which is held at 0. Only the sizes collapse;
    // the left edges still count margin and gaps, so segment 2 starts at 4 + 2 * 2 = 8.
    const Case cases[] = {
        { 204, 30, 0, { 4.0f, 4.0f, 64.0f, 22.0f } },
        { 204, 30, 1, { 70.0f, 4.0f, 64.0f, 22.0f } },
        { 204, 30, 2, { 136.0f, 4.0f, 64.0f, 22.0f } },
        { 126, 30, 1, { 64.0f, 4.0f, 58.0f, 22.0f } },   // two segments: (118 - 2) / 2
        { 10, 6, 0, { 4.0f, 4.0f, 0.0f, 0.0f } },        // narrower than margins and gaps: no width, never negative
        { 10, 6, 2, { 8.0f, 4.0f, 0.0f, 0.0f } },
        { 0, 0, 1, { 6.0f, 4.0f, 0.0f, 0.0f } },
    };

    test::StateFixture fixture;

    for (const auto& c : cases)
    {
        // The 126-wide row is the two-choice mode control; the others the three-choice listen control.
        SegmentedControl control (fixture.state, c.width == 126 ? ParamIDs::mode : ParamIDs::listen,
                                  palette::accent, {});
        control.setSize (c.width, c.height);
        EXPECT_EQ (control.segmentBounds (c.index), c.bounds) << c.width << " x " << c.height << ", segment " << c.index;
    }
}

// A gap is split at its middle, so no dead strip lies between neighbours: segment 0 ends at 68,
// segment 1 starts at 70, and the border is 69. The outer segments reach one unit into the
// margins, which makes the whole hit area run from 3 to 201.
TEST (SegmentedControl, HitAreasTakeHalfOfEachGapAndTheFullHeight)
{
    test::StateFixture fixture;
    SegmentedControl control (fixture.state, ParamIDs::listen, palette::accent, {});
    control.setSize (204, 30);

    struct Case { float x; float y; int expected; };
    // Hit ranges are half open: 3.0 already gives segment 0 and 69.0 gives segment 1, while 201.0
    // is outside. Vertically the margins count as well, from 0 up to but not including 30.
    const Case cases[] = {
        { 2.9f, 15.0f, -1 }, { 3.0f, 15.0f, 0 },  { 68.5f, 15.0f, 0 }, { 68.99f, 15.0f, 0 },
        { 69.0f, 15.0f, 1 }, { 134.9f, 15.0f, 1 }, { 135.0f, 15.0f, 2 }, { 200.9f, 15.0f, 2 },
        { 201.0f, 15.0f, -1 }, { 100.0f, 0.0f, 1 }, { 100.0f, 29.9f, 1 }, { 100.0f, 30.0f, -1 },
        { 100.0f, -0.1f, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (control.segmentAt ({ c.x, c.y }), c.expected) << c.x << ", " << c.y;
}

// Here 9 - 8 - 4 is below zero, so the segments have no width, yet half a gap on either side still
// leaves hit areas 2 units wide: 3 to 5, 5 to 7 and 7 to 9. The points at 3, 5 and 9 sit exactly
// on the borders and show which side owns them.
TEST (SegmentedControl, ASqueezedControlStillFindsEachSegmentOnce)
{
    test::StateFixture fixture;
    SegmentedControl control (fixture.state, ParamIDs::listen, palette::accent, {});
    control.setSize (9, 30); // segments of no width at 4, 6 and 8

    EXPECT_EQ (control.segmentAt ({ 3.0f, 10.0f }), 0);
    EXPECT_EQ (control.segmentAt ({ 5.0f, 10.0f }), 1);
    EXPECT_EQ (control.segmentAt ({ 7.5f, 10.0f }), 2);
    EXPECT_EQ (control.segmentAt ({ 9.0f, 10.0f }), -1);
    EXPECT_EQ (control.segmentAt ({ 2.0f, 10.0f }), -1);
}

TEST (SegmentedControl, LabelsAreTheChoicesWithOnlyOffTranslated)
{
    test::StateFixture fixture;

    for (const auto* code : { "en", "ru", "es" })
    {
        // Declared before the controls, so the language is in place when they are built and
        // returns to English only after both are destroyed.
        const ScopedLanguage language (code);
        SegmentedControl listen (fixture.state, ParamIDs::listen, palette::accent, {});
        SegmentedControl mode (fixture.state, ParamIDs::mode, palette::sibilance, {});

        EXPECT_EQ (listen.getLabels(), (juce::StringArray { tr ("Off"), "Band", "Removed" })) << code;
        EXPECT_EQ (mode.getLabels(), (juce::StringArray { "Split", "Wide" })) << code;

        // The comparison with tr() above would also pass if no translation were loaded, since both
        // sides would then read "Off". This check rules that out.
        if (juce::String (code) != "en")
        {
            EXPECT_NE (listen.getLabels()[0], "Off") << code;
        }
    }
}

TEST (SegmentedControl, ClickingAnotherSegmentIsOneCompleteGestureAndOneUndoStep)
{
    test::StateFixture fixture;
    SegmentedControl control (fixture.state, ParamIDs::phase, palette::sibilance, "Phase tip");
    control.setBounds (0, 0, 144, 30);
    control.setVisible (true);
    // Attached once the control is set up, so it counts only what the clicks below cause.
    const test::GestureCounter counter (fixture.parameter (ParamIDs::phase));

    EXPECT_EQ (control.getTooltip(), "Phase tip");
    EXPECT_EQ (control.getTitle(), "Phase");
    EXPECT_EQ (findAccentColour (&control, palette::text), palette::sibilance);

    const auto third = control.segmentBounds (2).getCentre();
    // The press alone selects; no release is sent. At a width of 144 a segment is (144 - 12) / 3 =
    // 44 wide, so the third spans 96 to 140 and the press lands at x = 118.
    control.mouseDown (test::mouseEvent (control, third));
    EXPECT_EQ (counter.gestures, 1);
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::phase), 2.0f);
    EXPECT_EQ (control.getSelectedIndex(), 2);

    // The selected segment again: no gesture, no change, no undo step.
    control.mouseDown (test::mouseEvent (control, third));
    EXPECT_EQ (counter.gestures, 1);
    EXPECT_EQ (counter.changes, 1);

    // Outside every segment: nothing.
    control.mouseDown (test::mouseEvent (control, { 1.0f, 15.0f }));
    EXPECT_EQ (counter.gestures, 1);

    // One undo must restore the starting value, move the selection back with it and leave nothing
    // further to undo. A click recorded as several steps would fail one of these checks.
    ASSERT_TRUE (fixture.undo());
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::phase), 0.0f);
    EXPECT_EQ (control.getSelectedIndex(), 0);
    EXPECT_FALSE (fixture.undoManager.canUndo());
}

// Return and space step forward and wrap over the three choices, so 2 goes to 0. Left and up step
// back, right and down step forward, and the arrows are held at the ends, so 0 stays 0 and 2 stays
// 2.
TEST (SegmentedControl, KeysWrapOnReturnAndSpaceAndStopAtTheEndsOnArrows)
{
    struct Case { int start; int keyCode; int expected; };
    const Case cases[] = {
        { 0, juce::KeyPress::returnKey, 1 }, { 2, juce::KeyPress::returnKey, 0 }, { 2, juce::KeyPress::spaceKey, 0 },
        { 1, juce::KeyPress::spaceKey, 2 },  { 1, juce::KeyPress::leftKey, 0 },   { 0, juce::KeyPress::leftKey, 0 },
        { 0, juce::KeyPress::upKey, 0 },     { 2, juce::KeyPress::upKey, 1 },     { 1, juce::KeyPress::rightKey, 2 },
        { 2, juce::KeyPress::rightKey, 2 },  { 2, juce::KeyPress::downKey, 2 },   { 0, juce::KeyPress::downKey, 1 },
    };

    for (const auto& c : cases)
    {
        test::StateFixture fixture;
        SegmentedControl control (fixture.state, ParamIDs::stereo, palette::accent, {});
        fixture.setValueOf (ParamIDs::stereo, (float) c.start);
        const test::GestureCounter counter (fixture.parameter (ParamIDs::stereo));

        // The key counts as handled even when it cannot move the selection, as with left at 0.
        EXPECT_TRUE (control.keyPressed (key (c.keyCode))) << c.start << " key " << c.keyCode;
        EXPECT_EQ (control.getSelectedIndex(), c.expected) << c.start << " key " << c.keyCode;
        EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::stereo), (float) c.expected);
        // An arrow held at the end must not open a gesture at all, not even an empty one.
        EXPECT_EQ (counter.gestures, c.start != c.expected ? 1 : 0) << c.start << " key " << c.keyCode;
    }

    test::StateFixture fixture;
    SegmentedControl control (fixture.state, ParamIDs::stereo, palette::accent, {});
    // Keys the control has no use for must be refused, because JUCE offers a key to the parent
    // component only when the focused one returns false.
    EXPECT_FALSE (control.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (control.keyPressed (key (juce::KeyPress::homeKey)));
    EXPECT_FALSE (control.keyPressed (key (juce::KeyPress::escapeKey)));
}

TEST (SegmentedControl, FollowsTheParameterAndRepaintsOnlyWhenTheSelectionMoves)
{
    test::StateFixture fixture;
    fixture.setValueOf (ParamIDs::listen, 1.0f);
    // Built after the value was set, so the right index can only come from reading the parameter,
    // not from a later change notice.
    SegmentedControl control (fixture.state, ParamIDs::listen, palette::accent, {});
    EXPECT_EQ (control.getSelectedIndex(), 1); // at once, from construction

    control.setBounds (0, 0, 218, 30);
    control.setVisible (true);
    test::RepaintProbe probe (control);

    fixture.setValueOf (ParamIDs::listen, 2.0f);
    EXPECT_EQ (control.getSelectedIndex(), 2);
    EXPECT_EQ (probe.totalRepaints(), 1);

    fixture.setValueOf (ParamIDs::listen, 2.0f);
    EXPECT_EQ (probe.totalRepaints(), 1);
}

TEST (SegmentedControl, HoverFollowsTheMouseAndRepaintsOnlyOnAChange)
{
    test::StateFixture fixture;
    SegmentedControl control (fixture.state, ParamIDs::listen, palette::accent, {});
    control.setBounds (0, 0, 204, 30);
    control.setVisible (true);
    test::RepaintProbe probe (control);

    // At this width the hit areas are 3 to 69, 69 to 135 and 135 to 201. So 80 and 90 are both in
    // segment 1 and share one repaint, 202 is outside and adds the second, 150 enters segment 2
    // for the third, and leaving the control adds the fourth.
    control.mouseMove (test::mouseEvent (control, { 80.0f, 15.0f }, juce::ModifierKeys()));
    EXPECT_EQ (control.getHoverIndex(), 1);
    control.mouseMove (test::mouseEvent (control, { 90.0f, 12.0f }, juce::ModifierKeys()));
    EXPECT_EQ (probe.totalRepaints(), 1);
    control.mouseMove (test::mouseEvent (control, { 202.0f, 12.0f }, juce::ModifierKeys()));
    EXPECT_EQ (control.getHoverIndex(), -1);
    EXPECT_EQ (probe.totalRepaints(), 2);
    control.mouseMove (test::mouseEvent (control, { 150.0f, 12.0f }, juce::ModifierKeys()));
    control.mouseExit (test::mouseEvent (control, { 250.0f, 12.0f }, juce::ModifierKeys()));
    EXPECT_EQ (control.getHoverIndex(), -1);
    EXPECT_EQ (probe.totalRepaints(), 4);
}

// A continuous parameter has no choices, so there are no labels and no segments to hit. The
// stepping keys are still consumed but must change nothing; wrapping over a count of zero has no
// meaning, so the empty case needs its own handling.
TEST (SegmentedControl, AParameterThatIsNotAChoiceGivesAnEmptyTrack)
{
    test::StateFixture fixture;
    SegmentedControl control (fixture.state, ParamIDs::threshold, palette::accent, {});
    control.setBounds (0, 0, 144, 30);
    const test::GestureCounter counter (fixture.parameter (ParamIDs::threshold));

    EXPECT_TRUE (control.getLabels().isEmpty());
    EXPECT_EQ (control.segmentAt ({ 20.0f, 15.0f }), -1);
    control.mouseDown (test::mouseEvent (control, { 20.0f, 15.0f }));

    for (const auto code : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::leftKey,
                             juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey })
        EXPECT_TRUE (control.keyPressed (key (code))) << code;

    EXPECT_EQ (counter.changes, 0);
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::threshold), -12.0f);

    // Only the track: the well colour inside, nothing lit.
    const auto image = test::renderComponent (control);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 20, 15), palette::well, 2));
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 120, 15), palette::well, 2));
}

TEST (SegmentedControl, TheSelectedSegmentIsLitInTheAccentAndTheHoveredOneFaintlyFilled)
{
    test::StateFixture fixture;
    fixture.setValueOf (ParamIDs::listen, 2.0f);
    SegmentedControl control (fixture.state, ParamIDs::listen, juce::Colour (0xff20c060), {});
    control.setBounds (0, 0, 204, 30);
    // Taken before the hover starts, as a baseline from the same control: any difference between
    // the two images comes from the mouse move alone.
    const auto before = test::renderComponent (control);
    control.mouseMove (test::mouseEvent (control, { 80.0f, 15.0f }, juce::ModifierKeys()));
    const auto image = test::renderComponent (control);

    // Points clear of the labels, 10 units in from each segment's left edge.
    const auto plain = test::pixelAt (image, 4 + 10, 15);
    const auto lit = test::pixelAt (image, 136 + 10, 15);
    EXPECT_TRUE (test::coloursClose (plain, palette::well, 2));
    EXPECT_EQ (plain, test::pixelAt (before, 4 + 10, 15));

    // The hovered segment is lifted by a faint white, and only while hovered.
    const auto hovered = test::pixelAt (image, 70 + 10, 8);
    const auto unhovered = test::pixelAt (before, 70 + 10, 8);
    EXPECT_TRUE (test::coloursClose (unhovered, palette::well, 2));
    // This check and the next bracket the effect. The brightness must rise by more than 0.01, yet
    // the colour must stay within 24 of the unhovered one, so a strong fill fails just as a
    // missing one does.
    EXPECT_GT (hovered.getBrightness(), unhovered.getBrightness() + 0.01f);
    EXPECT_TRUE (test::coloursClose (hovered, unhovered, 24));

    EXPECT_FALSE (test::coloursClose (lit, palette::well, 6));
    EXPECT_GT (lit.getGreen(), palette::well.getGreen());

    // The lit label is drawn in the lit text colour of the accent, the others in the secondary text colour.
    EXPECT_GT (test::pixelsNear (image, control.segmentBounds (2).toNearestInt(), litTextColour (juce::Colour (0xff20c060)), 12), 0);
    EXPECT_GT (test::pixelsNear (image, control.segmentBounds (1).toNearestInt(), palette::textSecondary, 12), 0);
    // Segment 1 is the hovered one, so finding none of the lit colour also shows that hovering
    // does not light a label.
    EXPECT_EQ (test::pixelsNear (image, control.segmentBounds (1).toNearestInt(), litTextColour (juce::Colour (0xff20c060)), 12), 0);
}
namespace
{
// The columns holding pixels of colour within rows of area: first and one past the last.
juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Stays empty when no pixel matches. The first hit replaces the range instead of joining it,
    // because a union with the default range would pull the start to 0. Later hits stretch it over
    // the blank columns between letters, so the length is the extent of the text, not a count of
    // inked columns.
    juce::Range<int> columns;

    for (int x = area.getX(); x < area.getRight(); ++x)
        if (test::pixelsNear (image, { x, area.getY(), 1, area.getHeight() }, colour, 40) > 0)
            columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith (juce::Range<int> (x, x + 1));

    return columns;
}
} // namespace

TEST (SegmentedControlLabels, ALabelTooWideAtElevenAndAHalfIsDrawnAtTen)
{
    // Width chosen so that "Removed" (an unselected label) fits at 10 units but not at 11.5.
    const auto wide = textWidth (cachedFont (11.5f, 400, 0.0f), "Removed");
    const auto narrow = textWidth (cachedFont (10.0f, 400, 0.0f), "Removed");
    ASSERT_GT (wide, narrow + 2.0f);
    // The midpoint of both widths plus 4 gives the segment; three segments plus 12 for margins and
    // gaps give the control. The assertion above keeps the midpoint more than 1 unit from either
    // width, so rounding the control up, which adds less than a third of a unit per segment,
    // cannot tip the choice of size.
    const auto segment = (wide + narrow) * 0.5f + 4.0f;

    test::StateFixture fixture;
    SegmentedControl control (fixture.state, ParamIDs::listen, palette::accent, {});
    control.setBounds (0, 0, (int) std::ceil (3.0f * segment + 12.0f), 30);

    const auto image = test::renderComponent (control);
    const auto ink = inkColumns (image, control.segmentBounds (2).toNearestInt(), palette::textSecondary);
    // Ink is rarely exactly as wide as the measured text, because of the space beside glyphs and
    // antialiasing, so the test asks which of the two widths is nearer.
    EXPECT_LT (std::abs ((float) ink.getLength() - narrow), std::abs ((float) ink.getLength() - wide))
        << "ink " << ink.getLength() << ", 10 units " << narrow << ", 11.5 units " << wide;
}

TEST (SegmentedControlLabels, ALabelThatStillDoesNotFitRunsOverBothEdgesWhole)
{
    test::StateFixture fixture (test::fixtureLayout());
    SegmentedControl control (fixture.state, test::fixtureIds::wordy, juce::Colour (0xff20c060), {});
    control.setBounds (0, 0, 100, 30); // segments of 29 units; the selected label is far wider

    // Measured at weight 600 because this label is the selected one; the unselected label in the
    // test above is measured at 400.
    const auto labelWidth = textWidth (cachedFont (10.0f, 600, 0.0f), "Extraordinarily");
    ASSERT_GT (labelWidth, 40.0f);

    const auto image = test::renderComponent (control);
    const auto lit = litTextColour (juce::Colour (0xff20c060));

    // Ink over both neighbours, centred on the segment: every letter is drawn.
    const auto segment = control.segmentBounds (1);
    // Searches the full width of the control, not just the segment. The neighbours' own labels are
    // not drawn in the lit colour, so whatever is found belongs to the selected label.
    const auto ink = inkColumns (image, { 0, 4, 100, 22 }, lit);
    EXPECT_LT (ink.getStart(), (int) segment.getX());
    EXPECT_GT (ink.getEnd(), (int) segment.getRight() + 2);
    // A label cut off or pushed to one side would move the middle of its ink away from the middle
    // of the segment.
    EXPECT_NEAR ((float) (ink.getStart() + ink.getEnd()) * 0.5f, segment.getCentreX(), 2.0f);
}
} // namespace keldaro

/*
 * Covers control behaviour that needs a real window: focus frames and a drop-down list. A control
 * is shown through test::OnScreen, then the message loop runs until the focus or popup request has
 * taken effect. The focus tests share the global switch showFocusFrames and judge the result by
 * counting pixels of a colour. Each OnScreen is declared after the component it shows, so it is
 * destroyed first.
 */
#include "tests/ui/controls/ControlTestFixture.h"
#include "tests/support/window/WindowTestSupport.h"

#include "engine/processor/ParameterLayout.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/UiTestSupport.h"
#include "ui/controls/ChoiceControl.h"
#include "ui/controls/RotaryControl.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
// Focus frames on for one test, off again afterwards.
struct ScopedFocusFrames
{
    explicit ScopedFocusFrames (bool on) { showFocusFrames = on; }
    // Resets to off, not to the earlier value, so these must not be nested.
    ~ScopedFocusFrames() { showFocusFrames = false; }
};

bool focus (juce::Component& c)
{
    c.grabKeyboardFocus();
    // Focus may arrive only after messages have run, hence the wait; false means it never came.
    // The argument false asks about this component itself, not its children.
    return test::runMessageLoopUntil ([&] { return c.hasKeyboardFocus (false); }, 5000);
}
} // namespace

TEST (FocusFrames, AFocusedKnobLightsItsValueOnlyWhileFramesAreShown)
{
    test::StateFixture fixture;
    RotaryControl control (fixture.state, ParamIDs::ratio, "Ratio", palette::accent, {});
    const test::OnScreen onScreen (control, { 100, 100, 72, 104 });
    ASSERT_TRUE (focus (control.getKnob()));
    const juce::Rectangle<int> valueRow (0, 88, 72, 14);

    // The knob keeps the focus through both passes, so the switch is the only difference between
    // the images.
    for (const auto framesOn : { false, true })
    {
        const ScopedFocusFrames frames (framesOn);
        const auto image = test::renderComponent (control);

        EXPECT_EQ (test::pixelsNear (image, valueRow, palette::accentBright, 10) > 0, framesOn) << framesOn;
        EXPECT_EQ (test::pixelsNear (image, valueRow, palette::text, 10) > 0, ! framesOn) << framesOn;
    }
}

TEST (FocusFrames, ASegmentedControlFramesItsTrackOnlyWhileFocusedWithFramesShown)
{
    test::StateFixture fixture;
    juce::Component window;
    SegmentedControl control (fixture.state, ParamIDs::mode, palette::sibilance, {});
    SegmentedControl other (fixture.state, ParamIDs::phase, palette::sibilance, {});
    window.addAndMakeVisible (control);
    window.addAndMakeVisible (other);
    control.setBounds (0, 0, 126, 30);
    other.setBounds (0, 40, 144, 30);
    const test::OnScreen onScreen (window, { 100, 100, 200, 80 });

    const auto frameColour = palette::accentBright.withAlpha ((juce::uint8) 0xCC);
    // Renders afresh on each call. The strip is the top two rows, 80 pixels across, so at most 160
    // pixels can match.
    const auto frameAt = [&] { return test::pixelsNear (test::renderComponent (control), { 20, 0, 80, 2 }, frameColour, 16); };

    const ScopedFocusFrames frames (true);
    // The second control exists to hold the focus, giving a reading with frames switched on but
    // this control unfocused.
    ASSERT_TRUE (focus (other));
    EXPECT_EQ (frameAt(), 0);

    {
        test::RepaintProbe probe (control);
        ASSERT_TRUE (focus (control));
        EXPECT_GT (probe.totalRepaints(), 0); // drawn at once
    }
    EXPECT_GT (frameAt(), 20);

    showFocusFrames = false;
    EXPECT_EQ (frameAt(), 0);
}

TEST (ChoicePopup, PickingFromTheDropDownSetsTheParameter)
{
    test::StateFixture fixture;
    ChoiceControl control (fixture.state, ParamIDs::stereo, "Stereo", palette::accent, {});
    const test::OnScreen onScreen (control, { 100, 100, 144, 30 });
    const test::GestureCounter counter (fixture.parameter (ParamIDs::stereo));
    auto& box = control.getComboBox();

    box.showPopup();
    ASSERT_TRUE (test::waitForModal());
    // The list opens on the current item, Linked; one step down is Mid.
    test::pickMenuItem (1);
    ASSERT_TRUE (test::waitUntilNoModal());
    // The menu can be gone before its result reaches the parameter, so the gesture is awaited
    // separately.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return counter.gestures > 0; }, 5000));

    EXPECT_EQ (counter.gestures, 1);
    // Item IDs start at 1, because 0 means no selection in a JUCE combo box; ID 2 is therefore
    // choice index 1.
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_FLOAT_EQ (fixture.valueOf (ParamIDs::stereo), 1.0f);
}
} // namespace keldaro

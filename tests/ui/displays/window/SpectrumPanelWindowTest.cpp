// The spectrum panel in a real window: the pointer moved over each zone gives its hover, its
// cursor and its tooltip, taken from where the pointer really is.
#include "tests/support/TestSupport.h"
#include "tests/support/window/WindowTestSupport.h"
#include "tests/ui/displays/SpectrumPanelRig.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
using Zone = SpectrumPanel::Zone;

} // namespace

TEST (SpectrumPanelWindow, ThePointerOverEachZoneGivesItsCursorAndTooltip)
{
    test::SpectrumPanelRig rig;
    auto& panel = *rig.panel;
    panel.setTopLeftPosition (40, 40);
    panel.addToDesktop (0);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return panel.isShowing(); }, 5000));
    test::runMessageLoop (100);

    const auto& g = rig.geometry();
    const auto xf = g.frequencyToX (3000.0f), xb = g.frequencyToX (11000.0f), ty = g.thresholdToY (-12.0f);

    struct Case { Zone zone; juce::Point<float> at; juce::MouseCursor cursor; };
    const Case cases[] = {
        { Zone::frequencyEdge, { xf, 100.0f }, juce::MouseCursor::LeftRightResizeCursor },
        { Zone::band, { (xf + xb) * 0.5f, ty > 90.0f ? ty - 25.0f : ty + 25.0f }, panel.handCursor },
        { Zone::threshold, { (xf + xb) * 0.5f, ty }, juce::MouseCursor::UpDownResizeCursor },
        { Zone::bandTopEdge, { xb, 100.0f }, juce::MouseCursor::LeftRightResizeCursor },
        { Zone::none, { 200.0f, 100.0f }, juce::MouseCursor::NormalCursor },
    };

    // Entering the window is only an enter; the moves that follow are what the panel follows.
    ASSERT_TRUE (test::movePointerTo (panel.localPointToGlobal (juce::Point<int> (150, 120))));
    test::runMessageLoop (200);

    for (const auto& c : cases)
    {
        ASSERT_TRUE (test::movePointerTo (panel.localPointToGlobal (c.at).roundToInt()));
        // Nothing here may ask the server where the pointer is until the motion has arrived.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return panel.getHoverZone() == c.zone; }, 3000)) << (int) c.zone;
        EXPECT_LT (panel.getMouseXYRelative().toFloat().getDistanceFrom (c.at), 1.0f) << (int) c.zone;

        EXPECT_TRUE (panel.getMouseCursor() == c.cursor) << (int) c.zone;
        EXPECT_EQ (panel.getTooltip(), SpectrumPanel::tooltipText (c.zone)) << (int) c.zone;
    }

    panel.removeFromDesktop();
}
} // namespace keldaro

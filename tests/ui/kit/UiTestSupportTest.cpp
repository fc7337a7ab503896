/*
 * Checks the UI test helpers themselves: the repaint probe has to tell whole repaints from partial
 * ones on a component without a window, and a rendered picture has to follow its scale.
 */
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
struct Square : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
};
} // namespace

TEST (UiTestSupport, TheProbeSeesWholeAndPartialRepaintsOfAVisibleComponentWithoutAWindow)
{
    Square square;
    square.setBounds (0, 0, 40, 20);
    square.setVisible (true);
    {
        test::RepaintProbe probe (square);
        square.repaint();
        square.repaint (2, 3, 4, 5);
        EXPECT_EQ (probe.wholeRepaints(), 1);
        ASSERT_EQ (probe.areaRepaints().size(), 1u);
        EXPECT_EQ (probe.areaRepaints()[0], juce::Rectangle<int> (2, 3, 4, 5));
        probe.clear();
        EXPECT_EQ (probe.totalRepaints(), 0);
    }

    const auto image = test::renderComponent (square, 2.0f);
    // At scale 2 the 40 x 20 square gives 80 x 40 pixels, so (79, 39) is the last one.
    EXPECT_EQ (image.getWidth(), 80);
    EXPECT_EQ (test::pixelAt (image, 79, 39), juce::Colours::red);
}
} // namespace keldaro

/*
 * Checks when an activity lamp repaints as its level changes, and what it looks like dark and lit.
 * The lamp keeps the level it last showed, and a new level is compared with that one, so a change
 * too small to see is neither stored nor painted. Rendered pixels cover the rest.
 */
#include "editor/widgets/ActivityLed.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace keldaro
{
TEST (ActivityLed, RepaintsOnlyForAVisibleStepOrWhenItGoesDarkOrLeavesDark)
{
    struct Case
    {
        float from, to;
        bool repaints;
    };

    const Case cases[] = {
        { 0.5f, 0.51f, false },
        { 0.5f, 0.53f, true },
        { 0.5f, 0.47f, true },
        { 0.01f, 0.0f, true },  // goes fully dark at once
        { 0.0f, 0.01f, true },  // and leaves dark at once
        { 0.0f, 0.0f, false },
        { 1.0f, 0.99f, false },
    };

    for (const auto& c : cases)
    {
        ActivityLed led ("MIC", juce::Colours::red);
        led.setBounds (0, 0, 60, 20);
        led.setVisible (true);
        // Written directly and not through setLevel(), so that the starting level is exact
        // whatever the step rule would make of it.
        led.level = c.from;

        test::RepaintProbe probe (led);
        led.setLevel (c.to);

        EXPECT_EQ (probe.totalRepaints() > 0, c.repaints) << c.from << " -> " << c.to;
        // An ignored step must leave the old level in place, since the next step is measured from
        // it.
        EXPECT_EQ (led.level, c.repaints ? c.to : c.from) << c.from << " -> " << c.to;
    }
}

TEST (ActivityLed, SmallStepsAddUpAgainstTheLevelLastShown)
{
    ActivityLed led ("MIC", juce::Colours::red);
    led.setBounds (0, 0, 60, 20);
    led.setVisible (true);
    led.setLevel (0.5f);

    test::RepaintProbe probe (led);
    led.setLevel (0.51f);
    led.setLevel (0.515f);
    EXPECT_EQ (probe.totalRepaints(), 0);

    // This is only 0.015 above the previous call but 0.03 above the 0.5 last shown, so it
    // repaints.
    led.setLevel (0.53f);
    EXPECT_EQ (probe.totalRepaints(), 1);
}

TEST (ActivityLed, ADarkLampStillShowsItsColourFaintlyAndWithoutGlow)
{
    const auto colour = juce::Colour (0xFF5EE0B0);
    ActivityLed led ("", colour);
    led.setBounds (0, 0, 40, 20);

    // The dot is centred at (5, 10.5), 7 across; its glow would reach 9.1 from the centre.
    const auto dark = test::renderComponent (led);
    const auto dot = test::pixelAt (dark, 5, 10);
    EXPECT_EQ (dot.getAlpha(), 56);
    EXPECT_TRUE (test::coloursClose (dot.withAlpha ((juce::uint8) 255), colour, 3));
    // This pixel lies about 5.5 from the dot's centre: outside its radius of 3.5 but within the
    // glow's reach of 9.1, so it tells the two apart.
    EXPECT_EQ (test::pixelAt (dark, 10, 10).getAlpha(), 0);

    led.setLevel (1.0f);
    const auto lit = test::renderComponent (led);
    EXPECT_TRUE (test::coloursClose (test::pixelAt (lit, 5, 10), colour, 2));
    EXPECT_GT (test::pixelAt (lit, 10, 10).getAlpha(), 0);
}
} // namespace keldaro

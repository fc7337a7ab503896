/*
 * Checks how an accent colour stored on a component is looked up: the search starts at the
 * component itself, climbs through its parents and ends with the caller's fallback.
 */
#include "ui/kit/ComponentProperties.h"

#include <gtest/gtest.h>

namespace keldaro
{
TEST (ComponentProperties, TheAccentIsTheNearestOneUpTheTree)
{
    // addChildComponent takes no ownership, so these can live on the stack; the child is destroyed
    // first, before the parents it is attached to.
    juce::Component grandparent, parent, child;
    grandparent.addChildComponent (parent);
    parent.addChildComponent (child);
    const auto fallback = juce::Colour (0xFF123456);

    EXPECT_EQ (findAccentColour (&child, fallback), fallback) << "none anywhere";
    // A null start is allowed and gives the fallback.
    EXPECT_EQ (findAccentColour (nullptr, fallback), fallback);

    setAccentColour (grandparent, juce::Colour (0xFFEEA24A));
    EXPECT_EQ (findAccentColour (&child, fallback), juce::Colour (0xFFEEA24A)) << "from the grandparent";

    setAccentColour (parent, juce::Colour (0x802BB8E6));
    EXPECT_EQ (findAccentColour (&child, fallback), juce::Colour (0x802BB8E6)) << "from the parent, the nearer";

    setAccentColour (child, juce::Colour (0xFFFF3B4E));
    EXPECT_EQ (findAccentColour (&child, fallback), juce::Colour (0xFFFF3B4E)) << "its own";
    EXPECT_EQ (findAccentColour (&parent, fallback), juce::Colour (0x802BB8E6)) << "a child's is not seen above it";

    // Kept as an int: colours with the top bit set survive the round trip.
    EXPECT_TRUE (child.getProperties()[properties::accent].isInt());
}
} // namespace keldaro

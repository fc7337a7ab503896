#include "ui/kit/HandCursor.h"

#include <gtest/gtest.h>

namespace keldaro
{
// The hand in its 16-unit grid: the palm spans 3.5 to 13 across and 6 to 14 down, the fingers
// stand on it from 3.5 down, the thumb reaches out to 1.5 at the left.
TEST (HandCursor, IsAWhiteHandWithADarkOutlineOnATransparentGround)
{
    for (const int size : { 16, 32 })
    {
        const auto image = drawDraggingHand (size);
        ASSERT_EQ (image.getWidth(), size);
        ASSERT_EQ (image.getHeight(), size);
        const auto at = [&image, size] (float x, float y)
        { return image.getPixelAt (juce::roundToInt (x * (float) size / 16.0f), juce::roundToInt (y * (float) size / 16.0f)); };

        // The palm and a finger are white and opaque.
        for (const auto p : { juce::Point<float> (8.0f, 11.0f), juce::Point<float> (7.0f, 5.0f) })
        {
            const auto c = at (p.x, p.y);
            EXPECT_EQ (c.getAlpha(), 255) << size << " at " << p.toString();
            EXPECT_GT (c.getBrightness(), 0.9f) << size << " at " << p.toString();
        }

        // Just outside the palm's bottom edge: the outline, dark and opaque.
        const auto edge = at (8.0f, 14.4f);
        EXPECT_GT (edge.getAlpha(), 128) << size;
        EXPECT_LT (edge.getBrightness(), 0.3f) << size;

        // The corners are clear, so the cursor is the hand's shape only.
        for (const auto p : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (15.0f, 0.0f), juce::Point<float> (0.0f, 15.0f),
                              juce::Point<float> (15.0f, 15.0f) })
            EXPECT_EQ (at (p.x, p.y).getAlpha(), 0) << size << " at " << p.toString();
    }
}
} // namespace keldaro

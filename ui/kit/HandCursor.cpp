#include "ui/kit/HandCursor.h"

namespace keldaro
{
namespace
{
    constexpr int cursorSize = 32;

    // The hand in a 16 x 16 grid: the palm, four curled fingers along its top and the thumb
    // folded in at its left.
    juce::Path handOutline()
    {
        juce::Path hand;
        hand.addRoundedRectangle (3.5f, 6.0f, 9.5f, 8.0f, 3.0f);

        for (int finger = 0; finger < 4; ++finger)
            hand.addRoundedRectangle (3.5f + 2.4f * (float) finger, 3.5f, 2.4f, 5.0f, 1.2f);

        hand.addRoundedRectangle (1.5f, 7.5f, 4.0f, 3.2f, 1.6f);
        return hand;
    }
} // namespace

juce::Image drawDraggingHand (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) size / 16.0f));

    // One outline round the whole hand, then the fill, then the creases between the fingers.
    juce::Path hand = handOutline();
    juce::Path outline;
    juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, hand);
    g.setColour (juce::Colour (0xff161a20));
    g.fillPath (outline);
    g.setColour (juce::Colours::white);
    g.fillPath (hand);

    g.setColour (juce::Colour (0xff161a20));

    for (int crease = 1; crease < 4; ++crease)
    {
        const auto x = 3.5f + 2.4f * (float) crease;
        g.drawLine (x, 4.2f, x, 8.2f, 0.7f);
    }

    return image;
}

juce::MouseCursor makeDraggingHandCursor()
{
    return juce::MouseCursor (drawDraggingHand (cursorSize), cursorSize / 2, cursorSize / 2);
}
} // namespace keldaro

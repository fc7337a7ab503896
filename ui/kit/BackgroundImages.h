#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldaro
{
// The window's backdrop rendered at one scale: the full picture (1440 x 900 design units at
// scale pixels per unit) and a blurred copy at a quarter of its size in each direction, which
// the glass painters draw behind every glass panel. Replaced whole when the scale changes.
struct BackgroundImages
{
    juce::Image image;
    juce::Image blurred;
    float scale = 1.0f;

    // The blurred copy scaled up to the size of image with the glass tint laid over it: what a
    // glass panel shows before its sheen, ready to be copied pixel for pixel.
    juce::Image glass;
};
} // namespace keldaro

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldaro
{
// One glass panel painted into the backdrop, in the 1440 x 900 design space.
struct BackdropPanel
{
    juce::Rectangle<int> bounds;
    float cornerRadius = 0.0f;
};
} // namespace keldaro

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldaro
{
// What the editor's 33 ms clock drives: every display and bar that moves on screen. tick polls
// the object's data and asks for a repaint only when what it shows has changed; paintGrid draws
// a display's static layer (scales, grid, captions), which its paint draws first. No animated
// object owns a timer or a thread.
struct Animated
{
    virtual ~Animated() = default;
    virtual void tick() = 0;
    virtual void paintGrid (juce::Graphics&) {}
};
} // namespace keldaro

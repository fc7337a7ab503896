#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldaro
{
// A short idle message centred in area, at most two lines, 20 units in from each side.
void drawCentredMessage (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour colour);
} // namespace keldaro

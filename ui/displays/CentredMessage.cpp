/*
 * Draws a short text in the middle of an area, taking the side margins off first and holding the
 * box at zero width when the area is narrower than both margins together.
 */
#include "ui/displays/CentredMessage.h"

#include "ui/kit/Fonts.h"

#include <algorithm>

namespace keldaro
{
void drawCentredMessage (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (cachedFont (11.0f, 400, 0.0f));
    const juce::Rectangle<int> box (juce::roundToInt (area.getX() + 20.0f), juce::roundToInt (area.getY()),
                                    juce::roundToInt (std::max (area.getWidth() - 40.0f, 0.0f)),
                                    juce::roundToInt (std::max (area.getHeight(), 0.0f)));
    g.drawFittedText (text, box, juce::Justification::centred, 2);
}
} // namespace keldaro

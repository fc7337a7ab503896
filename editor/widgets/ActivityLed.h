#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// A labelled lamp of the header bar: a small dot in its colour that glows with a level from 0
// (dark, but still faintly coloured) to 1 (fully lit), with a short label to its right. The
// owner sets the tooltip.
class ActivityLed : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    ActivityLed (const juce::String& label, juce::Colour colour);

    // Takes the new level, and repaints, only when it moved by more than 0.02 or when exactly
    // one of the old and new levels is 0 (the lamp goes fully dark, and leaves dark, at once).
    void setLevel (float newLevel);

    void paint (juce::Graphics& g) override;

    juce::String label;
    juce::Colour colour;
    float level = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityLed)
};
} // namespace keldaro

#pragma once

#include "ui/controls/Knob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace keldaro
{
// One continuous parameter as a caption, a knob and its value text, stacked. The caption is
// given in English and shown upper-cased; the tooltip is given already translated. Set knobSize
// and valueToText right after construction (then lay the control out again).
class RotaryControl : public juce::Component,
                      private juce::Slider::Listener
{
public:
    // The parameter must exist in the state.
    RotaryControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                   const juce::String& caption, juce::Colour accent, const juce::String& tooltip);
    ~RotaryControl() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Formats the value text; when empty, the knob's own text for its value is shown.
    std::function<juce::String (double)> valueToText;

    // The knob's diameter in design units.
    int knobSize = 54;

    Knob& getKnob() noexcept { return knob; }

    // The knob's diameter for the current width: min(width - 4, knobSize).
    int knobDiameter() const noexcept;

private:
    void sliderValueChanged (juce::Slider*) override;

    juce::String caption; // upper-cased
    Knob knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotaryControl)
};
} // namespace keldaro

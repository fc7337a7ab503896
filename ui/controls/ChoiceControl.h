#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace keldaro
{
// A choice parameter as a drop-down. Choice i is item ID i + 1, its name translated; the box
// and the parameter follow each other through those IDs, so a choice without an item never
// shifts the others. The title is the box's accessibility title and is not drawn. Message
// thread only.
class ChoiceControl : public juce::Component
{
public:
    // Without a parameter of this ID in the state the box stays unbound.
    ChoiceControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                   const juce::String& title, juce::Colour accent, const juce::String& tooltip);
    ~ChoiceControl() override;

    void resized() override;

    juce::ComboBox& getComboBox() noexcept { return comboBox; }

private:
    void parameterChanged (float value);
    void boxChanged();

    juce::ComboBox comboBox;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceControl)
};
} // namespace keldaro

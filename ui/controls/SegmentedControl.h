#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace keldaro
{
// A choice parameter as a row of segments, the selected one lit in the control's accent. A
// click or a key selects a segment as one complete gesture (one undo step), and only when the
// selection changes; the lit segment follows the parameter. Message thread only.
class SegmentedControl : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    // The parameter must exist in the state. A parameter that is not a choice gives a control
    // without segments.
    SegmentedControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                      juce::Colour accent, const juce::String& tooltip);
    ~SegmentedControl() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (juce::Component::FocusChangeType cause) override;
    void focusLost (juce::Component::FocusChangeType cause) override;

    // The segment whose hit area holds the point (each takes half of the gaps beside it and the
    // full height of the control); -1 for none.
    int segmentAt (juce::Point<float> position) const;

    // The drawn rectangle of segment index: a 4-unit margin all round and 2-unit gaps.
    juce::Rectangle<float> segmentBounds (int index) const;

    const juce::StringArray& getLabels() const noexcept { return labels; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getHoverIndex() const noexcept { return hoverIndex; }

private:
    float segmentWidth() const;
    void select (int index);
    void parameterChanged (float value);

    juce::StringArray labels;
    int selectedIndex = 0;
    int hoverIndex = -1;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};
} // namespace keldaro

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace keldaro
{
// A rotary slider bound to one parameter. On top of JUCE's slider it steps with the arrow keys
// (Shift for fine steps), returns to the default on Home, Backspace or Delete, offers "Reset to
// Default" and "Enter Value..." on a right click, and opens an undo transaction for every change
// it makes. The look and feel draws it. Message thread only.
class Knob : public juce::Slider
{
public:
    // undoManager may be null.
    Knob (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The right-click menu: the parameter and its value as a header, then "Reset to Default" and
    // "Enter Value...". Shown asynchronously; does nothing when the knob is gone by then.
    void showContextMenu();

    // A modal prompt for a typed value, parsed by the parameter's own text conversion.
    void promptForValue();

    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

    // Whether a typed value has a number in it at all (a digit, or an infinity); a text without
    // one leaves the knob as it is.
    static bool textHoldsANumber (const juce::String& text);

    // The parameter's default, in the knob's value range.
    double defaultValue() const;

private:
    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;

    // The press now held opened the menu: its drag, release and double click are not the slider's.
    bool menuPress = false;

    void beginTransaction (const juce::String& name = {});
    void setValueAsOneStep (double newValue);
    void applyTypedText (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace keldaro

#pragma once

// PLACEHOLDER: the preset manager replaces this file. The processor uses exactly the calls below.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace keldaro
{
class PresetManager
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& state, juce::UndoManager* undoManager);

    int getNumPresets() const;
    juce::String getPresetName (int index) const;
    int getCurrentIndex() const;
    bool loadPreset (int index);

    std::unique_ptr<juce::XmlElement> createState() const;
    bool restoreState (const juce::XmlElement& element);

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager* undo;
};
} // namespace keldaro

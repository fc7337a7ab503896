#pragma once

#include "engine/processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace keldaro::test
{
// A bare processor holding a value tree state (the program's layout unless another is given)
// with its own undo manager: the fixture every control test binds to.
class StateFixture : public juce::AudioProcessor
{
public:
    StateFixture() : StateFixture (createParameterLayout()) {}

    explicit StateFixture (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, &undoManager, "FIXTURE", std::move (layout))
    {
    }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *state.getParameter (id); }

    // The parameter's value in its own units.
    float valueOf (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void setValueOf (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    // The value tree state writes parameter changes into its tree (and so into the undo history)
    // only on its timer; this writes them now.
    void flush() { state.copyState(); }

    // Flushes, then undoes one step.
    bool undo()
    {
        flush();
        return undoManager.undo();
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;

    const juce::String getName() const override { return "fixture"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// A layout with one parameter of each shape the controls must handle beyond the program's own.
namespace fixtureIds
{
inline constexpr const char* plain = "plain";     // 0..100, no interval, default 50
inline constexpr const char* stepped = "stepped"; // 0..100 in steps of 5, default 50
inline constexpr const char* gappy = "gappy";     // a choice whose first name is empty
inline constexpr const char* wordy = "wordy";     // a choice with a long name in the middle, selected
} // namespace fixtureIds

inline juce::AudioProcessorValueTreeState::ParameterLayout fixtureLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { fixtureIds::plain, 1 }, "Plain",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { fixtureIds::stepped, 1 }, "Stepped",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 5.0f), 50.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { fixtureIds::gappy, 1 }, "Gappy",
                                                              juce::StringArray { "", "Beta", "Gamma" }, 1));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { fixtureIds::wordy, 1 }, "Wordy",
                                                              juce::StringArray { "Ok", "Extraordinarily", "No" }, 1));
    return layout;
}

// Counts the gestures and value changes of one parameter.
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    int gestures = 0;
    int changes = 0;

private:
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }

    juce::AudioProcessorParameter& parameter;
};

} // namespace keldaro::test

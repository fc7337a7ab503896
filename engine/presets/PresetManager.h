#pragma once

#include "engine/parameters/ParameterTable.h"
#include "engine/presets/PresetEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace keldaro
{
// The preset list ("Init", the factory presets, the user presets), the current preset and its
// modified flag, preset loading and stepping, the A/B compare, the processor state element and
// the user preset files.
//
// Everything runs on the message thread except parameterChanged (any thread that changes a
// parameter), getCurrentPresetName (any thread) and restoreState, which the export also calls on
// its own thread for its private processor: restoreState only sets parameters, atomics and the
// name under the lock, and never touches the value tree or the undo manager itself.
class PresetManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Lists "Init", the factory presets and, when listUserPresets is set, the user presets.
    PresetManager (juce::AudioProcessorValueTreeState& state, juce::UndoManager* undoManager, bool listUserPresets = true);
    ~PresetManager() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Loads entry `index` as one undo step "Load Preset"; false (nothing changed) when the index
    // is out of range.
    bool loadPreset (int index);
    bool loadNextPreset();
    bool loadPreviousPreset();
    bool loadInitPreset();

    juce::String getCurrentPresetName() const;
    void setCurrentPreset (int index, const juce::String& name);

    // The plain values of every ranged parameter except "bypass" and "output", in layout order.
    std::vector<ParamValue> captureValues() const;
    // Sets the parameters from a list; missing ones go to their defaults. "bypass" is never set,
    // "output" only when includeOutput is true.
    void applyValues (const std::vector<ParamValue>& values, bool includeOutput);

    // Switches between A and B as one undo step "Compare"; the first switch starts B as a copy
    // of A.
    void toggleCompare();
    void copyToOtherSide();

    // The processor state element "KELDARO" and its restore (false, nothing changed, for a
    // wrong root tag).
    std::unique_ptr<juce::XmlElement> createState() const;
    bool restoreState (const juce::XmlElement& element);

    // Why a blob gives no state element.
    enum class StateProblem
    {
        none,
        notAState,     // not juce::AudioProcessor::copyXmlToBinary's form
        damaged,       // its text is no XML the program takes (platform::GuardedXmlReader)
        otherProgram   // XML with another root element: the state of another program
    };

    // The "KELDARO" element of a binary state blob (juce::AudioProcessor::copyXmlToBinary's
    // form: "VC2!", a 32-bit little-endian byte count, the UTF-8 text, a zero byte), read through
    // platform::GuardedXmlReader; null, with the reason, when the bytes hold none.
    static std::unique_ptr<juce::XmlElement> stateFromBinary (const void* data, int sizeInBytes,
                                                              StateProblem* problem = nullptr);

    // ~/.config/QUORVENTALISMAR/KELDARO/Presets
    static juce::File getUserPresetFolder();
    // Reads one ".kdpreset" file into `entry` (name, factory flag false, file, values) through
    // platform::GuardedXmlReader; false and `entry` untouched when the file is no preset.
    static bool readPresetFile (const juce::File& file, PresetEntry& entry);
    // The name a preset is saved under: trimmed, its first 64 characters (empty: nothing is saved).
    static juce::String savedName (const juce::String& name);
    // The file a preset of this name is saved to.
    static juce::File getUserPresetFile (const juce::String& name);
    // The index of the listed user preset read from this file; -1 when none is.
    int findUserPreset (const juce::File& file) const;
    // Lists the user preset folder again; a file that is no preset is left out and named in the
    // log with the reason.
    void rescanUserPresets();
    bool saveUserPreset (const juce::String& name);

    // Program interface helpers for the processor.
    int getNumPresets() const noexcept { return (int) presets.size(); }
    juce::String getPresetName (int index) const;
    int getCurrentIndex() const noexcept { return currentIndex.load(); }

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager* undoManager;

public:
    std::vector<PresetEntry> presets;
    int numFactoryPresets = 0;
    std::array<std::vector<ParamValue>, 2> compareSlots;
    std::atomic<int> compareSide { 0 };

private:
    juce::CriticalSection lock;
    juce::String currentName { initPresetName };

public:
    std::atomic<int> currentIndex { -1 };
    std::atomic<bool> dirty { false };

private:
    std::atomic<bool> applying { false };

    // Writes the parameter changes made so far into the value tree, and so into the undo
    // manager, at once instead of at the parameter state's next timer tick.
    void flushToUndoManager();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace keldaro

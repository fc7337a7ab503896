#pragma once

#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/presets/PresetManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace keldaro::test
{
inline juce::RangedAudioParameter& param (KeldaroAudioProcessor& p, const juce::String& id)
{
    auto* r = p.apvts.getParameter (id);

    if (r == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return *p.apvts.getParameter ("threshold");
    }

    return *r;
}

// The parameter's value in plain units, snapped to its step.
inline float plain (KeldaroAudioProcessor& p, const juce::String& id)
{
    auto& r = param (p, id);
    return r.convertFrom0to1 (r.getValue());
}

inline void setPlain (KeldaroAudioProcessor& p, const juce::String& id, float value)
{
    auto& r = param (p, id);
    r.setValueNotifyingHost (r.convertTo0to1 (value));
}

inline float defaultPlain (KeldaroAudioProcessor& p, const juce::String& id)
{
    auto& r = param (p, id);
    return r.convertFrom0to1 (r.getDefaultValue());
}

// The state element on one line, for exact comparisons.
inline juce::String stateText (KeldaroAudioProcessor& p)
{
    return p.presetManager->createState()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Writes the parameter changes made so far into the undo history now, as the parameter state's
// timer would a little later.
inline void flush (KeldaroAudioProcessor& p)
{
    p.apvts.copyState();
}

// A value for every parameter that differs from its default and lies on its step.
struct OtherValue
{
    const char* id;
    float value;
};

inline const std::vector<OtherValue>& otherValues()
{
    static const std::vector<OtherValue> values {
        { "threshold", -21.5f }, { "frequency", 5123.0f }, { "bandTop", 15432.0f }, { "range", 9.3f },
        { "mode", 1.0f },        { "listen", 2.0f },       { "ratio", 7.7f },       { "attack", 1.23f },
        { "release", 123.0f },   { "hold", 12.5f },        { "stereo", 2.0f },      { "phase", 1.0f },
        { "output", -4.5f },     { "bypass", 1.0f },
    };
    return values;
}

inline void setAllToOtherValues (KeldaroAudioProcessor& p)
{
    for (const auto& v : otherValues())
        setPlain (p, v.id, v.value);
}

// Removes the user preset folder (or whatever stands in its place) and everything in it.
inline void removeUserPresetFolder()
{
    const auto folder = PresetManager::getUserPresetFolder();

    if (folder.isDirectory())
        folder.deleteRecursively();
    else if (folder.existsAsFile())
        folder.deleteFile();
}
} // namespace keldaro::test

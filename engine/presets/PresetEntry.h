#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace keldaro
{
// One stored parameter value: the parameter's ID and its value in plain units (dB, Hz, ms,
// ratio; a choice as its index 0, 1, 2).
struct ParamValue
{
    juce::String id;
    float value = 0.0f;
};

// One entry of the preset list: "Init", a factory preset or a user preset.
struct PresetEntry
{
    juce::String name;
    juce::String category { "User" };
    bool isFactory = true;           // the preset file reader clears it
    juce::File file;                 // the preset file of a user preset, else empty
    std::vector<ParamValue> values;  // a parameter missing here is set to its default on load
};
} // namespace keldaro

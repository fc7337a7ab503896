#pragma once

#include "engine/parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace keldaro
{
// All fourteen IDs in layout order.
const juce::StringArray& parameterIDs();

using ValueToText = std::function<juce::String (float, int)>;
using TextToValue = std::function<float (const juce::String&)>;

// The JUCE layout of the parameter table.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
               const juce::String& id,
               const juce::String& name,
               juce::NormalisableRange<float> range,
               float defaultValue,
               const juce::String& label,
               ValueToText formatValue,
               TextToValue parseText);

void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                const juce::String& id,
                const juce::String& name,
                const juce::StringArray& choices);

// The value-to-text function that prints the nearest integer, and the text-to-value function
// that understands a "k" multiplier (both used by the two band edges).
juce::String integerText (float value, int maximumLength);
float textToValue (const juce::String& text);
} // namespace keldaro

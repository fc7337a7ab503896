#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace keldaro
{
// The parameter IDs, in layout order.
namespace ParamIDs
{
inline constexpr const char* threshold = "threshold";
inline constexpr const char* frequency = "frequency";
inline constexpr const char* bandTop = "bandTop";
inline constexpr const char* range = "range";
inline constexpr const char* mode = "mode";
inline constexpr const char* listen = "listen";
inline constexpr const char* ratio = "ratio";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* hold = "hold";
inline constexpr const char* stereo = "stereo";
inline constexpr const char* phase = "phase";
inline constexpr const char* output = "output";
inline constexpr const char* bypass = "bypass";
} // namespace ParamIDs

inline constexpr int numParameters = 14;

// All fourteen IDs in layout order.
const juce::StringArray& parameterIDs();

using ValueToText = std::function<juce::String (float, int)>;
using TextToValue = std::function<float (const juce::String&)>;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
               const juce::String& id,
               const juce::String& name,
               juce::NormalisableRange<float> range,
               float defaultValue,
               const juce::String& label,
               ValueToText valueToText,
               TextToValue textToValue);

void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                const juce::String& id,
                const juce::String& name,
                const juce::StringArray& choices);

// The value-to-text function that prints the nearest integer, and the text-to-value function
// that understands a "k" multiplier (both used by the two band edges).
juce::String integerText (float value, int maximumLength);
float textToValue (const juce::String& text);
} // namespace keldaro

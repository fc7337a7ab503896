#include "engine/processor/ParameterLayout.h"

#include <cmath>

namespace keldaro
{
namespace
{
ValueToText decimals (int numDecimals)
{
    return [numDecimals] (float value, int) -> juce::String
    {
        if (numDecimals <= 0)
            return juce::String (juce::roundToInt (value));

        return juce::String (value, numDecimals);
    };
}

juce::NormalisableRange<float> linearRange (float start, float end, float step)
{
    return { start, end, step };
}

juce::NormalisableRange<float> skewedRange (float start, float end, float step, float centre)
{
    juce::NormalisableRange<float> range (start, end, step);
    range.setSkewForCentre (centre);
    return range;
}
} // namespace

const juce::StringArray& parameterIDs()
{
    static const juce::StringArray ids { ParamIDs::threshold, ParamIDs::frequency, ParamIDs::bandTop,
                                         ParamIDs::range,     ParamIDs::mode,      ParamIDs::listen,
                                         ParamIDs::ratio,     ParamIDs::attack,    ParamIDs::release,
                                         ParamIDs::hold,      ParamIDs::stereo,    ParamIDs::phase,
                                         ParamIDs::output,    ParamIDs::bypass };
    return ids;
}

juce::String integerText (float value, int)
{
    return juce::String (juce::roundToInt (value));
}

float textToValue (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();
    auto value = lower.getFloatValue();

    if (lower.containsChar ('k'))
        value *= 1000.0f;

    return value;
}

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
               const juce::String& id,
               const juce::String& name,
               juce::NormalisableRange<float> range,
               float defaultValue,
               const juce::String& label,
               ValueToText valueToText,
               TextToValue textToValue)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withStringFromValueFunction (std::move (valueToText));

    if (textToValue)
        attributes = attributes.withValueFromStringFunction (std::move (textToValue));

    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                             name,
                                                             range,
                                                             defaultValue,
                                                             attributes));
}

void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                const juce::String& id,
                const juce::String& name,
                const juce::StringArray& choices)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The band edges are centred on the geometric mean of their ends, in single precision.
    const auto frequencyCentre = std::sqrt (2000.0f * 12000.0f);
    const auto bandTopCentre = std::sqrt (6000.0f * 20000.0f);

    addFloat (layout, ParamIDs::threshold, "Threshold", linearRange (-30.0f, 0.0f, 0.1f), -12.0f, "dB", decimals (1), {});
    addFloat (layout, ParamIDs::frequency, "Frequency", skewedRange (2000.0f, 12000.0f, 1.0f, frequencyCentre), 3000.0f, "Hz", integerText, textToValue);
    addFloat (layout, ParamIDs::bandTop, "Band Top", skewedRange (6000.0f, 20000.0f, 1.0f, bandTopCentre), 11000.0f, "Hz", integerText, textToValue);
    addFloat (layout, ParamIDs::range, "Range", linearRange (0.0f, 12.0f, 0.1f), 6.0f, "dB", decimals (1), {});
    addChoice (layout, ParamIDs::mode, "Mode", { "Split", "Wide" });
    addChoice (layout, ParamIDs::listen, "Listen", { "Off", "Band", "Removed" });
    addFloat (layout, ParamIDs::ratio, "Ratio", skewedRange (1.5f, 20.0f, 0.1f, 4.0f), 4.0f, ":1", decimals (1), {});
    addFloat (layout, ParamIDs::attack, "Attack", skewedRange (0.05f, 5.0f, 0.01f, 0.5f), 0.5f, "ms", decimals (2), {});
    addFloat (layout, ParamIDs::release, "Release", skewedRange (20.0f, 200.0f, 1.0f, 60.0f), 50.0f, "ms", decimals (0), {});
    addFloat (layout, ParamIDs::hold, "Hold", skewedRange (0.0f, 50.0f, 0.5f, 10.0f), 0.0f, "ms", decimals (1), {});
    addChoice (layout, ParamIDs::stereo, "Stereo", { "Linked", "Mid", "Side" });
    addChoice (layout, ParamIDs::phase, "Phase", { "Auto", "Fast", "Linear" });
    addFloat (layout, ParamIDs::output, "Output", linearRange (-12.0f, 12.0f, 0.1f), 0.0f, "dB", decimals (1), {});
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamIDs::bypass, 1 }, "Bypass", false));

    return layout;
}
} // namespace keldaro

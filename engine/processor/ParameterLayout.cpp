/*
 * Turns the rows of parameterTable into JUCE parameters. createParameterLayout walks the table and
 * picks the parameter type by each row's kind, taking ranges, choice lists and text conversions
 * from the helpers above it. parameterIDs reads the same table in the same order, so the ID list
 * and the layout stay in step when a row is added or moved.
 */
#include "engine/processor/ParameterLayout.h"

#include <cmath>

namespace keldaro
{
namespace
{
ValueToText decimals (int numDecimals)
{
    // Captures the count by value, since the function outlives this call. The second argument, a
    // maximum length, is ignored.
    return [numDecimals] (float value, int) -> juce::String
    {
        // Given zero places, juce::String would print as many digits as the value needs, so whole
        // numbers are rounded first: 3.6 gives "4".
        if (numDecimals <= 0)
            return juce::String (juce::roundToInt (value));

        return juce::String (value, numDecimals);
    };
}

juce::NormalisableRange<float> rangeOf (const ParameterSpec& spec)
{
    juce::NormalisableRange<float> range (spec.start, spec.end, spec.step);

    // The centre is the value at the middle of the control's travel. A geometric mean needs 0 <
    // start < end: 100 to 10000 puts 1000 there. With other skew settings the range stays linear.
    if (spec.skew == SkewCentre::value)
        range.setSkewForCentre (spec.centre);
    else if (spec.skew == SkewCentre::geometricMean)
        range.setSkewForCentre (std::sqrt (spec.start * spec.end));

    return range;
}

juce::StringArray choicesOf (const ParameterSpec& spec)
{
    juce::StringArray choices;

    // Only the first numChoices entries count, so that number must not exceed the array's size.
    for (int i = 0; i < spec.numChoices; ++i)
        choices.add (spec.choices[(size_t) i]);

    return choices;
}
} // namespace

const juce::StringArray& parameterIDs()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const juce::StringArray ids = []
    {
        juce::StringArray list;

        for (const auto& spec : parameterTable)
            list.add (spec.id);

        return list;
    }();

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

    // Text is lower-cased first, so "6.5k" and "6.5 KHz" both give 6500, while "8000 Hz" stays
    // 8000. Text without a leading number gives 0.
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
               ValueToText formatValue,
               TextToValue parseText)
{
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (label)
                          .withStringFromValueFunction (std::move (formatValue));

    // An empty parser is left unset, and JUCE then reads the text as a plain number.
    if (parseText)
        attributes = attributes.withValueFromStringFunction (std::move (parseText));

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
    // The final 0 is the default index, so the first choice in the list is the default.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : parameterTable)
    {
        // A kind without a case here would add no parameter, though parameterIDs would still list
        // its ID.
        switch (spec.kind)
        {
            case ParameterKind::number:
                // Kilo rows print whole numbers and ignore spec.decimals.
                if (spec.entry == TextEntry::kilo)
                    addFloat (layout, spec.id, spec.name, rangeOf (spec), spec.defaultValue, spec.label, integerText, textToValue);
                else
                    addFloat (layout, spec.id, spec.name, rangeOf (spec), spec.defaultValue, spec.label, decimals (spec.decimals), {});
                break;

            case ParameterKind::choice:
                addChoice (layout, spec.id, spec.name, choicesOf (spec));
                break;

            case ParameterKind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { spec.id, 1 }, spec.name,
                                                                        spec.defaultValue >= 0.5f));
                break;
        }
    }

    return layout;
}
} // namespace keldaro

#include "ui/controls/ChoiceControl.h"

#include "ui/kit/ComponentProperties.h"
#include "ui/translation/Translation.h"

namespace keldaro
{
ChoiceControl::ChoiceControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                              const juce::String& title, juce::Colour accent, const juce::String& tooltip)
{
    setAccentColour (*this, accent);

    auto* parameter = state.getParameter (parameterId);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            const auto text = tr (choice->choices[i]);

            // A choice without a name has no item; the IDs of the others stay their positions + 1.
            if (text.isNotEmpty())
                comboBox.addItem (text, i + 1);
        }
    }

    comboBox.setTooltip (tooltip);
    comboBox.setTitle (title);
    addAndMakeVisible (comboBox);

    if (parameter != nullptr)
    {
        // Bound by item ID rather than by item position (as JUCE's combo box attachment does),
        // so that the box and the parameter cannot drift apart.
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { parameterChanged (value); }, state.undoManager);
        comboBox.onChange = [this] { boxChanged(); };
        attachment->sendInitialUpdate();
    }
}

ChoiceControl::~ChoiceControl()
{
    comboBox.onChange = nullptr;
}

void ChoiceControl::resized()
{
    comboBox.setBounds (getLocalBounds());
}

void ChoiceControl::parameterChanged (float value)
{
    comboBox.setSelectedId (juce::roundToInt (value) + 1, juce::dontSendNotification);
}

void ChoiceControl::boxChanged()
{
    const auto id = comboBox.getSelectedId();

    if (attachment != nullptr && id > 0)
        attachment->setValueAsCompleteGesture ((float) (id - 1));
}
} // namespace keldaro

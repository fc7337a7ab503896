/*
 * Stacks a caption, a knob and the knob's value as text. The attachment carries changes both ways
 * between parameter and knob, and a new knob value calls sliderValueChanged, which redraws the
 * text. Layout and painting both start from knobDiameter, so the text rows move up with the knob
 * when a narrow width shrinks it.
 */
#include "ui/controls/RotaryControl.h"

#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"

#include <algorithm>

namespace keldaro
{
namespace
{
juce::RangedAudioParameter& parameterIn (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr); // every rotary control is built for a parameter of the layout
    return *parameter;
}
} // namespace

RotaryControl::RotaryControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                              const juce::String& captionText, juce::Colour accent, const juce::String& tooltip)
    : caption (captionText.toUpperCase()),
      knob (parameterIn (state, parameterId), state.undoManager)
{
    setAccentColour (*this, accent);

    knob.setTooltip (tooltip);
    knob.setDescription (tooltip);
    addAndMakeVisible (knob);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, knob);

    // A double-click, or a click with Alt, returns to the default.
    knob.setDoubleClickReturnValue (true, knob.defaultValue());

    knob.addListener (this);
}

RotaryControl::~RotaryControl()
{
    knob.removeListener (this);
}

int RotaryControl::knobDiameter() const noexcept
{
    return std::min (getWidth() - 4, knobSize);
}

void RotaryControl::resized()
{
    // The bounds leave 2 units around the diameter. At width 70 and knobSize 54, x is 6 and the
    // size 58; at width 50 the diameter drops to 46 and the knob fills the width from x = 0.
    const auto s = knobDiameter();
    knob.setBounds ((getWidth() - s) / 2 - 2, 4, s + 4, s + 4);
}

void RotaryControl::sliderValueChanged (juce::Slider*)
{
    // The value text is painted here, below the knob's bounds, so the knob's own repaint would
    // leave it stale.
    repaint();
}

void RotaryControl::paint (juce::Graphics& g)
{
    const auto s = (float) knobDiameter();
    const auto width = (float) getWidth();
    const auto enabled = isEnabled();
    const auto active = knob.isMouseOverOrDragging() || (showFocusFrames && knob.hasKeyboardFocus (false));

    g.setColour (enabled ? palette::textSecondary : palette::textDisabled);
    drawTextRow (g, caption, cachedFont (9.5f, 400, 0.14f), 0.0f, s + 18.0f, width,
                 juce::Justification::centred);

    const auto value = knob.getValue();
    const auto text = valueToText != nullptr ? valueToText (value) : knob.getTextFromValue (value);
    g.setColour (! enabled ? palette::textDisabled : (active ? palette::accentBright : palette::text));
    // The font follows the requested knobSize, not the fitted diameter, so a 64-unit knob squeezed
    // by a narrow width keeps the 13-point text.
    drawTextRow (g, text, cachedFont (knobSize > 63 ? 13.0f : 12.0f, 600, 0.0f), 0.0f, s + 34.0f, width,
                 juce::Justification::centred);
}
} // namespace keldaro

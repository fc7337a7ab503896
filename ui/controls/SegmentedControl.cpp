/*
 * Shows a choice parameter as a row of labelled segments and ties it to the parameter through a
 * ParameterAttachment. A press or a key ends in select, which only writes the parameter; the new
 * value comes back through parameterChanged, and that moves selectedIndex and repaints. Drawing
 * and hit testing both take their geometry from segmentWidth, so a change there moves both
 * together.
 */
#include "ui/controls/SegmentedControl.h"

#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <algorithm>

namespace keldaro
{
SegmentedControl::SegmentedControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                    juce::Colour accent, const juce::String& tooltip)
{
    auto* parameter = state.getParameter (parameterId);
    jassert (parameter != nullptr); // every segmented control is built for a parameter of the layout

    // The assertion above is gone in a release build, so an unknown id still has to give a usable
    // object: attachment stays null and select then does nothing.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { parameterChanged (value); }, state.undoManager);

    setAccentColour (*this, accent);

    // The cast gives null for a null pointer as well as for another parameter type, so both leave
    // labels empty. Only "Off" is translated; other names appear as the parameter spells them.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        for (const auto& name : choice->choices)
            labels.add (name == "Off" ? tr (name) : name);

    setTooltip (tooltip);
    setTitle (parameter != nullptr ? parameter->getName (64) : juce::String());
    setDescription (tooltip);

    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Runs parameterChanged with the current value, so the right segment is lit at the first paint
    // instead of segment 0.
    if (attachment != nullptr)
        attachment->sendInitialUpdate();
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::parameterChanged (float value)
{
    // A choice reports its index as a float; rounding keeps 1.9999 from becoming 1.
    const auto index = juce::roundToInt (value);

    if (index != selectedIndex)
    {
        selectedIndex = index;
        repaint();
    }
}

float SegmentedControl::segmentWidth() const
{
    const auto n = labels.size();
    // Takes off 4 units of margin at each end and 2 units between neighbours: 3 segments in 200
    // units share 192 - 4 = 188, about 62.7 each.
    const auto available = (float) std::max (getWidth() - 8, 0) - 2.0f * (float) std::max (n - 1, 0);

    // A control narrower than its margins and gaps has segments of no width, never negative ones.
    return std::max (available / (float) std::max (n, 1), 0.0f);
}

juce::Rectangle<float> SegmentedControl::segmentBounds (int index) const
{
    const auto sw = segmentWidth();
    return { 4.0f + (float) index * (sw + 2.0f), 4.0f, sw, (float) std::max (getHeight() - 8, 0) };
}

int SegmentedControl::segmentAt (juce::Point<float> position) const
{
    const auto sw = segmentWidth();
    // Equals the height from 8 units up; a lower control keeps a hit area 8 units high.
    const auto bottom = (float) std::max (getHeight() - 8, 0) + 8.0f;

    if (position.y < 0.0f || position.y >= bottom)
        return -1;

    for (int i = 0; i < labels.size(); ++i)
    {
        const auto left = 4.0f + (float) i * (sw + 2.0f);

        // The right limit is excluded and equals the next segment's left limit, so a point on the
        // border belongs to one segment only. The outermost 3 units at either end belong to none.
        if (position.x >= left - 1.0f && position.x < left + sw + 1.0f)
            return i;
    }

    return -1;
}

// Ignores an index out of range, so callers may pass segmentAt's -1 or an arrow step taken with no
// labels.
void SegmentedControl::select (int index)
{
    // The lit segment moves only when the parameter reports the new value.
    if (attachment != nullptr && index >= 0 && index < labels.size() && index != selectedIndex)
        attachment->setValueAsCompleteGesture ((float) index);
}

void SegmentedControl::mouseMove (const juce::MouseEvent& event)
{
    const auto hover = segmentAt (event.position);

    if (hover != hoverIndex)
    {
        hoverIndex = hover;
        repaint();
    }
}

void SegmentedControl::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void SegmentedControl::mouseDown (const juce::MouseEvent& event)
{
    select (segmentAt (event.position));
}

bool SegmentedControl::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto n = labels.size();

    // Return and space wrap round, from 2 back to 0 with three segments, while the arrows stop at
    // the ends. The lower bound of 1 avoids a modulo by zero when there are no labels.
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        select ((selectedIndex + 1) % std::max (n, 1));
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey)
        select (std::max (selectedIndex - 1, 0));
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey)
        select (std::min (selectedIndex + 1, n - 1));
    else
        return false;

    // The key counts as used even when the selection stays put, so an arrow at the last segment
    // does not travel on to a parent.
    return true;
}

void SegmentedControl::focusGained (juce::Component::FocusChangeType)
{
    repaint();
}

void SegmentedControl::focusLost (juce::Component::FocusChangeType)
{
    repaint();
}

void SegmentedControl::paint (juce::Graphics& g)
{
    const auto accent = findAccentColour (this, palette::accent);
    const auto enabled = isEnabled();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> track (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
    const auto trackRadius = std::max (h - 1.0f, 0.0f) * 0.5f;

    g.setColour (palette::well);
    g.fillRoundedRectangle (track, trackRadius);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (track, trackRadius, 1.0f);

    const auto sw = segmentWidth();

    for (int i = 0; i < labels.size(); ++i)
    {
        const auto area = segmentBounds (i);
        const auto selected = i == selectedIndex;

        if (selected)
        {
            drawLitPill (g, area, accent);
        }
        else if (i == hoverIndex)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
            g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
        }

        const auto weight = selected ? 600 : 400;
        auto font = cachedFont (11.5f, weight, 0.0f);
        auto labelWidth = textWidth (font, labels[i]);

        // The smaller font is tried once, when the label leaves less than 2 units free on each
        // side.
        if (labelWidth > sw - 4.0f)
        {
            font = cachedFont (10.0f, weight, 0.0f);
            labelWidth = textWidth (font, labels[i]);
        }

        // A label wider than its segment runs over both edges, centred, rather than losing letters.
        g.setColour (! enabled ? palette::textDisabled : (selected ? litTextColour (accent) : palette::textSecondary));
        g.setFont (font);
        g.drawText (labels[i], area.withSizeKeepingCentre (std::max (area.getWidth(), labelWidth + 2.0f), area.getHeight()),
                    juce::Justification::centred, false);
    }

    if (showFocusFrames && hasKeyboardFocus (false))
        drawFocusFrame (g, track, trackRadius);
}
} // namespace keldaro

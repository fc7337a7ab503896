#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// The component properties through which owners choose how the look and feel draws a
// component. Absent means false, or the stated default.
namespace properties
{
    // int ARGB: the accent of this component and of every descendant without its own.
    inline const juce::Identifier accent { "accent" };
    // number: a text button's font height (default 12).
    inline const juce::Identifier size { "size" };
    // bool: a text button's font weight 400 instead of 600.
    inline const juce::Identifier plain { "plain" };
    // bool: one segment of a row of buttons: lit pill while on, faint fill on hover.
    inline const juce::Identifier segment { "segment" };
    // bool: an unlit segment's text in the main text colour.
    inline const juce::Identifier bright { "bright" };
    // bool: a button body whose corner radius is half its height.
    inline const juce::Identifier pill { "pill" };
    // bool: no button body; a faint fill on hover only.
    inline const juce::Identifier flat { "flat" };
} // namespace properties

// From the component up through its parents, the first "accent" found; fallback when none has
// one or the component is null.
juce::Colour findAccentColour (const juce::Component* component, juce::Colour fallback);

// Stores the colour as the component's "accent" property (nothing is repainted).
void setAccentColour (juce::Component& component, juce::Colour colour);

// True while keyboard-focus frames are drawn: Tab sets it, a click in the window clears it.
// Process-wide, message thread only.
extern bool showFocusFrames;
} // namespace keldaro

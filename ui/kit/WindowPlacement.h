#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// Moves a window of its own (a message box) that JUCE centred on the component it belongs to,
// so that it lies inside the window of that component: a box that belongs to the source bar
// at the bottom of the window would otherwise hang below it. A box that fits stays as near
// its place as it can, keeping a margin to the window's edges; one larger than the window is
// centred on it. Only the part of the window on its screen counts. Nothing happens without an
// owner on screen.
void keepInsideWindow (juce::Component& box, const juce::Component* owner);
} // namespace keldaro

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// The closed hand shown over what can be dragged (a module card's title band, the spectrum's
// band), drawn here: JUCE 7.0.5 makes its own dragging-hand cursor on X11 by decoding a GIF,
// and its GIF reader reads before the start of its buffer. A white hand with a dark outline,
// seen from the back with its four fingers curled, on a transparent ground.
juce::Image drawDraggingHand (int size);

// The cursor of that hand at 32 x 32 pixels, its hot spot in the middle of the palm. Made once
// by each component that shows it and kept, so that hovering makes no new cursor.
juce::MouseCursor makeDraggingHandCursor();
} // namespace keldaro

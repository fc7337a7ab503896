#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// The key that closes an overlay: Escape with none of Shift, Ctrl and Alt held.
inline bool isPlainEscape (const juce::KeyPress& key) noexcept
{
    const auto modifiers = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::escapeKey && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown()
           && ! modifiers.isAltDown();
}
} // namespace keldaro

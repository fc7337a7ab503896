#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// Gives the text field of a dialog that has just entered its modal state the keyboard focus,
// its whole text selected, so that what the user types replaces it.
//
// JUCE's AlertWindow puts its buttons first in the keyboard focus order, so wherever the focus
// is handed to the dialog as a whole, it lands on the first button: typed text then goes
// nowhere and Return presses that button. Under a window manager the dialog's window takes the
// focus only once the manager has mapped it, after the dialog has opened; JUCE then hands the
// focus to the dialog as a whole. So the field is put in the buttons' place of the order (above
// them, it comes first), and is given the focus now for the case where the window can take it
// at once (no window manager). Does nothing when the dialog has no field of that name.
void focusDialogField (juce::AlertWindow& dialog, const juce::String& fieldName);

// To be called when a dialog that owner opened has been answered. Once the dialog has gone
// (JUCE deletes it on a later message), the window of owner is set right again:
// - while the dialog was open, that window heard nothing of the pointer, and JUCE's account of
//   what lies under the pointer is the one from before the dialog: the pointer is looked at
//   anew, so that the control under it, and only that one, is drawn hovered;
// - without a window manager, X hands the keyboard focus of a closed window to the screen
//   itself, and keys typed afterwards reach the program only while the pointer happens to be
//   over it: the window takes the focus back, as a window manager would give it.
void restoreWindowAfterDialog (juce::Component& owner);
} // namespace keldaro

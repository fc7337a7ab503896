#pragma once

namespace keldaro::platform
{
// The keyboard as the X server knows it, for keys named by X key symbols ('r', 0x06CB for the
// Cyrillic letter ka, ...). Asked through JUCE's own connection to the server.

// Whether the current keyboard map lacks this key symbol: no key of the keyboard carries it.
// JUCE's KeyPress::isKeyCurrentlyDown looks a key symbol up in the same map and, for one the
// map lacks, reads the state of key code 0, which no key has: that bit of the keyboard state
// JUCE keeps comes from a byte that X leaves unset, so its answer for such a symbol means
// nothing. False when there is no display, and so no map to tell.
bool keySymbolMissingFromKeyboard (int keySymbol);

// Whether a key carrying this key symbol is held down at the moment of the call: the state of
// the key itself, which the automatic repeat of a held key never interrupts (its repeated
// releases are not releases of the key). False for a symbol on no key, and without a display.
bool keySymbolHeld (int keySymbol);
} // namespace keldaro::platform

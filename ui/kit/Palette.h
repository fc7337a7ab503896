#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldaro
{
// Every colour the interface draws with. The theme entries are loaded from a row of the theme
// table by applyTheme; selection is derived from two of them; the rest never change. They start
// out holding theme 0, so anything drawn before a theme is applied is already in its colours.
// Message thread only.
namespace palette
{
    // Theme colours (rewritten by applyTheme).
    extern juce::Colour background;
    extern juce::Colour glassTint;
    extern juce::Colour surface;
    extern juce::Colour well;
    extern juce::Colour fieldOutline;
    extern juce::Colour popupOutline;
    extern juce::Colour outline;
    extern juce::Colour text;
    extern juce::Colour textSecondary;
    extern juce::Colour textDisabled;
    extern juce::Colour accent;
    extern juce::Colour accentDeep;
    extern juce::Colour accentLight;
    extern juce::Colour sibilance;
    extern juce::Colour knobFace;
    extern juce::Colour knobRim;

    // Derived: accentDeep taken 35 % of the way toward accent when a theme is applied.
    extern juce::Colour selection;

    // Constant colours.
    extern const juce::Colour scaleText;
    extern const juce::Colour hint;
    extern const juce::Colour textOnBright;
    extern const juce::Colour buttonFill;
    extern const juce::Colour accentBright;
    extern const juce::Colour positive;
    extern const juce::Colour gridLine;
    extern const juce::Colour tagFill;
    extern const juce::Colour sibilanceBright;
    extern const juce::Colour alert;
} // namespace palette

inline constexpr int themeColumnCount = 23;
inline constexpr int themeCount = 1;

// One row of ARGB values per theme.
extern const juce::uint32 themeTable[themeCount][themeColumnCount];

// Raised by one on every call of applyTheme; the editor rebuilds its interface when it moves.
extern juce::uint32 themeChangeCounter;

// Loads row themeIndex of the theme table into the palette. The index is not checked: callers
// pass an existing theme (the settings store clamps the stored one).
void applyTheme (int themeIndex);
} // namespace keldaro

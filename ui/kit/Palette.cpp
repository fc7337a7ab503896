/*
 * Keeps the interface colours as mutable globals and overwrites them from one row of a table of
 * ARGB values. applyTheme moves a change counter, copies the chosen columns into the globals and
 * then mixes the selection colour from two values it has just loaded. The constant colours take no
 * part in a theme.
 */
#include "ui/kit/Palette.h"

namespace keldaro
{
// Values are found by position alone, so inserting or reordering a column means changing the
// indices in applyTheme as well.
const juce::uint32 themeTable[themeCount][themeColumnCount] = {
    // 0: the dark blue theme.
    { 0xFF050A18, 0xFF0B1630, 0x8F091228, 0xFF101C36, 0x9E040814, 0xFF1F3354, 0xFF3F6FA8,
      0x24A0BEFF, 0x0CFFFFFF, 0x66000000, 0xFFEEF2F8, 0xFF8497B8, 0xFF56688A, 0xFF2BB8E6,
      0xFF3F6FA8, 0xFF4CC9F0, 0xFFEEA24A, 0xFF27385C, 0xFF050A18, 0xFFEEF2F8, 0xFFC9D3E6,
      0xFF1C2A46, 0xFF050A18 },
};

juce::uint32 themeChangeCounter = 0;

namespace palette
{
    // These initial values repeat row 0 of the table. Change one without the other and the colour
    // jumps at the first applyTheme (0).
    juce::Colour background    { 0xFF050A18 };
    juce::Colour glassTint     { 0x8F091228 };
    juce::Colour surface       { 0xFF101C36 };
    juce::Colour well          { 0x9E040814 };
    juce::Colour fieldOutline  { 0xFF1F3354 };
    juce::Colour popupOutline  { 0xFF3F6FA8 };
    juce::Colour outline       { 0x24A0BEFF };
    juce::Colour text          { 0xFFEEF2F8 };
    juce::Colour textSecondary { 0xFF8497B8 };
    juce::Colour textDisabled  { 0xFF56688A };
    juce::Colour accent        { 0xFF2BB8E6 };
    juce::Colour accentDeep    { 0xFF3F6FA8 };
    juce::Colour accentLight   { 0xFF4CC9F0 };
    juce::Colour sibilance     { 0xFFEEA24A };
    juce::Colour knobFace      { 0xFF27385C };
    juce::Colour knobRim       { 0xFF050A18 };

    // Until a theme is applied the selection is the plain deep accent.
    juce::Colour selection     { 0xFF3F6FA8 };

    const juce::Colour scaleText       { 0xFF3F6FA8 };
    const juce::Colour hint            { 0xFFFFD59A };
    const juce::Colour textOnBright    { 0xFF0A1530 };
    // Alpha comes first: 0x8C is 140 of 255, so this fill is about 55 % opaque.
    const juce::Colour buttonFill      { 0x8C162442 };
    const juce::Colour accentBright    { 0xFF8FE6FF };
    const juce::Colour positive        { 0xFF5EE0B0 };
    const juce::Colour gridLine        { 0x14A0BEFF };
    const juce::Colour tagFill         { 0xF20A1328 };
    const juce::Colour sibilanceBright { 0xFFFFD59A };
    const juce::Colour alert           { 0xFFFF3B4E };
} // namespace palette

void applyTheme (int themeIndex)
{
    jassert (juce::isPositiveAndBelow (themeIndex, themeCount));
    // Counts calls, not differences: applying the same theme twice moves it twice.
    ++themeChangeCounter;

    const auto& row = themeTable[themeIndex];
    const auto colour = [&row] (int column) { return juce::Colour (row[column]); };

    palette::background    = colour (0);
    palette::glassTint     = colour (2);
    palette::surface       = colour (3);
    palette::well          = colour (4);
    palette::fieldOutline  = colour (5);
    palette::popupOutline  = colour (6);
    palette::outline       = colour (7);
    palette::text          = colour (10);
    palette::textSecondary = colour (11);
    palette::textDisabled  = colour (12);
    palette::accent        = colour (13);
    palette::accentDeep    = colour (14);
    palette::accentLight   = colour (15);
    palette::sibilance     = colour (16);
    palette::knobFace      = colour (17);
    palette::knobRim       = colour (18);

    // Has to follow the loads above, since it reads both new accents. Theme 0 goes from (63, 111,
    // 168) toward (43, 184, 230) and lands near (56, 136, 189).
    palette::selection = palette::accentDeep.interpolatedWith (palette::accent, 0.35f);
}
} // namespace keldaro

#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    juce::String argb (juce::Colour colour) { return colour.toDisplayString (true); }
} // namespace

// This is the only test in the program that applies a theme, so it sees the start state.
TEST (Palette, SelectionIsDerivedWhenAThemeIsAppliedAndTheCounterMovesOnEveryCall)
{
    ASSERT_EQ (themeChangeCounter, 0u);
    EXPECT_EQ (argb (palette::selection), argb (palette::accentDeep));
    EXPECT_EQ (argb (palette::selection), "FF3F6FA8");

    applyTheme (0);
    EXPECT_EQ (themeChangeCounter, 1u);
    EXPECT_EQ (argb (palette::selection), "FF3888BD");

    // The same theme again still counts, so the editor rebuilds once more.
    applyTheme (0);
    EXPECT_EQ (themeChangeCounter, 2u);
    EXPECT_EQ (argb (palette::selection), "FF3888BD");

    // Every read column of the row lands in its own entry.
    const struct { const juce::Colour& entry; int column; const char* expected; } cases[] = {
        { palette::background, 0, "FF050A18" },    { palette::glassTint, 2, "8F091228" },
        { palette::surface, 3, "FF101C36" },       { palette::well, 4, "9E040814" },
        { palette::fieldOutline, 5, "FF1F3354" },  { palette::popupOutline, 6, "FF3F6FA8" },
        { palette::outline, 7, "24A0BEFF" },       { palette::text, 10, "FFEEF2F8" },
        { palette::textSecondary, 11, "FF8497B8" }, { palette::textDisabled, 12, "FF56688A" },
        { palette::accent, 13, "FF2BB8E6" },       { palette::accentDeep, 14, "FF3F6FA8" },
        { palette::accentLight, 15, "FF4CC9F0" },  { palette::sibilance, 16, "FFEEA24A" },
        { palette::knobFace, 17, "FF27385C" },     { palette::knobRim, 18, "FF050A18" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (argb (c.entry), c.expected) << "column " << c.column;
        EXPECT_EQ (argb (juce::Colour (themeTable[0][c.column])), c.expected) << "column " << c.column;
    }
}
} // namespace keldaro

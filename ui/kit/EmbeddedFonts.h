#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldaro
{
// The three faces compiled into the program (Open Sans Regular, Semibold and Light) and the
// typeface names they stand in for. The interface names its fonts "Segoe UI", "Segoe UI
// Semibold" and "Segoe UI Light"; those faces are not installed on Linux, and JUCE draws nothing
// for a typeface it cannot find, so the names are resolved here instead. JUCE's default
// sans-serif name resolves to the embedded faces too, so its own widgets draw on a machine
// without any fonts installed.
class EmbeddedFonts
{
public:
    enum class Face
    {
        none,
        regular,
        semibold,
        light
    };

    EmbeddedFonts() = default;

    // Which embedded face a font with this typeface name and style is drawn with; none when the
    // name is not one of ours.
    static Face faceFor (const juce::String& typefaceName, const juce::String& typefaceStyle);

    // The typeface of an embedded face, created on first use; null for Face::none.
    juce::Typeface::Ptr getTypeface (Face face);

    // The embedded typeface for font, or null when the font's name is not one of ours.
    juce::Typeface::Ptr findTypeface (const juce::Font& font);

private:
    juce::Typeface::Ptr regular, semibold, light;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFonts)
};
} // namespace keldaro

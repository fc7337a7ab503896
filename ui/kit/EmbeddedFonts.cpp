/*
 * Maps a font's typeface name and style to one of three faces and creates each typeface from the
 * binary data when it is first asked for. Later requests share the stored pointer, and an unknown
 * name ends as null.
 */
#include "ui/kit/EmbeddedFonts.h"

#include <BinaryData.h>

namespace keldaro
{
namespace
{
    juce::Typeface::Ptr createTypeface (const char* data, int size)
    {
        // The binary data lives as long as the program, as the typeface needs it to.
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
} // namespace

// Names must match exactly, including case. The style counts only for the plain and default
// sans-serif names: "Segoe UI" in "Bold Italic" gives semibold and in "Italic" regular, while
// "Segoe UI Light" stays light even in bold.
EmbeddedFonts::Face EmbeddedFonts::faceFor (const juce::String& typefaceName, const juce::String& typefaceStyle)
{
    if (typefaceName == "Segoe UI Semibold")
        return Face::semibold;

    if (typefaceName == "Segoe UI Light")
        return Face::light;

    if (typefaceName == "Segoe UI" || typefaceName == juce::Font::getDefaultSansSerifFontName())
        return typefaceStyle.containsIgnoreCase ("bold") ? Face::semibold : Face::regular;

    return Face::none;
}

juce::Typeface::Ptr EmbeddedFonts::getTypeface (Face face)
{
    switch (face)
    {
        case Face::regular:
            if (regular == nullptr)
                regular = createTypeface (BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
            return regular;

        case Face::semibold:
            if (semibold == nullptr)
                semibold = createTypeface (BinaryData::OpenSansSemibold_ttf, BinaryData::OpenSansSemibold_ttfSize);
            return semibold;

        case Face::light:
            if (light == nullptr)
                light = createTypeface (BinaryData::OpenSansLight_ttf, BinaryData::OpenSansLight_ttfSize);
            return light;

        case Face::none:
            break;
    }

    return nullptr;
}

juce::Typeface::Ptr EmbeddedFonts::findTypeface (const juce::Font& font)
{
    return getTypeface (faceFor (font.getTypefaceName(), font.getTypefaceStyle()));
}
} // namespace keldaro

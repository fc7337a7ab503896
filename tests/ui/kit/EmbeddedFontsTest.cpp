/*
 * Checks the way from a font's name and style to an embedded typeface. faceFor makes the choice,
 * EmbeddedFonts supplies the typeface for it, and the look and feel passes it to JUCE whenever a
 * font needs one.
 */
#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/TypefaceLookAndFeel.h"
#include "ui/kit/Fonts.h"

#include <gtest/gtest.h>

namespace keldaro
{

TEST (EmbeddedFonts, TheInterfaceNamesAndTheDefaultSansSerifResolveToTheEmbeddedFaces)
{
    using Face = EmbeddedFonts::Face;
    const auto sans = juce::Font::getDefaultSansSerifFontName();

    // Names are matched by exact case, so "segoe ui" finds nothing. Bold leads to the semibold
    // face, the heaviest one here.
    const struct { juce::String name; juce::String style; Face face; } cases[] = {
        { "Segoe UI", "Regular", Face::regular },
        { "Segoe UI Semibold", "Regular", Face::semibold },
        { "Segoe UI Light", "Regular", Face::light },
        { "Segoe UI", "Bold", Face::semibold },
        { sans, juce::Font::getDefaultStyle(), Face::regular },
        { sans, "Bold", Face::semibold },
        { "segoe ui", "Regular", Face::none },
        { "DejaVu Sans", "Regular", Face::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EmbeddedFonts::faceFor (c.name, c.style), c.face) << c.name << " " << c.style;
}

// JUCE asks the default look and feel for typefaces; the one the program installs gives the
// embedded faces, once each, whatever fonts the machine has.
TEST (EmbeddedFonts, FontsOfTheInterfaceGetTheEmbeddedTypefacesFromTheDefaultLookAndFeel)
{
    // The look and feel must have been installed before this test runs, since this call does not
    // create one; the assertion stops the test before the pointer is used.
    auto* lookAndFeel = TypefaceLookAndFeel::getInstanceWithoutCreating();
    ASSERT_NE (lookAndFeel, nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);

    // Installing again must keep the existing instance.
    TypefaceLookAndFeel::installAsDefault();
    EXPECT_EQ (TypefaceLookAndFeel::getInstanceWithoutCreating(), lookAndFeel);

    for (const auto& font : { uiFont (13.0f, false), uiFont (13.0f, true), cachedFont (46.0f, 300, 0.01f) })
    {
        const auto fromLookAndFeel = lookAndFeel->getTypefaceForFont (font);
        EXPECT_EQ (font.getTypefacePtr(), fromLookAndFeel) << font.getTypefaceName();
        EXPECT_EQ (lookAndFeel->getTypefaceForFont (font), fromLookAndFeel) << "created once";
    }

    // A separate set of typefaces, which is why the light face below is compared by name and not
    // by pointer.
    EmbeddedFonts fonts;
    EXPECT_EQ (fonts.getTypeface (EmbeddedFonts::Face::none), nullptr);
    EXPECT_EQ (fonts.findTypeface (juce::Font ("DejaVu Sans", "Regular", 12.0f)), nullptr);
    EXPECT_EQ (fonts.getTypeface (EmbeddedFonts::Face::light)->getName(),
               cachedFont (9.0f, 300, 0.0f).getTypefacePtr()->getName());
}
} // namespace keldaro

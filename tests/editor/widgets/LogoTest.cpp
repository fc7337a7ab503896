/*
 * Checks the logo from its embedded SVG to the pixels it paints. The first tests look at the
 * shared picture and at the markup, where an element or attribute JUCE does not draw would go
 * missing without an error. The drawing test then renders the component at one fixed size and
 * counts pixels by colour in areas worked out from the layout and the font. The last test covers
 * mouse handling and the title.
 */
#include "editor/widgets/Logo.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Fonts.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    ++count;

        return count;
    }

    // Walks the whole tree depth first, adding each name once, so nested groups and gradients are
    // checked as well as the root.
    void collectTags (const juce::XmlElement& element, juce::StringArray& tags, juce::StringArray& attributes)
    {
        tags.addIfNotAlreadyThere (element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
            attributes.addIfNotAlreadyThere (element.getAttributeName (i));

        for (auto* child : element.getChildIterator())
            collectTags (*child, tags, attributes);
    }
} // namespace

TEST (Logo, ThePictureIsBuiltFromTheEmbeddedSvgOnce)
{
    const auto* picture = Logo::picture();
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (Logo::picture(), picture);
    EXPECT_FALSE (picture->getDrawableBounds().isEmpty());
}

TEST (Logo, TheSvgUsesOnlyWhatJuceDraws)
{
    const auto xml = juce::parseXML (juce::String::fromUTF8 (BinaryData::keldarologosmall_svg,
                                                             BinaryData::keldarologosmall_svgSize));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("svg"));

    juce::StringArray tags, attributes;
    collectTags (*xml, tags, attributes);

    const juce::StringArray drawn { "svg", "defs", "g", "path", "rect", "circle", "ellipse", "line", "polyline",
                                    "polygon", "linearGradient", "radialGradient", "stop" };

    for (const auto& tag : tags)
        EXPECT_TRUE (drawn.contains (tag)) << tag;

    // These are attribute names; a style or filter element is already caught by the tag list
    // above.
    for (const auto& unsupported : { "style", "filter", "mask", "class" })
        EXPECT_FALSE (attributes.contains (unsupported)) << unsupported;
}

TEST (Logo, DrawsTheMarkInsideItsSquareAndTheNameInTwoColours)
{
    Logo logo;
    logo.setBounds (0, 0, 270, 62);
    const auto image = test::renderComponent (logo);

    // The mark's square is 94/120 of the 62-unit area, centred: most of it is covered, and the
    // middle of it opaquely.
    const auto side = 62.0f * 94.0f / 120.0f;
    // The side comes to about 48.6, which rounds to a 49 by 49 square at (7, 7). Of its 2401
    // pixels more than 1920 must be covered.
    const auto square = juce::Rectangle<float> (side, side).withCentre ({ 31.0f, 31.0f }).toNearestInt();
    const auto covered = countPixels (image, square, [] (juce::Colour c) { return c.getAlpha() > 200; });
    EXPECT_GT (covered, square.getWidth() * square.getHeight() * 8 / 10);
    EXPECT_EQ (test::pixelAt (image, 31, 31).getAlpha(), 255);

    // Nothing between the mark's area and the name.
    EXPECT_EQ (countPixels (image, { 63, 0, 5, 62 }, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);

    const auto font = cachedFont (21.0f, 600, 0.24f);
    const auto first = textWidth (font, "KE");
    const auto height = juce::roundToInt (font.getHeight());
    const auto isLight = [] (juce::Colour c) { return test::coloursClose (c, juce::Colour (0xFFEEF2F8), 12); };
    const auto isAmber = [] (juce::Colour c) { return test::coloursClose (c, juce::Colour (0xFFEEA24A), 12); };
    // The two areas stop one pixel short of the measured boundary on either side, so the blended
    // edges of neighbouring letters do not count towards the wrong colour. The font must match the
    // one the logo draws with, or the boundary shifts.
    const juce::Rectangle<int> ke (69, 9, juce::roundToInt (first) - 1, height);
    const juce::Rectangle<int> ldaro (69 + juce::roundToInt (first) + 1, 9, 160, height);

    EXPECT_GT (countPixels (image, ke, isLight), 10);
    EXPECT_EQ (countPixels (image, ke, isAmber), 0);
    EXPECT_GT (countPixels (image, ldaro, isAmber), 10);
    EXPECT_EQ (countPixels (image, ldaro, isLight), 0);

    // The tagline below the name.
    EXPECT_GT (countPixels (image, { 70, 39, 200, 14 }, [] (juce::Colour c) { return c.getAlpha() > 100; }), 10);
}

TEST (Logo, IgnoresTheMouseAndIsTitledWithTheProductName)
{
    Logo logo;
    // Both start as true, so a false result can only come from the call.
    bool self = true, children = true;
    logo.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (logo.getTitle(), "KELDARO");
}
} // namespace keldaro

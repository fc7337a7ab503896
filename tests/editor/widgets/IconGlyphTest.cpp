/*
 * Parses each icon's path data the way JUCE does and checks that the drawn outline fits its view
 * box and fills a fair part of it. The glyph table supplies the path, the box size and the stroke
 * width. A small helper measures the curves themselves, since control points may lie outside the
 * box.
 */
#include "editor/widgets/IconGlyph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace keldaro
{
namespace
{
    // The exact extent of a path: its curves flattened, not their control points.
    juce::Rectangle<float> flattenedBounds (const juce::Path& path)
    {
        // The limits start inside out, so the first segment sets all four. A path with no segments
        // leaves right below left and gives an empty rectangle.
        float left = 1.0e9f, top = 1.0e9f, right = -1.0e9f, bottom = -1.0e9f;

        for (juce::PathFlatteningIterator it (path, {}, 0.01f); it.next();)
        {
            left = std::min ({ left, it.x1, it.x2 });
            right = std::max ({ right, it.x1, it.x2 });
            top = std::min ({ top, it.y1, it.y2 });
            bottom = std::max ({ bottom, it.y1, it.y2 });
        }

        return right < left ? juce::Rectangle<float>() : juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
    }
} // namespace

TEST (IconGlyph, EveryPathParsesAndLiesInsideItsViewBox)
{
    for (int number = 0; number < iconGlyphCount; ++number)
    {
        const auto& glyph = iconGlyphs[(size_t) number];
        const auto path = juce::Drawable::parseSVGPath (glyph.pathData);

        EXPECT_GT (glyph.strokeWidth, 0.0f) << number;

        if (number == 22)
        {
            EXPECT_TRUE (path.isEmpty()) << "the help glyph is drawn as text";
            continue;
        }

        ASSERT_FALSE (path.isEmpty()) << number;
        const auto bounds = flattenedBounds (path);
        // The margin equals the flattening tolerance, so a curve that touches the edge still
        // passes.
        const auto box = juce::Rectangle<float> (glyph.viewWidth, glyph.viewHeight).expanded (0.01f);

        EXPECT_TRUE (box.contains (bounds)) << number << ": " << bounds.toString() << " in " << box.toString();
        // Every icon uses a fair part of its box: a path that lost a command would shrink.
        EXPECT_GT (std::max (bounds.getWidth() / glyph.viewWidth, bounds.getHeight() / glyph.viewHeight), 0.5f)
            << number;
    }
}
} // namespace keldaro

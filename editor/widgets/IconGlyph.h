#pragma once

#include <array>

namespace keldaro
{
// One small vector icon of the icon buttons: SVG path data in its own view box, stroked with
// the given line width (in view-box units) or filled.
struct IconGlyph
{
    const char* pathData = "";
    float viewWidth = 16.0f;
    float viewHeight = 16.0f;
    float strokeWidth = 1.5f;
    bool filled = false;
};

// The icon set, by number. Every bar, card and overlay refers to an icon by its number here.
// Number 22 has no path: the button draws a question mark for it.
inline constexpr int iconGlyphCount = 25;
extern const std::array<IconGlyph, iconGlyphCount> iconGlyphs;
} // namespace keldaro

#pragma once

#include <juce_graphics/juce_graphics.h>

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

// The numbers of the icons, by what they show.
namespace glyph
{
    enum Number : int
    {
        previous = 0,      // chevron pointing left
        next = 1,          // chevron pointing right
        save = 2,          // floppy disk
        init = 3,          // circular arrow turning back
        undo = 4,
        redo = 5,
        settings = 6,      // circle with eight spokes
        presetPanel = 7,   // three horizontal lines
        heart = 8,         // filled while lit
        minus = 9,
        plus = 10,
        chevronUp = 11,
        chevronDown = 12,
        hidePanel = 13,    // narrow chevron pointing left
        open = 14,         // folder
        play = 15,
        pause = 16,
        stop = 17,
        loop = 18,
        exportFile = 19,   // arrow up out of a tray
        record = 20,
        microphone = 21,
        questionMark = 22, // no path: the button draws the text "?"
        bypass = 23,       // power symbol
        close = 24         // cross
    };
} // namespace glyph
extern const std::array<IconGlyph, iconGlyphCount> iconGlyphs;

// The path of the glyph with this number in its own view box, parsed once for the whole
// program; empty for a number outside the set and for the question mark.
const juce::Path& glyphPath (int number);
} // namespace keldaro

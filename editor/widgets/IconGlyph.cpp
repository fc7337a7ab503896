/*
 * Holds the icon set as a table of SVG path strings and turns it into drawable paths on demand.
 * The first path request parses the whole table into a second array with the same indices; later
 * requests only look up a reference. Path and drawing data therefore belong together only when
 * fetched with the same number.
 */
#include "editor/widgets/IconGlyph.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// A row's position is its icon number, so the order must match the glyph enum; the trailing
// numbers are only comments. A missing row still compiles: the later icons shift down by one and
// the last entry becomes a default one with an empty path. The view box decides the placement on a
// button, and a width above 20 also makes the button draw the icon at three quarters.
const std::array<IconGlyph, iconGlyphCount> iconGlyphs { {
    { "M8 1 2 7l6 6", 10.0f, 14.0f, 1.7f, false },                                    // 0 chevron left
    { "M2 1l6 6-6 6", 10.0f, 14.0f, 1.7f, false },                                    // 1 chevron right
    { "M2 2h9l3 3v9H2z M5 2v4h6V2M5 14v-4h6v4", 16.0f, 16.0f, 1.5f, false },          // 2 floppy disk
    { "M3 9a5.5 5.5 0 1 0 1.6-4.4L2 7M2 2.5V7h4.5", 16.0f, 16.0f, 1.5f, false },      // 3 arrow turning back
    { "M5 1 1 5l4 4M1 5h9a5 5 0 0 1 0 8H7", 16.0f, 14.0f, 1.5f, false },              // 4 undo
    { "M11 1l4 4-4 4M15 5H6a5 5 0 0 0 0 8h3", 16.0f, 14.0f, 1.5f, false },            // 5 redo
    { "M15.2 12a3.2 3.2 0 1 0-6.4 0a3.2 3.2 0 1 0 6.4 0z M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1"
      "M17 17l2.1 2.1M4.9 19.1 7 17M17 7l2.1-2.1",
      24.0f, 24.0f, 1.6f, false },                                                      // 6 settings
    { "M1 2h16M1 7h16M1 12h16", 18.0f, 14.0f, 1.7f, false },                          // 7 three lines
    { "M7.5 12S1 8 1 4.3A3.2 3.2 0 0 1 7.5 3a3.2 3.2 0 0 1 6.5 1.3C14 8 7.5 12 7.5 12z",
      15.0f, 13.0f, 1.5f, false },                                                      // 8 heart
    { "M1 5h12", 14.0f, 10.0f, 1.6f, false },                                         // 9 minus
    { "M1 7h12M7 1v12", 14.0f, 14.0f, 1.6f, false },                                  // 10 plus
    { "M2 8l5-5 5 5", 14.0f, 10.0f, 1.7f, false },                                    // 11 chevron up
    { "M2 2l5 5 5-5", 14.0f, 10.0f, 1.7f, false },                                    // 12 chevron down
    { "M9 2 4 7l5 5", 14.0f, 14.0f, 1.7f, false },                                    // 13 narrow chevron left
    { "M2 4h4l2 2h6v7H2z", 16.0f, 16.0f, 1.5f, false },                               // 14 folder
    { "M4 2l9 6-9 6z", 16.0f, 16.0f, 1.5f, true },                                    // 15 play
    { "M4 2.5h3v11H4z M9 2.5h3v11H9z", 16.0f, 16.0f, 1.5f, true },                    // 16 pause
    { "M4 3h8a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z", 16.0f, 16.0f, 1.5f, false }, // 17 stop
    { "M13 8a5 5 0 1 1-1.5-3.6M12 1v4H8", 16.0f, 16.0f, 1.5f, false },                // 18 loop
    { "M7 10V1M3.5 4.5 7 1l3.5 3.5M1 9v4h12V9", 14.0f, 14.0f, 1.5f, false },          // 19 export
    { "M13 8a5 5 0 1 0-10 0a5 5 0 1 0 10 0z", 16.0f, 16.0f, 1.5f, true },             // 20 record
    { "M8 1.5a2 2 0 0 1 2 2v4a2 2 0 0 1-4 0v-4a2 2 0 0 1 2-2z M4 7.5a4 4 0 0 0 8 0M8 11.5v3M5.5 14.5h5",
      16.0f, 16.0f, 1.5f, false },                                                      // 21 microphone
    { "", 16.0f, 16.0f, 1.5f, false },                                                // 22 "?" (drawn as text)
    { "M12 3v8M6.3 6.3a8 8 0 1 0 11.4 0", 24.0f, 24.0f, 2.0f, false },                // 23 power
    { "M2 2l10 10M12 2 2 12", 14.0f, 14.0f, 1.7f, false },                            // 24 cross
} };

const juce::Path& glyphPath (int number)
{
    // A function-local static is initialised on the first call, and C++ makes that safe when
    // several threads arrive at once. The array is not modified afterwards, so returned references
    // stay valid until the program's statics are destroyed.
    static const auto paths = []
    {
        std::array<juce::Path, iconGlyphCount> parsed;

        // The empty string of number 22 parses to an empty path, so it needs no special case here.
        for (size_t i = 0; i < parsed.size(); ++i)
            parsed[i] = juce::Drawable::parseSVGPath (iconGlyphs[i].pathData);

        return parsed;
    }();

    // Static because the function returns a reference, which a local path would leave dangling.
    static const juce::Path none;
    // The range test comes before the cast: -1 as size_t would be a huge index.
    return number >= 0 && number < iconGlyphCount ? paths[(size_t) number] : none;
}
} // namespace keldaro

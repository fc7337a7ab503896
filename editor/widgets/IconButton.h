#pragma once

#include "editor/widgets/IconGlyph.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// The icon button of every bar, card and overlay: one glyph of the icon set on a button body
// (or, when flat, on nothing but a faint fill under the mouse). Owners set round, quiet and
// highlightColour directly and repaint when a value changed; glyph and highlighted go through
// their setters.
class IconButton : public juce::Button
{
public:
    // tooltip is English: the button shows its translation, and keeps the English as its name.
    IconButton (int glyph, const juce::String& tooltip, bool flat);

    // Store the value and repaint the whole button, only when it changed.
    void setGlyph (int newGlyph);
    void setHighlighted (bool shouldBeHighlighted);

    // The glyph with this number; a number outside the set gives an empty path, which draws
    // nothing.
    static IconGlyph getGlyph (int number) noexcept;

    int glyph;
    bool flat;
    bool highlighted = false;
    bool round = false;
    bool quiet = false;
    juce::Colour highlightColour;

protected:
    void paintButton (juce::Graphics& g, bool over, bool down) override;

private:
    juce::Colour glyphColour (bool over) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace keldaro

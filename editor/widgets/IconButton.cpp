/*
 * Paints an icon button in layers: body or hover fill, focus frame, then the glyph in a colour
 * chosen from the button's state. The glyph's number selects both its drawing data and its parsed
 * path from the shared icon set, and the path is scaled and centred by its view box. The setters
 * repaint only on a real change, so owners may call them repeatedly with the same value.
 */
#include "editor/widgets/IconButton.h"

#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <algorithm>

namespace keldaro
{
IconButton::IconButton (int glyphNumber, const juce::String& tooltip, bool isFlat)
    : juce::Button (tooltip),
      glyph (glyphNumber),
      flat (isFlat),
      highlightColour (palette::accentLight)
{
    const auto translated = tr (tooltip);
    setTooltip (translated);
    setTitle (translated);
    setWantsKeyboardFocus (true);
}

void IconButton::setGlyph (int newGlyph)
{
    if (glyph == newGlyph)
        return;

    glyph = newGlyph;
    repaint();
}

void IconButton::setHighlighted (bool shouldBeHighlighted)
{
    if (highlighted == shouldBeHighlighted)
        return;

    highlighted = shouldBeHighlighted;
    repaint();
}

IconGlyph IconButton::getGlyph (int number) noexcept
{
    if (number < 0 || number >= iconGlyphCount)
        return {};

    return iconGlyphs[(size_t) number];
}

// The order of the tests sets the priority: a highlighted button keeps its highlight colour even
// when disabled, and a disabled one ignores quiet and the mouse.
juce::Colour IconButton::glyphColour (bool over) const
{
    if (highlighted)
        return highlightColour;

    if (! isEnabled())
        return palette::text.withAlpha ((juce::uint8) 0x66);

    if (quiet)
        return over ? palette::text : palette::textSecondary;

    return over ? palette::text : palette::text.withAlpha ((juce::uint8) 0xEB);
}

void IconButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    // The body is one pixel smaller than the component and starts at 0.5, so a one-pixel outline
    // centred on its edge stays inside the bounds.
    const auto w = (float) std::max (getWidth() - 1, 0);
    const auto h = (float) std::max (getHeight() - 1, 0);
    const juce::Rectangle<float> r (0.5f, 0.5f, w, h);
    const auto corner = round ? std::min (w, h) * 0.5f : 12.0f;

    if (! flat)
    {
        drawButtonBody (g, r, corner, over || down);
    }
    else if (over || down)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
        g.fillRoundedRectangle (r, std::min (h * 0.5f, corner));
    }

    if (showFocusFrames && juce::Component::getCurrentlyFocusedComponent() == this)
        drawFocusFrame (g, r, corner);

    g.setColour (glyphColour (over));

    // Before "::" the compiler looks up only namespaces and types, so this names the enum's
    // namespace although the member is also called glyph.
    if (glyph == glyph::questionMark)
    {
        g.setFont (cachedFont (17.0f, 400, 0.0f));
        g.drawText ("?", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    const auto icon = getGlyph (glyph);
    const auto& path = glyphPath (glyph);

    if (path.isEmpty())
        return;

    // The two large glyphs are drawn at three quarters of their size, every other at its own.
    const auto s = icon.viewWidth > 20.0f ? 0.75f : 1.0f;
    // Centres the view box, not the path's own bounds. In a 30 pixel wide button w is 29; a 24
    // unit icon at 0.75 is 18 wide and starts at 14.5 + 0.5 - 9 = 6, leaving 6 on each side.
    const auto placed = juce::AffineTransform::scale (s).translated (w * 0.5f + 0.5f - icon.viewWidth * s * 0.5f,
                                                                      h * 0.5f + 0.5f - icon.viewHeight * s * 0.5f);

    // JUCE transforms the path before stroking it, so the line width must be scaled separately:
    // 1.6 at 0.75 becomes 1.2.
    if (icon.filled || (glyph == glyph::heart && highlighted))
        g.fillPath (path, placed);
    else
        g.strokePath (path, juce::PathStrokeType (icon.strokeWidth * s, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded),
                      placed);
}
} // namespace keldaro

/*
 * Draws a lamp whose opacity and glow both follow one stored level, with its label beside it. The
 * setter filters small changes so that a frequently updated level does not cause constant
 * repaints.
 */
#include "editor/widgets/ActivityLed.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
ActivityLed::ActivityLed (const juce::String& labelText, juce::Colour lampColour)
    : label (labelText),
      colour (lampColour)
{
}

void ActivityLed::setLevel (float newLevel)
{
    // Compared with the stored level, not the last one passed in, so slow drift still shows: from
    // 0.50, a call with 0.51 is dropped but 0.53 is taken.
    const bool movedEnough = std::abs (newLevel - level) > 0.02f;
    const bool darkChanged = (newLevel == 0.0f) != (level == 0.0f);

    if (! movedEnough && ! darkChanged)
        return;

    level = newLevel;
    repaint();
}

void ActivityLed::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Level 0 keeps 22% opacity; level 0.5 gives 0.61, which becomes byte 156.
    const auto alpha = 0.22f + 0.78f * level;
    const auto alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f);
    drawGlowDot (g, { 5.0f, h * 0.5f + 0.5f }, 7.0f, colour.withAlpha ((juce::uint8) alphaByte), level);

    g.setColour (palette::textSecondary);
    g.setFont (cachedFont (9.0f, 400, 0.06f));
    g.drawText (label, juce::Rectangle<float> (13.0f, 0.0f, std::max (w - 13.0f, 0.0f), h),
                juce::Justification::centredLeft, false);
}
} // namespace keldaro

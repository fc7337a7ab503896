/*
 * Paints the window's static decoration in one pass over the public lists, section titles first
 * and header texts last. The title pass does more than draw: it leaves in each section the x where
 * the title ended and the translated hint, and the header text pass reads both. Hints and banners
 * also keep the result of their last width measurement in the section, so painting changes the
 * sections while the other lists are only read. Fonts come from a cache, and texts are translated
 * again at each paint.
 */
#include "editor/frame/SectionHost.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <algorithm>

namespace keldaro
{
namespace
{
    juce::Font titleFont() { return cachedFont (11.0f, 600, 0.22f); }
    juce::Font legendFont() { return cachedFont (9.5f, 400, 0.0f); }

    // The font a hint (400) or banner (600) is measured in, and the one it is drawn in: the
    // tracking is tightened when the text is too wide for its room.
    juce::Font headerTextFont (bool banner, float tracking) { return cachedFont (9.0f, banner ? 600 : 400, tracking); }

    // The brighter caption colour of an emphasised label.
    const juce::Colour emphasisedLabelColour { 0xFFAEBCD6 };
} // namespace

juce::String SectionHost::withMiddleDots (const juce::String& text)
{
    // The qualification is needed: an unqualified call would find this member and recurse without
    // end.
    return keldaro::withMiddleDots (text);
}

std::vector<SectionHost::LegendPlacement> SectionHost::placeLegend (const LegendGroup& group)
{
    const auto font = legendFont();
    const auto h = font.getHeight();
    const auto top = (float) group.top;
    const auto cy = top + h * 0.5f;

    std::vector<LegendPlacement> placements (group.items.size());
    auto r = (float) group.right;

    // Counting down with the test before the decrement handles an empty group without wrapping the
    // unsigned index. With right at 300 and a last item 30 wide with a line swatch, its text
    // starts at 270, its swatch covers 253 to 265, and the next item to the left ends its text at
    // 239.
    for (size_t i = group.items.size(); i-- > 0;)
    {
        const auto& item = group.items[i];
        const auto w = textWidth (font, tr (item.text));
        r -= w;
        // The box is two units wider than the measured text, as slack for drawing; r itself moves
        // by the measured width only.
        placements[i].text = { r, top, w + 2.0f, h };

        if (item.line)
        {
            r -= 17.0f;
            placements[i].swatch = { r, cy, 12.0f, 2.0f };
        }
        else
        {
            r -= 14.0f;
            placements[i].swatch = { r, cy - 4.0f, 9.0f, 9.0f };
        }

        r -= 14.0f;
    }

    return placements;
}

void SectionHost::paint (juce::Graphics& g)
{
    // Must run before paintHeaderTexts, which uses the textX and shownHint set here.
    paintSectionTitles (g);
    paintLabels (g);
    paintTextBlocks (g);
    paintLegends (g);
    paintDividers (g);
    paintHeaderTexts (g);
}

void SectionHost::paintSectionTitles (juce::Graphics& g)
{
    const auto font = titleFont();
    const auto th = font.getHeight();

    for (auto& section : sections)
    {
        const auto& b = section.bounds;
        auto x = (float) b.getX() + 18.0f;
        const auto y = (float) b.getY() + 16.0f;

        if (section.title.isNotEmpty())
        {
            drawGlowDot (g, { x + 3.5f, y + th * 0.5f + 0.5f }, 7.0f, section.accent, 1.0f);
            x += 16.0f;

            // Capitals are made before the lookup, so translations are found under the upper-case
            // English title.
            const auto title = tr (section.title.toUpperCase());
            g.setColour (palette::text);
            g.setFont (font);
            g.drawText (title, juce::Rectangle<float> (x, y, (float) b.getRight() - x, th),
                        juce::Justification::centredLeft, false);
            x += textWidth (font, title) + 10.0f;
        }

        // For bounds starting at x 20 and a title 80 wide, this is 20 + 18 + 16 + 80 + 10 = 144;
        // without a title it is 38.
        section.textX = x;
        section.shownHint = withMiddleDots (tr (section.hint));
    }
}

void SectionHost::paintLabels (juce::Graphics& g) const
{
    for (const auto& label : labels)
    {
        g.setColour (label.emphasis ? emphasisedLabelColour : palette::textSecondary);
        g.setFont (cachedFont (9.5f, label.emphasis ? 600 : 400, label.tight ? 0.04f : 0.14f));
        g.drawText (withMiddleDots (tr (label.text)), label.bounds, juce::Justification::centredLeft, true);
    }
}

void SectionHost::paintTextBlocks (juce::Graphics& g) const
{
    const auto regular = cachedFont (10.0f, 400, 0.0f);
    const auto smaller = cachedFont (9.0f, 400, 0.0f);
    g.setColour (palette::textSecondary);

    for (const auto& block : textBlocks)
    {
        const auto& b = block.bounds;
        auto y = (float) b.getY();

        // Split after translation, so a translated block may have another number of lines than the
        // English one. The height of the bounds is not used.
        for (const auto& line : juce::StringArray::fromLines (tr (block.text)))
        {
            // A line too wide for the block is set one point smaller.
            const auto& font = textWidth (regular, line) > (float) b.getWidth() ? smaller : regular;
            g.setFont (font);
            g.drawText (line, juce::Rectangle<float> ((float) b.getX(), y, (float) b.getWidth(), font.getHeight()),
                        juce::Justification::centredLeft, false);
            // The same step for both font sizes keeps the lines evenly spaced.
            y += 14.0f;
        }
    }
}

void SectionHost::paintLegends (juce::Graphics& g) const
{
    const auto font = legendFont();

    for (const auto& group : legends)
    {
        const auto placements = placeLegend (group);

        for (size_t i = 0; i < group.items.size(); ++i)
        {
            const auto& item = group.items[i];
            const auto& place = placements[i];

            g.setColour (palette::textSecondary);
            g.setFont (font);
            g.drawText (tr (item.text), place.text, juce::Justification::centredLeft, false);

            g.setColour (item.colour);

            if (item.line)
                g.fillRect (place.swatch);
            else
                g.fillRoundedRectangle (place.swatch, 2.0f);
        }
    }
}

void SectionHost::paintDividers (juce::Graphics& g) const
{
    g.setColour (palette::outline);

    for (const auto& divider : dividers)
        g.fillRect (divider);
}

void SectionHost::paintHeaderTexts (juce::Graphics& g)
{
    const auto th = titleFont().getHeight();

    for (auto& section : sections)
    {
        const bool isBanner = section.banner.isNotEmpty();
        const auto& text = isBanner ? section.banner : section.shownHint;

        if (text.isEmpty())
            continue;

        const auto& b = section.bounds;
        // With a right edge of 400, 60 reserved and textX at 144, the room is 188. A long title
        // can make it negative, hence the clamp when drawing.
        const auto room = (float) (b.getRight() - section.reservedWidth) - section.textX - 8.0f;

        // Measured only when the text changes: the flag keeps its value until then.
        if (text != section.measuredText)
        {
            // A section newly put in the list has this empty, so its text is measured at its first
            // paint.
            section.measuredText = text;
            // Measured with the loose tracking even if the text ends up tightened, so the answer
            // does not depend on the tracking in use.
            section.tooWide = textWidth (headerTextFont (isBanner, 0.14f), text) > room;
        }

        auto colour = section.bannerColour;

        if (! isBanner)
            colour = section.hintColour.getAlpha() == 0 ? palette::textSecondary : section.hintColour;

        g.setColour (colour);
        g.setFont (headerTextFont (isBanner, section.tooWide ? 0.02f : 0.14f));
        // Text still too wide after tightening is cut with an ellipsis.
        g.drawText (text, juce::Rectangle<float> (section.textX, (float) b.getY() + 16.5f, std::max (room, 0.0f), th),
                    juce::Justification::centredLeft, true);
    }
}
} // namespace keldaro

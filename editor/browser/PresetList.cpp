/*
 * Draws the preset rows and answers the mouse on them, keeping only the hovered index for itself.
 * Painting and clicking both start from the owner's rows, each carrying its vertical span and, for
 * a preset, an index into the preset manager's list; rowAt turns a mouse height into one of them.
 * A click changes the owner's open categories, the loaded preset or the favourites. The rows can
 * lag behind the manager's list until the browser's next tick, so an index is checked against the
 * list before its entry is read.
 */
#include "editor/browser/PresetList.h"

#include "editor/browser/PresetBrowser.h"
#include "editor/widgets/IconGlyph.h"
#include "engine/presets/PresetManager.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <algorithm>

namespace keldaro
{
namespace
{
    // The heart of the icon set at four fifths of its size.
    const auto heartScale = juce::AffineTransform::scale (0.8f);

    const juce::PathStrokeType chevronStroke (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType heartStroke (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
} // namespace

PresetList::PresetList (PresetBrowser& browser) : owner (&browser)
{
    setTitle ("Presets");
}

// The spans are half-open, so touching rows never both match: with one row from 0 to 28 and the
// next from 28 to 52, a height of 28 gives the second. An empty list gives -1.
int PresetList::rowAt (int y) const noexcept
{
    const auto& rows = owner->rows;

    for (int i = 0; i < (int) rows.size(); ++i)
        if (y >= rows[(size_t) i].y && y < rows[(size_t) i].y + rows[(size_t) i].height)
            return i;

    return -1;
}

void PresetList::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getPosition().y);

    // Moving within one row repaints nothing; only a change of row does.
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

void PresetList::mouseExit (const juce::MouseEvent&)
{
    hoverRow = -1;
    repaint();
}

void PresetList::mouseUp (const juce::MouseEvent& e)
{
    const auto rowIndex = rowAt (e.getPosition().y);

    if (rowIndex < 0 || e.mouseWasDraggedSinceMouseDown())
        return;

    // Copied: the list may be rebuilt below.
    const auto row = owner->rows[(size_t) rowIndex];
    auto& manager = owner->presetManager;

    if (row.isHeader())
    {
        // erase returns how many entries it removed: 0 means the category was closed and is opened
        // now, otherwise the erase itself has closed it. The key is the untranslated label, which
        // paint translates only for drawing.
        if (owner->openCategories.erase (row.label) == 0)
            owner->openCategories.insert (row.label);

        owner->rebuildList();
        return;
    }

    // The rows are rebuilt at the browser's next tick: until then a row may stand for an entry
    // that a rescan has just removed.
    if (row.presetIndex >= (int) manager.presets.size())
        return;

    // In a list 240 wide, x up to 211 loads the preset and 212 onward goes to the heart. Loading
    // needs no rebuild here, because the browser's tick notices a new current preset.
    if (e.getPosition().x < getWidth() - heartWidth)
    {
        manager.loadPreset (row.presetIndex);
        return;
    }

    owner->settings->toggleFavourite (manager.presets[(size_t) row.presetIndex].name);
    // A toggled favourite changes neither the current preset nor the number of presets, so the
    // browser's tick would not notice it.
    owner->rebuildList();
}

void PresetList::paint (juce::Graphics& g)
{
    const auto& rows = owner->rows;
    const auto& manager = owner->presetManager;
    const auto& favourites = owner->settings->favourites;
    const auto current = manager.currentIndex.load();
    const auto clip = g.getClipBounds();
    const auto w = (float) getWidth();

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];

        if (! clip.intersects (juce::Rectangle<int> (0, row.y, getWidth(), row.height)))
            continue;

        // Until the next tick rebuilds the rows, a row may stand for an entry a rescan removed.
        if (! row.isHeader() && row.presetIndex >= (int) manager.presets.size())
            continue;

        const auto y = (float) row.y;
        const auto h = (float) row.height;
        const auto cy = y + h / 2.0f;
        // The header test matters: a header's index is -1, which would equal a current index of
        // -1.
        const auto isCurrent = ! row.isHeader() && row.presetIndex == current;
        const auto isHover = i == hoverRow;
        // Half a unit in on each side, so the one-unit outline stays inside the row.
        const auto band = juce::Rectangle<float> (0.5f, y + 0.5f, w - 1.0f, h - 1.0f);

        if (isCurrent)
        {
            g.setColour (palette::sibilance.withAlpha (0.16f));
            g.fillRoundedRectangle (band, 9.0f);
            g.setColour (palette::sibilance.withAlpha (0.4f));
            g.drawRoundedRectangle (band, 9.0f, 1.0f);
        }
        else if (isHover)
        {
            g.setColour (juce::Colours::white.withAlpha (0.05f));
            g.fillRoundedRectangle (band, 9.0f);
        }

        if (row.isHeader())
        {
            g.setColour (row.first ? palette::accent : palette::sibilance.withAlpha (0.85f));
            g.fillEllipse (5.0f, cy - 3.0f, 7.0f, 7.0f);

            g.setColour (palette::text);
            g.setFont (cachedFont (11.5f, row.open ? 600 : 400, 0.0f));
            // At a width of 240 the label runs from 22 to 200, the count ends at 214 and the
            // chevron is centred on 229.
            g.drawText (tr (row.label), juce::Rectangle<float> (22.0f, y, std::max (0.0f, std::max (0.0f, w - 22.0f) - 40.0f), h),
                        juce::Justification::centredLeft, true);

            g.setColour (palette::textSecondary);
            g.setFont (cachedFont (9.5f, 400, 0.0f));
            g.drawText (juce::String (row.count), juce::Rectangle<float> (0.0f, y, std::max (0.0f, w - 26.0f), h),
                        juce::Justification::centredRight, false);

            const auto cx = w - 11.0f;
            juce::Path chevron;

            if (row.open)
            {
                chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
                chevron.lineTo (cx, cy + 2.0f);
                chevron.lineTo (cx + 4.0f, cy - 2.0f);
            }
            else
            {
                chevron.startNewSubPath (cx - 2.0f, cy - 4.0f);
                chevron.lineTo (cx + 2.0f, cy);
                chevron.lineTo (cx - 2.0f, cy + 4.0f);
            }

            g.setColour (palette::textSecondary);
            g.strokePath (chevron, chevronStroke);
            continue;
        }

        const auto& name = manager.presets[(size_t) row.presetIndex].name;
        // Looked up by name, so presets that share a name share the mark.
        const auto isFavourite = favourites.contains (name);

        g.setColour (isCurrent ? palette::sibilanceBright : isHover ? palette::text : palette::textSecondary);
        g.setFont (cachedFont (11.0f, isCurrent ? 600 : 400, 0.0f));
        g.drawText (name, juce::Rectangle<float> (22.0f, y, std::max (0.0f, std::max (0.0f, w - 22.0f) - 26.0f), h),
                    juce::Justification::centredLeft, true);

        if (isFavourite || isCurrent || isHover)
        {
            // Applied after heartScale: scaling last would shrink this offset too.
            const auto placed = juce::AffineTransform::translation (w - 20.0f, cy - 5.2f);
            g.setColour (isCurrent || isFavourite ? palette::sibilanceBright : palette::textSecondary);

            if (isFavourite)
                g.fillPath (glyphPath (glyph::heart), heartScale.followedBy (placed));

            g.strokePath (glyphPath (glyph::heart), heartStroke, heartScale.followedBy (placed));
        }
    }
}
} // namespace keldaro

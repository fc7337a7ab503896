#include "editor/rack/ModuleCard.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <algorithm>

namespace keldaro
{
namespace
{
    constexpr int buttonSize = 24;
    // A press must move further than this before it drags the card.
    constexpr int dragThreshold = 4;
    // The room the collapsed strip keeps between the title and the summary.
    constexpr float summaryGap = 8.0f;
} // namespace

// The button starts with the glyph that glyphFor returns for an open card. It has to read the
// constructor's argument, as plusMinusGlyphs is initialised after it.
ModuleCard::ModuleCard (const juce::String& cardId, const juce::String& cardTitle, juce::Colour cardAccent,
                        int cardNominalWidth, bool usePlusMinusGlyphs)
    : id (cardId),
      title (cardTitle),
      accent (cardAccent),
      nominalWidth (cardNominalWidth),
      collapseButton (usePlusMinusGlyphs ? glyph::minus : glyph::chevronUp, "Collapse or open this module", true),
      plusMinusGlyphs (usePlusMinusGlyphs)
{
    setTitle (title);

    // Clicks on the body itself reach the card; its controls still get their own.
    body.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (body);
    // Added after the body, which covers the whole card, so that the button stays in front.
    addAndMakeVisible (collapseButton);

    collapseButton.quiet = true;
    collapseButton.onClick = [this]
    {
        if (onToggle)
            onToggle();
    };
}

int ModuleCard::glyphFor (bool isCollapsed) const noexcept
{
    if (plusMinusGlyphs)
        return isCollapsed ? glyph::plus : glyph::minus;

    return isCollapsed ? glyph::chevronDown : glyph::chevronUp;
}

void ModuleCard::setCollapsed (bool shouldBeCollapsed)
{
    collapsed = shouldBeCollapsed;
    body.setVisible (! collapsed);
    collapseButton.setGlyph (glyphFor (collapsed));
    // Called directly because JUCE calls resized only when the size changes, and the flag alone
    // moves the button and decides whether the body is laid out.
    resized();
    repaint();
}

void ModuleCard::setSummary (const juce::String& text)
{
    if (text == summary)
        return;

    summary = text;

    // Only the collapsed strip shows the summary; an open card just keeps it until setCollapsed
    // repaints.
    if (collapsed)
        repaint();
}

void ModuleCard::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (collapsed)
        collapseButton.setBounds ((w - buttonSize) / 2, 9, buttonSize, buttonSize);
    else
        collapseButton.setBounds (w - 35, 9, buttonSize, buttonSize);

    body.setBounds (0, 0, w, h);

    // A collapsed card skips this, so the body's controls keep their old places until it is opened
    // and resized runs again.
    if (! collapsed && onLayoutBody)
        onLayoutBody ({ 0, 0, w, h });
}

bool ModuleCard::isOnHeader (const juce::MouseEvent& e) const noexcept
{
    return collapsed || e.position.y < (float) headerHeight;
}

void ModuleCard::repaintHeaderBand()
{
    repaint (0, 0, getWidth(), std::min (getHeight(), headerHeight));
}

void ModuleCard::mouseMove (const juce::MouseEvent& e)
{
    const bool onHeader = isOnHeader (e);
    setMouseCursor (onHeader ? handCursor : juce::MouseCursor (juce::MouseCursor::NormalCursor));

    if (onHeader != headerHover)
    {
        headerHover = onHeader;
        repaintHeaderBand();
    }
}

void ModuleCard::mouseExit (const juce::MouseEvent&)
{
    if (headerHover)
    {
        headerHover = false;
        repaintHeaderBand();
    }
}

void ModuleCard::mouseDown (const juce::MouseEvent& e)
{
    dragArmed = isOnHeader (e);
    dragging = false;
}

void ModuleCard::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragArmed)
        return;

    // The distance counts both directions: 3 across and 4 down make 5, which is over 4 and starts
    // a drag with an offset of 3. Once started, the drag goes on even if the pointer returns to
    // its starting point.
    if (! dragging && e.getDistanceFromDragStart() > dragThreshold)
    {
        dragging = true;
        toFront (false);
        repaint();
    }

    // The offset is the total since the press, not the step since the last call.
    if (dragging && onDrag)
        onDrag (e.getDistanceFromDragStartX());
}

void ModuleCard::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        // Cleared before onDragEnd, so the callback finds the card no longer dragging. This branch
        // comes first so that dropping a collapsed card does not also open it.
        dragging = false;
        repaint();

        if (onDragEnd)
            onDragEnd();
    }
    else if (dragArmed && collapsed)
    {
        // A click on a collapsed card opens it.
        if (onToggle)
            onToggle();
    }
}

void ModuleCard::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Collapsed cards are left out because mouseUp already answers their clicks.
    if (! collapsed && e.position.y < (float) headerHeight && onToggle)
        onToggle();
}

void ModuleCard::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (paintBackground)
    {
        paintBackground (g, *this, dragging);
    }
    else
    {
        g.setColour (palette::surface);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 22.0f);
    }

    // The grip: two columns of three dots.
    const auto gripX = collapsed ? w * 0.5f - 4.0f : 16.0f;
    const auto gripY = collapsed ? h - 26.0f : 17.0f;
    g.setColour (headerHover || dragging ? palette::textSecondary : palette::scaleText);

    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 3; ++row)
            g.fillEllipse (gripX + 5.0f * (float) column, gripY + 5.0f * (float) row, 3.0f, 3.0f);

    if (! collapsed)
        return;

    // The upright strip: drawn a quarter turn anticlockwise, so its text reads from the bottom
    // up, starting 38 units above the bottom of the card.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (w * 0.5f, h - 38.0f));

    drawGlowDot (g, { 3.5f, 0.5f }, 7.0f, accent, 1.0f);

    // The summary keeps its place, ending 42 units below the top of the card; the title runs
    // from 16 units up to a little before it, shortened with an ellipsis when it is longer.
    const auto summaryEnd = std::max (h - 80.0f, 0.0f);
    auto titleEnd = std::max (h - 96.0f, 16.0f);

    if (summary.isNotEmpty())
    {
        const auto summaryFont = cachedFont (10.0f, 600, 0.0f);
        titleEnd = std::min (titleEnd, summaryEnd - textWidth (summaryFont, summary) - summaryGap);

        g.setColour (palette::sibilanceBright);
        g.setFont (summaryFont);
        g.drawText (summary, juce::Rectangle<float> (0.0f, -9.0f, summaryEnd, 18.0f),
                    juce::Justification::centredRight, false);
    }

    g.setColour (palette::text);
    g.setFont (cachedFont (11.0f, 600, 0.22f));
    g.drawText (tr (title.toUpperCase()), juce::Rectangle<float> (16.0f, -9.0f, std::max (titleEnd - 16.0f, 0.0f), 18.0f),
                juce::Justification::centredLeft, true);
}
} // namespace keldaro

/*
 * Draws a dimmed layer over its whole area with a fixed-size panel centred on it, the text painted
 * and the links and close button added as child components. The constructor wires up the children
 * and leaves the overlay hidden. After show, the close button, a click outside the panel and
 * Escape just hide it again, so the same object can be reopened. paint and resized both start from
 * panelBounds but work out the rows separately, so a changed line height in paint has to be
 * carried over to the link positions in resized.
 */
#include "editor/overlays/AboutOverlay.h"

#include "editor/overlays/AboutLinks.h"
#include "editor/overlays/OverlayKeys.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

namespace keldaro
{
namespace
{
    constexpr int labelWidth = 96;
    // The painted content starts 32 units in and the label takes 96 more, which gives 128.
    constexpr int valueColumn = 128; // from the panel's left edge
    constexpr int rowHeight = 26;

    void styleLink (DesktopLink& link)
    {
        link.setJustificationType (juce::Justification::centredLeft);
        link.setColour (juce::HyperlinkButton::textColourId, palette::accent);
        // The false keeps the font at 13.5 instead of scaling it to the button's height. The
        // justification is passed again because setFont sets it too, and its default is centred.
        link.setFont (uiFont (13.5f, false), false, juce::Justification::centredLeft);
    }
} // namespace

AboutOverlay::AboutOverlay()
    : websiteLink (aboutLinks::websiteText, aboutLinks::websiteTarget),
      supportLink (aboutLinks::supportText, aboutLinks::supportTarget)
{
    for (auto* link : { &websiteLink, &supportLink })
    {
        styleLink (*link);
        addAndMakeVisible (*link);
    }

    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    setWantsKeyboardFocus (true);
    setVisible (false);
}

void AboutOverlay::show()
{
    setVisible (true);
    toFront (true);
    resized();

    // Focus can only go to a component on the screen.
    if (isShowing())
        grabKeyboardFocus();
}

juce::Rectangle<int> AboutOverlay::panelBounds() const noexcept
{
    // A window smaller than the panel gives negative offsets, so the panel then overhangs both
    // sides evenly.
    return { (getWidth() - panelWidth) / 2, (getHeight() - panelHeight) / 2, panelWidth, panelHeight };
}

void AboutOverlay::resized()
{
    const auto panel = panelBounds();
    closeButton.setBounds (panel.getX() + 434, panel.getY() + 14, 30, 30);
    // 195 is where paint puts the first row: 26 of top padding, then 34 + 34 + 22 + 22 + 16 + 1 +
    // 40 = 169. The second row is one rowHeight lower, at 221.
    websiteLink.setBounds (panel.getX() + valueColumn, panel.getY() + 195, 320, rowHeight);
    supportLink.setBounds (panel.getX() + valueColumn, panel.getY() + 221, 320, rowHeight);
}

void AboutOverlay::drawRow (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label)
{
    g.setColour (palette::textSecondary);
    g.setFont (uiFont (13.5f, false));
    g.drawText (label, row.withWidth (juce::jmin (labelWidth, row.getWidth())), juce::Justification::centredLeft,
                false);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    g.fillAll (palette::background.withAlpha ((juce::uint8) 0x99));

    const auto panel = panelBounds();
    g.setColour (palette::surface);
    g.fillRoundedRectangle (panel.toFloat(), 16.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (panel.toFloat().reduced (0.5f), 16.0f, 1.0f);

    auto content = juce::Rectangle<int> (panel.getX() + 32, panel.getY() + 26, 416, 312);

    g.setColour (palette::text);
    g.setFont (uiFont (26.0f, true));
    g.drawText ("KELDARO", content.removeFromTop (34), juce::Justification::centredLeft, false);

    g.setColour (palette::accent);
    g.setFont (uiFont (12.5f, false));
    g.drawFittedText ("Keen Ess Limiter for Dynamic Audio Reduction Operations", content.removeFromTop (34),
                      juce::Justification::topLeft, 2, 1.0f);

    g.setColour (palette::textSecondary);
    g.setFont (uiFont (13.5f, false));
    g.drawText (tr ("Voice polish."), content.removeFromTop (22), juce::Justification::centredLeft, true);
    g.drawText (tr ("Version {version}", { { "version", KELDARO_VERSION_STRING } }), content.removeFromTop (22),
                juce::Justification::centredLeft, true);

    content.removeFromTop (16);
    g.setColour (palette::outline);
    g.fillRect (content.removeFromTop (1));

    content.removeFromTop (40);
    drawRow (g, content.removeFromTop (rowHeight), tr ("Website"));
    drawRow (g, content.removeFromTop (rowHeight), tr ("Support"));
}

void AboutOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! panelBounds().contains (e.getPosition()))
        setVisible (false);
}

bool AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves other keys to the parent components.
    if (! isPlainEscape (key))
        return false;

    setVisible (false);
    return true;
}
} // namespace keldaro

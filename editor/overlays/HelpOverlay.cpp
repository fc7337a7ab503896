/*
 * Shows the guide text in a panel that shrinks with the window. show fetches the text, splitGuide
 * cuts it in two, and the first line goes to title, which paint draws, while the rest goes to the
 * text editor, a child that scrolls and draws itself. panelBounds is the base of the geometry:
 * titleBand derives from it, and paint, resized and the outside-click test use it, so they agree
 * at any window size.
 */
#include "editor/overlays/HelpOverlay.h"

#include "editor/overlays/OverlayKeys.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

namespace keldaro
{
namespace
{
    constexpr int columnInset = 24;
    constexpr int titleBandHeight = 54;
    constexpr int closeArea = 34;
    constexpr int closeSize = 30;
    constexpr int bottomMargin = 18;
} // namespace

HelpOverlay::HelpOverlay()
{
    textEditor.setMultiLine (true, true);
    textEditor.setReadOnly (true);
    textEditor.setCaretVisible (false);
    textEditor.setScrollbarsShown (true);
    textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::textColourId, palette::text);
    textEditor.onEscapeKey = [this] { setVisible (false); };
    addAndMakeVisible (textEditor);

    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    setWantsKeyboardFocus (true);
    setVisible (false);
}

// "Title\r\n\r\nBody" first becomes "Title\n\nBody"; the title is then the 5 characters before the
// first break, and trimStart drops the blank line ahead of "Body". Text without a line break is
// all title with an empty body, and empty text leaves both empty.
HelpOverlay::Guide HelpOverlay::splitGuide (const juce::String& text)
{
    const auto unified = text.replace ("\r\n", "\n");
    const auto lineEnd = unified.indexOfChar ('\n');

    if (lineEnd < 0)
        return { unified, {} };

    return { unified.substring (0, lineEnd), unified.substring (lineEnd + 1).trimStart() };
}

void HelpOverlay::show()
{
    // The guide is kept as UTF-8 text and decoded as such by guideText.
    const auto guide = splitGuide (guideText());
    title = guide.title;

    // Set before the text, because a TextEditor applies a new font only to text inserted
    // afterwards.
    textEditor.setFont (uiFont (14.5f, false));
    textEditor.setText (guide.body, false);
    textEditor.setCaretPosition (0);

    setVisible (true);
    toFront (true);
    resized();
    repaint();

    // Focus can only go to a component on the screen.
    if (isShowing())
        grabKeyboardFocus();
}

juce::Rectangle<int> HelpOverlay::panelBounds() const noexcept
{
    // An overlay of 1000 x 700 gives a panel of 900 x 640 at (50, 30). Under 60 units w or h turns
    // negative, which is why titleBand clamps its own size at zero.
    const auto w = juce::jmin (getWidth() - 60, 900);
    const auto h = juce::jmin (getHeight() - 60, 760);
    return { (getWidth() - w) / 2, (getHeight() - h) / 2, w, h };
}

juce::Rectangle<int> HelpOverlay::titleBand() const noexcept
{
    const auto panel = panelBounds();
    return { panel.getX() + columnInset, panel.getY(), juce::jmax (0, panel.getWidth() - 2 * columnInset),
             juce::jmin (juce::jmax (0, panel.getHeight()), titleBandHeight) };
}

void HelpOverlay::resized()
{
    const auto panel = panelBounds();
    auto band = titleBand();

    // removeFromRight cuts the strip off band itself, so band is narrower from here on; its left
    // edge and height stay as they were.
    closeButton.setBounds (band.removeFromRight (juce::jmin (closeArea, band.getWidth()))
                               .withSizeKeepingCentre (closeSize, closeSize));

    const auto below = panel.getHeight() - band.getHeight();
    // The width comes from a fresh titleBand, since the text also runs below the close button.
    // With a panel 640 high, 586 units lie below the band and the text gets 568. The height is
    // zero when no more than the margin is left, never negative.
    textEditor.setBounds (band.getX(), panel.getY() + band.getHeight(), titleBand().getWidth(),
                          below < bottomMargin + 1 ? 0 : below - bottomMargin);
}

void HelpOverlay::paint (juce::Graphics& g)
{
    g.fillAll (palette::background.withAlpha ((juce::uint8) 0x99));

    const auto panel = panelBounds().toFloat();
    g.setColour (palette::surface);
    g.fillRoundedRectangle (panel, 16.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (panel.reduced (0.5f), 16.0f, 1.0f); // reduced never goes below an empty size

    g.setColour (palette::text);
    g.setFont (uiFont (18.0f, true));
    g.drawText (title, titleBand(), juce::Justification::centredLeft, true);
}

void HelpOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! panelBounds().contains (e.getPosition()))
        setVisible (false);
}

bool HelpOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! isPlainEscape (key))
        return false;

    setVisible (false);
    return true;
}
} // namespace keldaro

#pragma once

#include "editor/widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// The user guide laid over the whole window: a dimmed backdrop and a panel with the guide's
// first line as its title and the rest in a scrolling, read-only text view. Closed by its
// close button, a click outside the panel, or Escape. Hidden until shown.
class HelpOverlay : public juce::Component
{
public:
    HelpOverlay();

    // Reads the guide of the current language again, shows it from its top and takes the
    // keyboard focus.
    void show();

    // A guide text split into its title (the first line) and its body (the rest, from its
    // first non-blank character). Windows line ends count as one line break.
    struct Guide
    {
        juce::String title;
        juce::String body;
    };

    static Guide splitGuide (const juce::String& text);

    // The panel: at most 900 x 760, 30 units in from every edge, centred.
    juce::Rectangle<int> panelBounds() const noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::String title;
    juce::TextEditor textEditor;
    IconButton closeButton { glyph::close, "Close", true };

private:
    // The title band at the top of the panel, over the content column.
    juce::Rectangle<int> titleBand() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};
} // namespace keldaro

#pragma once

#include "editor/overlays/DesktopLink.h"
#include "editor/widgets/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// The About panel laid over the whole window: the product's name, subtitle, tagline and
// version, with a website link and a support link. Closed by its close button, a click outside
// the panel, or Escape. Hidden until shown.
class AboutOverlay : public juce::Component
{
public:
    AboutOverlay();

    // Shows the panel and takes the keyboard focus.
    void show();

    static constexpr int panelWidth = 480;
    static constexpr int panelHeight = 364;

    // The 480 x 364 panel, centred.
    juce::Rectangle<int> panelBounds() const noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    DesktopLink websiteLink;
    DesktopLink supportLink;
    IconButton closeButton { glyph::close, "Close", true };

private:
    // One labelled row: the label in the left 96 units; the link sits in the rest.
    static void drawRow (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& label);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
} // namespace keldaro

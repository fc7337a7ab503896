#pragma once

#include "editor/frame/SectionHost.h"
#include "editor/widgets/IconButton.h"
#include "ui/kit/HandCursor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace keldaro
{
// One module card of the rack: a header band (the top 40 units) with a grip and a collapse
// button, a body that covers the card and on which the owner draws sections and places
// controls, and, while collapsed, a narrow upright strip with the title and a one-line
// summary. A press on the header band (anywhere on a collapsed card) that moves more than
// 4 pixels drags the card; a click on a collapsed card opens it; a double-click on the header
// band of an open card collapses it.
class ModuleCard : public juce::Component
{
public:
    // The height of the header band of an open card.
    static constexpr int headerHeight = 40;

    ModuleCard (const juce::String& id, const juce::String& title, juce::Colour accent, int nominalWidth,
                bool plusMinusGlyphs);

    // Used by the rack: shows the body only while open, sets the button's glyph, then lays the
    // card out again and repaints it.
    void setCollapsed (bool shouldBeCollapsed);

    // The collapsed strip's line; repaints only a collapsed card, only when the text changed.
    void setSummary (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    juce::String id;
    juce::String title;
    juce::Colour accent;
    int nominalWidth;
    SectionHost body;
    // Places the body's contents, given the card's local bounds; called while the card is open.
    std::function<void (juce::Rectangle<int>)> onLayoutBody;
    // Paints the card's face; the flag is true while the card is dragged.
    std::function<void (juce::Graphics&, ModuleCard&, bool)> paintBackground;
    std::function<void()> onToggle;
    std::function<void()> onDragEnd;
    // The horizontal distance from the mouse-down point in pixels, positive to the right.
    std::function<void (int)> onDrag;
    IconButton collapseButton;
    juce::String summary;
    bool plusMinusGlyphs;
    bool collapsed = false;
    bool dragging = false;
    bool dragArmed = false;
    bool headerHover = false;
    // The closed hand shown over the header band, made once for the card.
    const juce::MouseCursor handCursor = makeDraggingHandCursor();

private:
    bool isOnHeader (const juce::MouseEvent& e) const noexcept;
    void repaintHeaderBand();
    int glyphFor (bool isCollapsed) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleCard)
};
} // namespace keldaro

#pragma once

#include "editor/rack/ModuleCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace keldaro
{
// The row of module cards. It lays the cards side by side with fixed gaps, gives the free width
// to the open cards in proportion to their nominal widths, collapses the card opened longest
// ago while the open cards do not fit (never the last one), slides the cards to their places,
// lets the user reorder them by dragging, and describes order and open states as a layout
// string: one "id:1" (open) or "id:0" (collapsed) per card in rack order, joined with ",".
// The rack does not own its cards.
class ModuleRack : public juce::Component
{
public:
    static constexpr int gap = 16;
    static constexpr int collapsedWidth = 46;
    static constexpr int slideMilliseconds = 170;

    ModuleRack() = default;

    // Appends the card (an open one to the open order too), shows it as a child and sets its
    // toggle and drag hooks. Does not lay out.
    void add (ModuleCard& card);

    // Places the cards in their slots, sliding them there when animate is set. Opens the first
    // card when none is open and collapses the oldest open cards while the row does not fit.
    // Nothing happens without cards or width.
    void layoutCards (bool animate);

    // One slot per card in rack order, for the cards' current open states and the rack's size.
    std::vector<juce::Rectangle<int>> computeCardBounds() const;

    // Moves a card that is being dragged dx pixels from where its drag began, and swaps it with
    // a neighbour once its leading edge has passed the middle of that neighbour's slot.
    void dragCard (ModuleCard& card, int dx);

    // Applies a layout string (order and open states), then lays out without animation. Ids
    // that match no card and repeats of an id are ignored; cards the string does not name
    // follow in their current order, collapsed. Does not call onLayoutChanged.
    void setLayout (const juce::String& layout);

    // The current layout string; empty without cards.
    juce::String getLayout() const;

    void resized() override;

    // Called after the user opened, collapsed or moved a card.
    std::function<void()> onLayoutChanged;
    // Rack order, left to right.
    std::vector<ModuleCard*> cards;
    // The open cards, oldest first.
    std::vector<ModuleCard*> openOrder;
    ModuleCard* draggedCard = nullptr;
    int dragStartX = 0;

private:
    void toggle (ModuleCard& card);
    void endDrag();
    void removeFromOpenOrder (ModuleCard& card);
    int neededWidth() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleRack)
};
} // namespace keldaro

#include "editor/rack/ModuleRack.h"

#include <algorithm>

namespace keldaro
{
void ModuleRack::add (ModuleCard& card)
{
    cards.push_back (&card);
    addAndMakeVisible (card);

    // An open card joins the open order as it comes, so every open card can later be
    // collapsed, and collapsed in turn when room runs out.
    if (! card.collapsed)
        openOrder.push_back (&card);

    card.onToggle = [this, &card] { toggle (card); };
    card.onDrag = [this, &card] (int dx) { dragCard (card, dx); };
    card.onDragEnd = [this] { endDrag(); };
}

void ModuleRack::removeFromOpenOrder (ModuleCard& card)
{
    openOrder.erase (std::remove (openOrder.begin(), openOrder.end(), &card), openOrder.end());
}

void ModuleRack::toggle (ModuleCard& card)
{
    const bool wasCollapsed = card.collapsed;
    card.setCollapsed (! wasCollapsed);
    removeFromOpenOrder (card);

    if (wasCollapsed)
        openOrder.push_back (&card);

    layoutCards (true);

    if (onLayoutChanged)
        onLayoutChanged();
}

void ModuleRack::endDrag()
{
    draggedCard = nullptr;
    layoutCards (true);

    if (onLayoutChanged)
        onLayoutChanged();
}

int ModuleRack::neededWidth() const
{
    int needed = gap * ((int) cards.size() - 1);

    for (const auto* card : cards)
        needed += card->collapsed ? collapsedWidth : card->nominalWidth;

    return needed;
}

void ModuleRack::layoutCards (bool animate)
{
    if (cards.empty() || getWidth() <= 0)
        return;

    if (openOrder.empty())
    {
        cards.front()->setCollapsed (false);
        openOrder.push_back (cards.front());
    }

    // The card opened longest ago gives way first; the last open card stays, fitting or not.
    while (openOrder.size() >= 2 && neededWidth() > getWidth())
    {
        auto* oldest = openOrder.front();
        oldest->setCollapsed (true);
        openOrder.erase (openOrder.begin());
    }

    const auto slots = computeCardBounds();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    for (size_t i = 0; i < cards.size(); ++i)
    {
        auto* card = cards[i];

        if (card == draggedCard)
            continue;

        if (animate)
        {
            // Full speed at the start, a tenth of it near the slot.
            animator.animateComponent (card, slots[i], 1.0f, slideMilliseconds, false, 1.0, 0.1);
        }
        else
        {
            // A slide still under way would carry the card on to its old slot afterwards.
            animator.cancelAnimation (card, false);
            card->setBounds (slots[i]);
        }
    }
}

std::vector<juce::Rectangle<int>> ModuleRack::computeCardBounds() const
{
    const auto n = (int) cards.size();
    int collapsedCount = 0;
    int openNominal = 0;
    ModuleCard* lastOpen = nullptr;

    for (auto* card : cards)
    {
        if (card->collapsed)
        {
            ++collapsedCount;
        }
        else
        {
            openNominal += card->nominalWidth;
            lastOpen = card;
        }
    }

    const auto freeWidth = getWidth() - collapsedWidth * collapsedCount - gap * (n - 1);
    const auto scale = openNominal > 0 ? (float) freeWidth / (float) openNominal : 1.0f;

    std::vector<juce::Rectangle<int>> slots;
    slots.reserve (cards.size());
    int x = 0;
    int used = 0;

    for (auto* card : cards)
    {
        int width = collapsedWidth;

        if (! card->collapsed)
        {
            // The last open card takes what is left, so the open widths add up exactly.
            width = card == lastOpen ? freeWidth - used : juce::roundToInt ((float) card->nominalWidth * scale);
            used += width;
        }

        slots.emplace_back (x, 0, width, getHeight());
        x += width + gap;
    }

    return slots;
}

void ModuleRack::dragCard (ModuleCard& card, int dx)
{
    auto position = std::find (cards.begin(), cards.end(), &card);

    if (position == cards.end())
        return;

    if (draggedCard != &card)
    {
        draggedCard = &card;
        dragStartX = card.getX();
    }

    auto x = dragStartX + dx;
    x = x < 0 ? 0 : std::min (x, getWidth() - card.getWidth());

    // The dragged card follows the mouse, not the animator.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&card, false);
    card.setBounds (x, 0, card.getWidth(), card.getHeight());

    // The card takes a neighbour's place once its leading edge passes the middle of that
    // neighbour's slot: its right edge for the card to its right, its left edge for the card to
    // its left. So either card of a pair can reach the other place, however different their
    // widths. The slots are where the cards settle, not where the animator has them now, and
    // the gap between two slots keeps a swap from undoing itself at once.
    auto i = (size_t) std::distance (cards.begin(), position);
    bool swapped = false;

    for (size_t step = 0; step < 2 * cards.size(); ++step)
    {
        const auto slots = computeCardBounds();

        if (i + 1 < cards.size() && x + card.getWidth() > slots[i + 1].getCentreX())
        {
            std::swap (cards[i], cards[i + 1]);
            ++i;
        }
        else if (i > 0 && x < slots[i - 1].getCentreX())
        {
            std::swap (cards[i], cards[i - 1]);
            --i;
        }
        else
        {
            break;
        }

        swapped = true;
    }

    if (swapped)
        layoutCards (true);
}

void ModuleRack::setLayout (const juce::String& layout)
{
    openOrder.clear();

    // The string comes from the settings file, which a person may have edited: nothing in it
    // is trusted beyond matching a card's id exactly.
    std::vector<ModuleCard*> order;
    order.reserve (cards.size());

    const auto named = [&order] (const ModuleCard* card)
    { return std::find (order.begin(), order.end(), card) != order.end(); };

    for (const auto& token : juce::StringArray::fromTokens (layout, ",", {}))
    {
        const auto cardId = token.upToFirstOccurrenceOf (":", false, false);
        const auto match = std::find_if (cards.begin(), cards.end(),
                                         [&cardId] (const ModuleCard* card) { return card->id == cardId; });

        if (match == cards.end() || named (*match))
            continue;

        auto* card = *match;
        order.push_back (card);
        const bool open = token.endsWith (":1");
        card->setCollapsed (! open);

        if (open)
            openOrder.push_back (card);
    }

    for (auto* card : cards)
    {
        if (named (card))
            continue;

        order.push_back (card);
        card->setCollapsed (true);
    }

    cards = std::move (order);
    layoutCards (false);
}

juce::String ModuleRack::getLayout() const
{
    juce::StringArray tokens;

    for (const auto* card : cards)
        tokens.add (card->id + (card->collapsed ? ":0" : ":1"));

    return tokens.joinIntoString (",");
}

void ModuleRack::resized()
{
    layoutCards (false);
}
} // namespace keldaro

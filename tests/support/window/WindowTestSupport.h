#pragma once

#include "tests/support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace keldaro::test
{
// A component shown in a window of its own for the life of this object.
class OnScreen
{
public:
    OnScreen (juce::Component& c, juce::Rectangle<int> bounds) : component (c)
    {
        component.setBounds (bounds);
        component.setVisible (true);
        component.addToDesktop (0);
    }

    ~OnScreen()
    {
        if (component.isOnDesktop())
            component.removeFromDesktop();
    }

private:
    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (OnScreen)
};

inline juce::Component* topModal()
{
    return juce::Component::getCurrentlyModalComponent();
}

// Waits for a modal window (a menu or a prompt) to open, or for every one to close.
inline bool waitForModal()
{
    return runMessageLoopUntil ([] { return topModal() != nullptr; }, 5000);
}

inline bool waitUntilNoModal()
{
    return runMessageLoopUntil ([] { return topModal() == nullptr; }, 5000);
}

inline void pressKey (juce::Component& target, int keyCode)
{
    target.keyPressed (juce::KeyPress (keyCode, {}, 0));
}

// Picks the item at this position among the selectable items of the open menu (1 = the first),
// with the keys a user would press.
inline void pickMenuItem (int position)
{
    auto* menu = topModal();

    if (menu == nullptr)
        return;

    for (int i = 0; i < position; ++i)
        pressKey (*menu, juce::KeyPress::downKey);

    pressKey (*menu, juce::KeyPress::returnKey);
}
} // namespace keldaro::test

#pragma once

#include "tests/support/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include <dlfcn.h>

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
// The texts of a window's text buttons, in child order (a dialog's buttons).
inline juce::StringArray buttonTexts (juce::Component& window)
{
    juce::StringArray texts;

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());

    return texts;
}

// Moves the pointer as a user would, from an X connection of its own, so that the motion reaches
// the program's connection as new input (warped through the program's own connection, the
// events can land in Xlib's queue during the same call and wait there unseen). Xlib is the
// library JUCE loads for its windows; false when it is not loaded or no display opens.
inline bool movePointerTo (juce::Point<int> screen)
{
    static void* const library = ::dlopen ("libX11.so.6", RTLD_LAZY);

    if (library == nullptr)
        return false;

    const auto find = [] (const char* name) { return ::dlsym (library, name); };
    const auto open = reinterpret_cast<void* (*) (const char*)> (find ("XOpenDisplay"));
    const auto root = reinterpret_cast<unsigned long (*) (void*)> (find ("XDefaultRootWindow"));
    const auto warp = reinterpret_cast<int (*) (void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int)> (find ("XWarpPointer"));
    const auto flush = reinterpret_cast<int (*) (void*)> (find ("XFlush"));
    const auto close = reinterpret_cast<int (*) (void*)> (find ("XCloseDisplay"));

    if (open == nullptr || root == nullptr || warp == nullptr || flush == nullptr || close == nullptr)
        return false;

    auto* display = open (nullptr);

    if (display == nullptr)
        return false;

    warp (display, 0, root (display), 0, 0, 0, 0, screen.x, screen.y);
    flush (display);
    close (display);
    return true;
}
} // namespace keldaro::test

#include "platform/KeyboardState.h"

// JUCE's own connection to the X server and its table of X functions, reached as JUCE's other
// modules reach them: the map asked about is the one JUCE reads, which JUCE refreshes at every
// mapping change the server announces.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace keldaro::platform
{
namespace
{
    ::Display* jucesDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    // The key code of a key symbol in the current map; 0 for none.
    int keyCodeOf (::Display* display, int keySymbol)
    {
        if (keySymbol <= 0)
            return 0;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        return (int) juce::X11Symbols::getInstance()->xKeysymToKeycode (display, (KeySym) keySymbol);
    }

    // XQueryKeymap, which JUCE's table of X functions leaves out, from the X library JUCE has
    // loaded (looked up once: the library stays loaded for the life of the program).
    using QueryKeymap = int (*) (::Display*, char[32]);

    QueryKeymap queryKeymap()
    {
        static const auto function = []
        {
            auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
            return library != nullptr ? reinterpret_cast<QueryKeymap> (::dlsym (library, "XQueryKeymap")) : nullptr;
        }();

        return function;
    }
} // namespace

bool keySymbolMissingFromKeyboard (int keySymbol)
{
    auto* display = jucesDisplay();
    return display != nullptr && keyCodeOf (display, keySymbol) == 0;
}

bool keySymbolHeld (int keySymbol)
{
    auto* display = jucesDisplay();
    const auto query = queryKeymap();

    if (display == nullptr || query == nullptr)
        return false;

    const auto keyCode = keyCodeOf (display, keySymbol);

    if (keyCode <= 0 || keyCode > 255)
        return false;

    char keys[32] {};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    query (display, keys);
    return (keys[keyCode >> 3] & (1 << (keyCode & 7))) != 0;
}
} // namespace keldaro::platform

// Linked into every test program that opens real windows (a folder with NEEDS_DISPLAY).
// A bare X server, as the tests run on, lacks the window manager's atoms that JUCE sets on a new
// window, and Xlib's default error handler ends the process at the first failed request. The
// program itself runs with JUCE's handler, which ignores such errors; outside a JUCE
// application JUCE does not install it, so the window tests install the same tolerance.
#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros would break its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace
{
int ignoreXError (::Display*, XErrorEvent*)
{
    return 0;
}

struct XErrorTolerance : ::testing::Environment
{
    void SetUp() override
    {
        if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
            juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);

        // JUCE unloads the X libraries at shutdown, before the leak check: kept loaded, the
        // X server connection's own allocations are named after their library and suppressed.
        for (const auto* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                     "libXrandr.so.2", "libXrender.so.1" })
            ::dlopen (library, RTLD_NOW | RTLD_NOLOAD);
    }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new XErrorTolerance);
} // namespace

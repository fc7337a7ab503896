// Xvfb runs without a window manager, so some of the atoms JUCE names when it opens a window do
// not exist and the X server answers those requests with an error. JUCE tolerates such errors
// only inside a JUCE application; in a test program Xlib's default handler would end the
// program. This installs a handler that ignores them, once JUCE has loaded Xlib.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace
{
struct XErrorEvent;
using XErrorHandler = int (*) (void*, XErrorEvent*);
using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

int ignoreXError (void*, XErrorEvent*)
{
    return 0;
}

class XErrorTolerance : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce::Desktop::getInstance(); // opens the display, loading Xlib

        for (const auto* name : { "libX11.so.6", "libX11.so" })
        {
            if (auto* library = ::dlopen (name, RTLD_LAZY | RTLD_NOLOAD))
            {
                if (auto* set = reinterpret_cast<SetErrorHandler> (::dlsym (library, "XSetErrorHandler")))
                    set (ignoreXError);

                ::dlclose (library);
                return;
            }
        }
    }
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new XErrorTolerance);
} // namespace

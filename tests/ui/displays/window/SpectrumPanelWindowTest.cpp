// The spectrum panel in a real window: the pointer moved over each zone gives its hover, its
// cursor and its tooltip, taken from where the pointer really is.
#include "tests/support/TestSupport.h"
#include "tests/ui/displays/SpectrumPanelRig.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace keldaro
{
namespace
{
using Zone = SpectrumPanel::Zone;

// Xlib, the library JUCE loads for its windows.
void* x11()
{
    static void* library = dlopen ("libX11.so.6", RTLD_LAZY);
    return library;
}

template <typename Function>
Function x11Function (const char* name)
{
    return x11() != nullptr ? reinterpret_cast<Function> (dlsym (x11(), name)) : nullptr;
}

// With no window manager on the server, JUCE sets window properties through atoms the server
// does not have. A JUCE application ignores the X errors that follow; a test program is not
// one, and Xlib's default handler would end it, so the test ignores them itself.
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);

    if (auto set = x11Function<Handler (*) (Handler)> ("XSetErrorHandler"))
        set ([] (void*, void*) { return 0; });
}

// Moves the pointer as a user would, from a connection of its own: the motion reaches the
// program's connection as new input. (Warping through the program's own connection, the events
// can land in Xlib's queue during the same call and wait there unseen.)
bool movePointerTo (juce::Point<int> screen)
{
    const auto open = x11Function<void* (*) (const char*)> ("XOpenDisplay");
    const auto root = x11Function<unsigned long (*) (void*)> ("XDefaultRootWindow");
    const auto warp = x11Function<int (*) (void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int)> ("XWarpPointer");
    const auto flush = x11Function<int (*) (void*)> ("XFlush");
    const auto close = x11Function<int (*) (void*)> ("XCloseDisplay");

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
} // namespace

TEST (SpectrumPanelWindow, ThePointerOverEachZoneGivesItsCursorAndTooltip)
{
    ignoreXErrors();
    test::SpectrumPanelRig rig;
    auto& panel = *rig.panel;
    panel.setTopLeftPosition (40, 40);
    panel.addToDesktop (0);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return panel.isShowing(); }, 5000));
    test::runMessageLoop (100);

    const auto& g = rig.geometry();
    const auto xf = g.frequencyToX (3000.0f), xb = g.frequencyToX (11000.0f), ty = g.thresholdToY (-12.0f);

    // The band's dragging-hand cursor is left to the headless tests: on X11, JUCE 7.0.5 decodes
    // it from a GIF with a read before the start of the decoder's buffer, which the sanitizer
    // stops at.
    struct Case { Zone zone; juce::Point<float> at; juce::MouseCursor::StandardCursorType cursor; };
    const Case cases[] = {
        { Zone::frequencyEdge, { xf, 100.0f }, juce::MouseCursor::LeftRightResizeCursor },
        { Zone::threshold, { (xf + xb) * 0.5f, ty }, juce::MouseCursor::UpDownResizeCursor },
        { Zone::bandTopEdge, { xb, 100.0f }, juce::MouseCursor::LeftRightResizeCursor },
        { Zone::none, { 200.0f, 100.0f }, juce::MouseCursor::NormalCursor },
    };

    // Entering the window is only an enter; the moves that follow are what the panel follows.
    ASSERT_TRUE (movePointerTo (panel.localPointToGlobal (juce::Point<int> (150, 120))));
    test::runMessageLoop (200);

    for (const auto& c : cases)
    {
        ASSERT_TRUE (movePointerTo (panel.localPointToGlobal (c.at).roundToInt()));
        // Nothing here may ask the server where the pointer is until the motion has arrived.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return panel.getHoverZone() == c.zone; }, 3000)) << (int) c.zone;
        EXPECT_LT (panel.getMouseXYRelative().toFloat().getDistanceFrom (c.at), 1.0f) << (int) c.zone;

        EXPECT_TRUE (panel.getMouseCursor() == c.cursor) << (int) c.zone;
        EXPECT_EQ (panel.getTooltip(), SpectrumPanel::tooltipText (c.zone)) << (int) c.zone;
    }

    panel.removeFromDesktop();
}
} // namespace keldaro

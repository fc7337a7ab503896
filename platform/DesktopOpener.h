#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace keldaro::platform
{
// Opening links and folders with the desktop's own handler, without a shell: the target is
// handed to xdg-open as one argument of its own, so no character in it (a quote, a "$(", a
// backquote, a space) is ever read as part of a command. JUCE's URL::launchInDefaultBrowser and
// File::revealToUser would pass it through "/bin/sh -c" instead.

// The program and arguments that open target: "xdg-open" followed by the target, unchanged, as
// one argument. Empty (nothing to start) when the target is empty or begins with "-", which
// xdg-open would read as an option of its own.
juce::StringArray desktopOpenArguments (const juce::String& target);

// Starts the program of an argument list (its first entry, looked up on the PATH) as a child
// process with the other entries as its arguments, never through a shell, and returns at once.
// False when the list is empty or the program could not be started. Finished children are
// waited for at the next start, so none lingers.
bool startProgram (const juce::StringArray& arguments);

// What openOnDesktop hands its argument list to: startProgram unless replaced. The tests
// replace it, so that nothing is ever launched by a test.
using ProgramStarter = std::function<bool (const juce::StringArray& arguments)>;
ProgramStarter& programStarter();

// Opens a link ("https://...", "mailto:...") or a path with the desktop's handler; false when
// there is nothing to open or it could not be started.
bool openOnDesktop (const juce::String& target);

// Shows a folder in the desktop's file browser, by its full path.
bool openFolder (const juce::File& folder);
} // namespace keldaro::platform

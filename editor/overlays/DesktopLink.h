#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// A hyperlink whose click opens its target with the desktop's handler through the program's
// own opener (platform/DesktopOpener), never through a shell as JUCE's own link would: the
// JUCE link is given no URL of its own, so its click does nothing but call onClick.
class DesktopLink : public juce::HyperlinkButton
{
public:
    DesktopLink (const juce::String& linkText, const juce::String& target);

    juce::String target;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopLink)
};
} // namespace keldaro

/*
 * Shows the target as the tooltip and, on a click, hands its current value to the platform opener.
 */
#include "editor/overlays/DesktopLink.h"

#include "platform/DesktopOpener.h"

namespace keldaro
{
DesktopLink::DesktopLink (const juce::String& linkText, const juce::String& targetToOpen)
    : juce::HyperlinkButton (linkText, juce::URL()), target (targetToOpen)
{
    setTooltip (target);
    onClick = [this] { platform::openOnDesktop (target); };
}
} // namespace keldaro

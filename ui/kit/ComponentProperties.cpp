/*
 * Keeps accent colours as signed ints in component properties; the round trip through the casts
 * keeps all 32 bits, and the lookup walks up from the component, nearest first.
 */
#include "ui/kit/ComponentProperties.h"

namespace keldaro
{
bool showFocusFrames = false;

juce::Colour findAccentColour (const juce::Component* component, juce::Colour fallback)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (const auto* value = c->getProperties().getVarPointer (properties::accent))
            return juce::Colour ((juce::uint32) (int) *value);

    return fallback;
}

void setAccentColour (juce::Component& component, juce::Colour colour)
{
    component.getProperties().set (properties::accent, (int) colour.getARGB());
}
} // namespace keldaro

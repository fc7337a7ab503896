#include "ui/kit/WindowPlacement.h"

namespace keldaro
{
namespace
{
    constexpr int margin = 12;
} // namespace

void keepInsideWindow (juce::Component& box, const juce::Component* owner)
{
    if (owner == nullptr || ! owner->isShowing())
        return;

    // The part of the window that is on its screen: a box never goes off the screen for it.
    auto window = owner->getTopLevelComponent()->getScreenBounds();

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window))
        window = window.getIntersection (display->userArea);

    if (window.isEmpty())
        return;

    const auto area = window.reduced (margin);
    const auto bounds = box.getBounds();

    if (bounds.getWidth() <= area.getWidth() && bounds.getHeight() <= area.getHeight())
        box.setBounds (bounds.constrainedWithin (area));
    else
        box.setBounds (bounds.withCentre (window.getCentre()));
}
} // namespace keldaro

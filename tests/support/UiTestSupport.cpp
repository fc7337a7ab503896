/*
 * Lets UI tests count a component's repaint requests, draw it into an image and build mouse events
 * to pass to its handlers by hand. A hook installed as the component's cached image sends each
 * request to the probe, which keeps them until the next clear. A probe must be destroyed before
 * the component it watches, because its destructor still calls into that component.
 */
#include "tests/support/UiTestSupport.h"

#include <cstdlib>

namespace keldaro::test
{
class RepaintProbe::Hook : public juce::CachedComponentImage
{
public:
    explicit Hook (RepaintProbe& ownerToUse) : owner (ownerToUse) {}

    void paint (juce::Graphics&) override {}

    bool invalidateAll() override
    {
        ++owner.whole;
        // In JUCE, false ends the request here, so it does not go on to the parent or the window.
        return false;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        owner.areas.push_back (area);
        return false;
    }

    void releaseResources() override {}

private:
    RepaintProbe& owner;
};

RepaintProbe::RepaintProbe (juce::Component& componentToWatch)
    : component (componentToWatch)
{
    component.setCachedComponentImage (new Hook (*this));
    clear(); // installing the hook itself asks for a repaint
}

RepaintProbe::~RepaintProbe()
{
    // The component owns the hook and deletes it here; left in place, the hook would hold a
    // reference to a dead probe.
    component.setCachedComponentImage (nullptr);
}

juce::Rectangle<int> RepaintProbe::repaintedArea() const
{
    if (whole > 0)
        return component.getLocalBounds();

    juce::Rectangle<int> result;

    // The union is one rectangle, gaps included: 10x10 areas at x 0 and x 20 give a width of 30.
    for (const auto& area : areas)
        result = result.isEmpty() ? area : result.getUnion (area);

    return result;
}

void RepaintProbe::clear() noexcept
{
    whole = 0;
    areas.clear();
}

juce::Image renderComponent (juce::Component& component, float scale)
{
    // At least one pixel each way, so an empty component still gives a valid image.
    const auto width = juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale));
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // True ignores the component's own alpha, so a faded component is drawn at full strength.
    component.paintEntireComponent (g, true);
    return image;
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::ModifierKeys modifiers, int numberOfClicks, bool wasDragged)
{
    return mouseEvent (component, position, position, modifiers, numberOfClicks, wasDragged);
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::Point<float> downPosition, juce::ModifierKeys modifiers,
                             int numberOfClicks, bool wasDragged)
{
    // Press and event share one time, so the press has no length.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                             numberOfClicks, wasDragged);
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

bool coloursClose (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}
} // namespace keldaro::test

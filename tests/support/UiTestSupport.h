#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace keldaro::test
{
// Records the repaint requests a component makes, through JUCE's cached-image hook: while a
// probe is attached, every repaint of the component (visible, with or without a window) lands
// here instead of reaching a peer. The component paints nothing while a probe is attached:
// render it with renderComponent after the probe is gone.
class RepaintProbe
{
public:
    explicit RepaintProbe (juce::Component& component);
    ~RepaintProbe();

    // Repaints of the whole component, and of parts of it (in component coordinates).
    int wholeRepaints() const noexcept { return whole; }
    const std::vector<juce::Rectangle<int>>& areaRepaints() const noexcept { return areas; }
    int totalRepaints() const noexcept { return whole + (int) areas.size(); }

    // The union of everything asked for since the last clear (the whole bounds for a whole
    // repaint).
    juce::Rectangle<int> repaintedArea() const;

    void clear() noexcept;

private:
    class Hook;
    juce::Component& component;
    int whole = 0;
    std::vector<juce::Rectangle<int>> areas;

    JUCE_DECLARE_NON_COPYABLE (RepaintProbe)
};

// The component (and its children) painted into a fresh ARGB image of its size times scale.
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

// A mouse event from the desktop's main mouse source, at position in the component's
// coordinates, pressed at downPosition (position when not given).
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                             int numberOfClicks = 1, bool wasDragged = false);
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::Point<float> downPosition, juce::ModifierKeys modifiers,
                             int numberOfClicks = 1, bool wasDragged = true);

// The colour of one pixel, and whether two colours are within tolerance on every channel.
juce::Colour pixelAt (const juce::Image& image, int x, int y);
bool coloursClose (juce::Colour a, juce::Colour b, int tolerance);
} // namespace keldaro::test

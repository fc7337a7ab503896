#pragma once

#include "editor/frame/SectionHost.h"
#include "ui/kit/BackdropPanel.h"
#include "ui/kit/BackgroundImages.h"

#include <vector>

namespace keldaro
{
// The editor's 1440 x 900 design surface: a section host that first draws the window backdrop
// (pre-rendered with its glass panels and inset wells) or, before the first render, the plain
// background colour.
class Canvas : public SectionHost
{
public:
    Canvas() = default;

    void paint (juce::Graphics& g) override;

    // Renders a new backdrop for this pixel scale from the panels and wells, replaces the old
    // one with it and repaints the whole canvas. The backdrop's image is then opaque (RGB).
    void setRenderScale (float scale);

    std::vector<BackdropPanel> panels;
    std::vector<juce::Rectangle<int>> wells;
    // Both images invalid and the scale 0 until the first render.
    BackgroundImages backdrop { {}, {}, 0.0f, {} };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
};
} // namespace keldaro

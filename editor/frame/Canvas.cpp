#include "editor/frame/Canvas.h"

#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"

namespace keldaro
{
void Canvas::paint (juce::Graphics& g)
{
    if (backdrop.image.isValid() && backdrop.scale > 0.0f)
    {
        // While the render scale is current, one image pixel falls on one device pixel.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (backdrop.image, juce::AffineTransform::scale (1.0f / backdrop.scale));
    }
    else
    {
        g.fillAll (palette::background);
    }

    SectionHost::paint (g);
}

void Canvas::setRenderScale (float scale)
{
    backdrop = renderBackgroundImages (scale, panels, wells);
    repaint();
}
} // namespace keldaro

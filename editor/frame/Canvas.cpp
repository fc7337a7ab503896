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

    // The canvas is opaque and its backdrop covers it: kept as an RGB image over the window's
    // background, it shows the same pixels, and every paint copies its rows onto the window's
    // RGB pixels instead of blending them one by one. The glass likewise, over the backdrop it
    // lies on (its pixels are opaque but for the last rows and columns of the window, where no
    // card goes).
    if (backdrop.image.isValid())
    {
        const auto opaque = [] (const juce::Image& under, juce::Colour colourUnder, const juce::Image& over)
        {
            juce::Image result (juce::Image::RGB, over.getWidth(), over.getHeight(), false);
            juce::Graphics g (result);

            if (under.isValid())
                g.drawImageAt (under, 0, 0);
            else
                g.fillAll (colourUnder);

            g.drawImageAt (over, 0, 0);
            return result;
        };

        backdrop.image = opaque ({}, palette::background, backdrop.image);

        if (backdrop.glass.isValid() && backdrop.glass.getBounds() == backdrop.image.getBounds())
            backdrop.glass = opaque (backdrop.image, {}, backdrop.glass);
    }

    repaint();
}
} // namespace keldaro

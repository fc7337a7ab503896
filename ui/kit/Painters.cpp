#include "ui/kit/Painters.h"

#include "ui/kit/Palette.h"
#include "ui/kit/BackdropPixels.h"
#include "ui/kit/ImageBlurs.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace keldaro
{
namespace
{
    // JUCE draws nothing sensible for a rectangle of negative size: every painter clamps first.
    juce::Rectangle<float> nonNegative (juce::Rectangle<float> area)
    {
        return { area.getX(), area.getY(), std::max (area.getWidth(), 0.0f), std::max (area.getHeight(), 0.0f) };
    }

    juce::Colour withScaledAlpha (juce::Colour colour, float factor)
    {
        const auto alpha = std::min (juce::roundToInt ((float) colour.getAlpha() * factor), 255);
        return colour.withAlpha ((juce::uint8) alpha);
    }

    juce::ColourGradient verticalGradient (juce::Colour top, float topY, juce::Colour bottom, float bottomY)
    {
        // A gradient whose two ends meet has no direction: keep them a hair apart.
        if (bottomY <= topY)
            bottomY = topY + 0.001f;

        return juce::ColourGradient (top, 0.0f, topY, bottom, 0.0f, bottomY, false);
    }

    const juce::Colour white = juce::Colours::white;

    // The sheen along the top of a glass panel (the caller clips it to the panel's shape).
    void drawGlassSheen (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setGradientFill (verticalGradient (white.withAlpha ((juce::uint8) 0x0B), area.getY(),
                                             white.withAlpha ((juce::uint8) 0), area.getY() + 46.0f));
        g.fillRect (area.withHeight (46.0f));
    }

    // The blurred mask of a drop shadow over area (in the path's coordinates), as
    // juce::DropShadow makes it: the path filled in white, moved by the offset, then blurred.
    juce::Image shadowMask (const juce::Path& path, const juce::DropShadow& shadow, juce::Rectangle<int> area)
    {
        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics g (mask);
            g.setColour (white);
            g.fillPath (path, juce::AffineTransform::translation ((float) (shadow.offset.x - area.getX()),
                                                                  (float) (shadow.offset.y - area.getY())));
        }

        blurShadowMask (mask, 2 * shadow.radius);
        return mask;
    }

    // The area a drop shadow of path covers within clip, as juce::DropShadow works it out;
    // empty when it is too small to hold one.
    juce::Rectangle<int> shadowArea (const juce::Path& path, const juce::DropShadow& shadow, juce::Rectangle<int> clip)
    {
        const auto area = (path.getBounds().getSmallestIntegerContainer() + shadow.offset)
                              .expanded (shadow.radius + 1)
                              .getIntersection (clip.expanded (shadow.radius + 1));

        if (area.getWidth() <= 2 || area.getHeight() <= 2)
            return {};

        return area;
    }
} // namespace

void drawPill (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, const juce::Font& font,
               juce::Colour fill, juce::Colour outline, juce::Colour textColour)
{
    area = nonNegative (area);
    const auto radius = area.getHeight() * 0.5f;

    g.setColour (fill);
    g.fillRoundedRectangle (area, radius);

    if (outline.getAlpha() > 0)
    {
        g.setColour (outline);
        g.drawRoundedRectangle (area, radius, 1.0f);
    }

    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, area, juce::Justification::centred, false);
}

void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour colour, float glow)
{
    diameter = std::max (diameter, 0.0f);

    if (glow > 0.0f)
    {
        const auto alpha = (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.45f * glow) * 255.0f);
        const auto reach = diameter * 1.3f;
        juce::ColourGradient halo (colour.withAlpha (alpha), centre, colour.withAlpha ((juce::uint8) 0),
                                   centre.translated (std::max (reach, 0.001f), 0.0f), true);
        g.setGradientFill (halo);
        g.fillEllipse (centre.x - reach, centre.y - reach, 2.0f * reach, 2.0f * reach);
    }

    g.setColour (colour);
    g.fillEllipse (centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter);
}

void drawTextRow (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y,
                  float width, juce::Justification justification)
{
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (x, y, std::max (width, 0.0f), font.getHeight()), justification, false);
}

void drawButtonBody (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool highlighted)
{
    area = nonNegative (area);
    cornerRadius = std::max (cornerRadius, 0.0f);

    auto body = palette::buttonFill;

    if (highlighted)
    {
        // 255 - 0.8 x (255 - c), truncated as a whole.
        const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0f - 0.8f * (float) (255 - c)); };
        body = juce::Colour (lift (body.getRed()), lift (body.getGreen()), lift (body.getBlue()), body.getAlpha());
    }

    g.setColour (body);
    g.fillRoundedRectangle (area, cornerRadius);

    g.setGradientFill (verticalGradient (white.withAlpha ((juce::uint8) (highlighted ? 23 : 13)), area.getY(),
                                         white.withAlpha ((juce::uint8) 0), area.getBottom()));
    g.fillRoundedRectangle (area, cornerRadius);

    g.setColour (highlighted ? withScaledAlpha (palette::outline, 1.8f) : palette::outline);
    g.drawRoundedRectangle (area, cornerRadius, 1.0f);
}

void drawLitPill (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    area = nonNegative (area);
    const auto radius = area.getHeight() * 0.5f;

    g.setGradientFill (verticalGradient (colour.withAlpha ((juce::uint8) 0x57), area.getY(),
                                         colour.withAlpha ((juce::uint8) 0x21), area.getBottom()));
    g.fillRoundedRectangle (area, radius);

    g.setColour (colour.withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (area, radius, 1.0f);
}

void drawPanelOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool highlighted)
{
    area = nonNegative (area);
    cornerRadius = std::max (cornerRadius, 0.0f);

    g.setColour (highlighted ? withScaledAlpha (palette::outline, 2.2f) : palette::outline);
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, std::max (area.getWidth() - 1.0f, 0.0f),
                            std::max (area.getHeight() - 1.0f, 0.0f), cornerRadius, 1.0f);

    juce::Path inner;
    inner.addRoundedRectangle (area.getX() + 1.5f, area.getY() + 1.5f, std::max (area.getWidth() - 3.0f, 0.0f),
                               std::max (area.getHeight() - 3.0f, 0.0f), std::max (cornerRadius - 1.5f, 0.0f));

    if (! inner.isEmpty())
    {
        g.setGradientFill (verticalGradient (white.withAlpha ((juce::uint8) 0x17), area.getY(),
                                             white.withAlpha ((juce::uint8) 0), area.getY() + cornerRadius));
        g.strokePath (inner, juce::PathStrokeType (1.0f));
    }
}

void drawGlassFill (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> area,
                    juce::Point<float> windowPosition, const juce::Image& blurred, float scale)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // JUCE draws images at the opacity of the current colour: whatever the caller drew last
    // (a drop shadow, say) must not thin the glass.
    g.setOpacity (1.0f);

    if (blurred.isValid() && scale > 0.0f)
        g.drawImageTransformed (blurred, juce::AffineTransform::scale (4.0f / scale)
                                             .translated (area.getX() - windowPosition.x,
                                                          area.getY() - windowPosition.y));

    g.setColour (palette::glassTint);
    g.fillRect (area);
    drawGlassSheen (g, area);
}

void drawGlassFill (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> area,
                    juce::Point<float> windowPosition, const BackgroundImages& background)
{
    if (! background.glass.isValid() || ! (background.scale > 0.0f))
    {
        drawGlassFill (g, shape, area, windowPosition, background.blurred, background.scale);
        return;
    }

    // The glass image is the blurred backdrop already scaled up to the backdrop's pixels and
    // tinted: while the window is drawn at the render scale, each of its pixels falls on one
    // device pixel and JUCE copies them instead of filtering.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape);
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImageTransformed (background.glass, juce::AffineTransform::scale (1.0f / background.scale)
                                                  .translated (area.getX() - windowPosition.x,
                                                               area.getY() - windowPosition.y));
    drawGlassSheen (g, area);
}

void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> windowPosition,
                     float cornerRadius, const BackgroundImages& background, bool highlighted)
{
    area = nonNegative (area);

    juce::Path shape;
    shape.addRoundedRectangle (area, std::max (cornerRadius, 0.0f));

    if (background.blurred.isValid())
    {
        drawGlassFill (g, shape, area, windowPosition, background);
    }
    else
    {
        g.setColour (palette::surface);
        g.fillPath (shape);
    }

    drawPanelOutline (g, area, cornerRadius, highlighted);
}

void drawFocusFrame (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    g.setColour (palette::accentBright.withAlpha ((juce::uint8) 0xCC));
    g.drawRoundedRectangle (area, std::max (cornerRadius, 0.0f), 1.0f);
}

juce::Image backgroundPicture()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("background_jpg", size);

    if (data == nullptr || size <= 0)
        return {};

    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image renderBackground (float scale)
{
    return renderBackground (scale, backgroundPicture());
}

juce::Image renderBackground (float scale, const juce::Image& picture)
{
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return {};

    const auto width = std::max (juce::roundToInt ((float) designWidth * scale), 1);
    const auto height = std::max (juce::roundToInt ((float) designHeight * scale), 1);
    juce::Image image (juce::Image::ARGB, width, height, true);
    const juce::Rectangle<float> design (0.0f, 0.0f, (float) designWidth, (float) designHeight);

    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (palette::background);
        g.fillRect (design);
    }

    // The picture, filtered as JUCE's renderer filters it, and the two glows are worked out on
    // the image's pixels: through juce::Graphics they cost several times as much.
    if (picture.isValid())
    {
        const auto placed = picture.getBounds().toFloat().transformedBy (
            juce::RectanglePlacement (juce::RectanglePlacement::fillDestination)
                .getTransformToFit (picture.getBounds().toFloat(), design));
        drawScaledOver (image, picture, (placed * scale).toDouble());
    }

    addSoftGlow (image, scale, juce::Colour (0x1F2BB8E6), 0.18f * designWidth, 0.9f * designHeight, 800.0f, 600.0f);
    addSoftGlow (image, scale, juce::Colour (0x21EEA24A), 0.72f * designWidth, 0.18f * designHeight, 900.0f, 520.0f);
    return image;
}

void drawSoftGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float centreX,
                   float centreY, float radiusX, float radiusY)
{
    if (radiusX <= 0.0f || radiusY <= 0.0f)
        return;

    juce::ColourGradient glow (colour, centreX, centreY, colour.withAlpha ((juce::uint8) 0),
                               centreX + 0.7f * radiusX, centreY, true);
    juce::FillType fill (glow);
    fill.transform = juce::AffineTransform::scale (1.0f, radiusY / radiusX, centreX, centreY);
    g.setFillType (fill);

    // Beyond its reach the gradient is fully transparent and leaves every pixel as it is, so
    // only the ellipse's bounds (a unit wider for the edge pixels) need filling.
    const auto reach = juce::Rectangle<float> (centreX - 0.7f * radiusX, centreY - 0.7f * radiusY, 1.4f * radiusX,
                                               1.4f * radiusY)
                           .expanded (1.0f);
    g.fillRect (area.getIntersection (reach));
}

juce::Image quarterImage (const juce::Image& source)
{
    juce::Image quarter (juce::Image::ARGB, std::max (source.getWidth() / 4, 1), std::max (source.getHeight() / 4, 1),
                         true);
    {
        juce::Graphics g (quarter);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImageTransformed (source, juce::AffineTransform::scale (0.25f));
    }

    blurImage (quarter);
    return quarter;
}

void blurImage (juce::Image& image)
{
    blurBackdrop (image, 3);
}

void drawShadowForPath (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow)
{
    const auto area = shadowArea (path, shadow, g.getClipBounds());

    if (area.isEmpty())
        return;

    const auto mask = shadowMask (path, shadow, area);

    // Only the mask's own area can change: clipping to it first keeps JUCE from working
    // through the whole clip region to fill it with the mask's alpha.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    g.setColour (shadow.colour);
    g.drawImageAt (mask, area.getX(), area.getY(), true);
}

juce::DropShadow panelShadow()
{
    return juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x61), 34, { 0, 12 });
}

BackgroundImages renderBackgroundImages (float scale, const std::vector<BackdropPanel>& panels,
                                         const std::vector<juce::Rectangle<int>>& wells)
{
    return renderBackgroundImages (scale, panels, wells, backgroundPicture());
}

BackgroundImages renderBackgroundImages (float scale, const std::vector<BackdropPanel>& panels,
                                         const std::vector<juce::Rectangle<int>>& wells,
                                         const juce::Image& picture)
{
    BackgroundImages result;
    result.scale = scale;
    result.image = renderBackground (scale, picture);

    if (! result.image.isValid())
        return result;

    result.blurred = quarterImage (result.image);

    // What every glass panel shows before its sheen: the blurred backdrop scaled up four times
    // (one of its pixels behind four by four of the backdrop's), with the glass tint over it.
    result.glass = juce::Image (juce::Image::ARGB, result.image.getWidth(), result.image.getHeight(), true);
    drawScaledOver (result.glass, result.blurred,
                    { 0.0, 0.0, 4.0 * result.blurred.getWidth(), 4.0 * result.blurred.getHeight() });
    fillOver (result.glass, palette::glassTint);

    juce::Graphics pixels (result.image);
    juce::Graphics g (result.image);
    g.addTransform (juce::AffineTransform::scale (scale));
    const auto clip = g.getClipBounds();
    const auto shadow = panelShadow();

    for (const auto& panel : panels)
    {
        const auto bounds = panel.bounds.toFloat();
        juce::Path shape;
        shape.addRoundedRectangle (bounds, std::max (panel.cornerRadius, 0.0f));

        // The drop shadow as juce::DropShadow draws it, its mask laid straight onto the pixels.
        const auto area = shadowArea (shape, shadow, clip);

        if (! area.isEmpty())
            fillThroughMask (result.image, shadowMask (shape, shadow, area), (area.toDouble() * (double) scale),
                             shadow.colour);

        // The glass: the prepared image copied in through the panel's shape, then its sheen.
        {
            juce::Graphics::ScopedSaveState saved (pixels);
            pixels.reduceClipRegion (shape, juce::AffineTransform::scale (scale));
            pixels.setOpacity (1.0f);
            pixels.drawImageAt (result.glass, 0, 0);
        }
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (shape);
            drawGlassSheen (g, bounds);
        }

        drawPanelOutline (g, bounds, panel.cornerRadius, false);
    }

    for (const auto& well : wells)
    {
        const auto area = nonNegative (juce::Rectangle<float> ((float) well.getX() + 0.5f, (float) well.getY() + 0.5f,
                                                               (float) well.getWidth() - 1.0f,
                                                               (float) well.getHeight() - 1.0f));
        g.setColour (palette::well);
        g.fillRoundedRectangle (area, 14.0f);
        g.setColour (palette::gridLine);
        g.drawRoundedRectangle (area, 14.0f, 1.0f);
    }

    return result;
}

juce::Colour litTextColour (juce::Colour accent)
{
    return accent.interpolatedWith (juce::Colours::white, 0.55f);
}
} // namespace keldaro

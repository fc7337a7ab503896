#include "ui/kit/Painters.h"

#include "ui/kit/Palette.h"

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
        const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) (0.8f * (float) (255 - c))); };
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

    if (blurred.isValid() && scale > 0.0f)
        g.drawImageTransformed (blurred, juce::AffineTransform::scale (4.0f / scale)
                                             .translated (area.getX() - windowPosition.x,
                                                          area.getY() - windowPosition.y));

    g.setColour (palette::glassTint);
    g.fillRect (area);

    g.setGradientFill (verticalGradient (white.withAlpha ((juce::uint8) 0x0B), area.getY(),
                                         white.withAlpha ((juce::uint8) 0), area.getY() + 46.0f));
    g.fillRect (area.withHeight (46.0f));
}

void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> windowPosition,
                     float cornerRadius, const BackgroundImages& background, bool highlighted)
{
    area = nonNegative (area);

    juce::Path shape;
    shape.addRoundedRectangle (area, std::max (cornerRadius, 0.0f));

    if (background.blurred.isValid())
    {
        drawGlassFill (g, shape, area, windowPosition, background.blurred, background.scale);
    }
    else
    {
        g.setColour (palette::surface);
        g.fillPath (shape);
    }

    drawPanelOutline (g, area, cornerRadius, highlighted);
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
    const auto width = std::max (juce::roundToInt ((float) designWidth * scale), 1);
    const auto height = std::max (juce::roundToInt ((float) designHeight * scale), 1);
    juce::Image image (juce::Image::ARGB, width, height, true);

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    const juce::Rectangle<float> design (0.0f, 0.0f, (float) designWidth, (float) designHeight);
    g.setColour (palette::background);
    g.fillRect (design);

    if (picture.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, design, juce::RectanglePlacement::fillDestination);
    }

    drawSoftGlow (g, design, juce::Colour (0x1F2BB8E6), 0.18f * designWidth, 0.9f * designHeight, 800.0f, 600.0f);
    drawSoftGlow (g, design, juce::Colour (0x21EEA24A), 0.72f * designWidth, 0.18f * designHeight, 900.0f, 520.0f);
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
    g.fillRect (area);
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
    if (! image.isValid())
        return;

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    const int width = bitmap.width;
    const int height = bitmap.height;
    const int channels = bitmap.pixelStride;

    std::vector<juce::uint8> scratch ((size_t) (std::max (width, height) * channels));

    // One pass along a line of count pixels, the first at start, step bytes apart: each pixel
    // becomes the truncated mean of the nine from 4 before to 4 after it, the line's ends
    // standing in for the pixels beyond them. The window's sums run along the line.
    const auto blurLine = [&] (juce::uint8* start, int count, int step)
    {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                scratch[(size_t) (i * channels + c)] = start[i * step + c];

        const auto at = [&] (int i, int c) { return (int) scratch[(size_t) (juce::jlimit (0, count - 1, i) * channels + c)]; };

        for (int c = 0; c < channels; ++c)
        {
            int sum = 5 * at (0, c);

            for (int i = 1; i <= 4; ++i)
                sum += at (i, c);

            for (int i = 0; i < count; ++i)
            {
                start[i * step + c] = (juce::uint8) (sum / 9);
                sum += at (i + 5, c) - at (i - 4, c);
            }
        }
    };

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < height; ++y)
            blurLine (bitmap.getLinePointer (y), width, bitmap.pixelStride);

        for (int x = 0; x < width; ++x)
            blurLine (bitmap.getPixelPointer (x, 0), height, bitmap.lineStride);
    }
}

BackgroundImages renderBackgroundImages (float scale, const std::vector<BackdropPanel>& panels,
                                         const std::vector<juce::Rectangle<int>>& wells)
{
    BackgroundImages result;
    result.scale = scale;
    result.image = renderBackground (scale);
    result.blurred = quarterImage (result.image);

    juce::Graphics g (result.image);
    g.addTransform (juce::AffineTransform::scale (scale));

    const juce::DropShadow shadow (juce::Colours::black.withAlpha ((juce::uint8) 0x61), 34, { 0, 12 });

    for (const auto& panel : panels)
    {
        const auto bounds = panel.bounds.toFloat();
        juce::Path shape;
        shape.addRoundedRectangle (bounds, std::max (panel.cornerRadius, 0.0f));

        shadow.drawForPath (g, shape);
        drawGlassFill (g, shape, bounds, bounds.getTopLeft(), result.blurred, scale);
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

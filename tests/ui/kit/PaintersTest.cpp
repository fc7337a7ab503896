#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "tests/support/UiTestSupport.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace keldaro
{
namespace
{
// The stored (premultiplied) pixel, so that colours are compared without rounding.
juce::uint32 rawPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB();
}

void setRawPixel (juce::Image& image, int x, int y, juce::uint32 argb)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB ((juce::uint8) (argb >> 24),
                                                                                    (juce::uint8) (argb >> 16),
                                                                                    (juce::uint8) (argb >> 8),
                                                                                    (juce::uint8) argb);
}

juce::uint32 premultiplied (juce::Colour colour) { return colour.getPixelARGB().getNativeARGB(); }

juce::Image blankImage (int width, int height, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (fill);
    return image;
}

template <typename Paint>
juce::Image paintInto (int width, int height, Paint&& paint, juce::Colour fill = juce::Colours::transparentBlack)
{
    auto image = blankImage (width, height, fill);
    juce::Graphics g (image);
    paint (g);
    return image;
}
} // namespace

TEST (Painters, APillDrawsItsOutlineOnlyWhenTheOutlineColourHasAlpha)
{
    const struct { juce::uint32 outline; bool drawn; } cases[] = {
        { 0x00FF0000, false }, // red, but fully transparent
        { 0x0000FF00, false },
        { 0xFFFF0000, true },
        { 0x80FF0000, true },
    };

    for (const auto& c : cases)
    {
        const auto image = paintInto (60, 30, [&] (juce::Graphics& g) {
            drawPill (g, { 5.0f, 5.0f, 50.0f, 20.0f }, {}, cachedFont (10.0f, 400, 0.0f),
                      juce::Colours::transparentBlack, juce::Colour (c.outline), juce::Colours::white);
        });

        // The pill's left end: its outline crosses the pixels at x = 5 around its middle.
        EXPECT_EQ (image.getPixelAt (5, 15).getAlpha() > 0, c.drawn) << std::hex << c.outline;
    }
}

TEST (Painters, AGlowDotHasAHaloOnlyForAPositiveGlowAndItsAlphaIsClamped)
{
    // Diameter 20 about (50, 50): the halo reaches 26 units out, fading linearly from its alpha
    // at the centre to 0. At 15 units the dot is behind and 11 / 26 of the halo is left.
    const struct { float glow; float alphaAtCentre; } cases[] = {
        { -1.0f, 0.0f },
        { 0.0f, 0.0f },
        { 1.0f, 0.45f * 255.0f },
        { 3.0f, 255.0f }, // 1.35, clamped to the whole alpha
    };

    for (const auto& c : cases)
    {
        const auto image = paintInto (100, 100, [&] (juce::Graphics& g) {
            drawGlowDot (g, { 50.0f, 50.0f }, 20.0f, juce::Colour (0xFF2BB8E6), c.glow);
        });

        const auto expected = c.alphaAtCentre * (1.0f - 15.0f / 26.0f);
        EXPECT_NEAR ((float) image.getPixelAt (65, 50).getAlpha(), expected, 6.0f) << c.glow;
        EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xFF2BB8E6)) << "the dot itself, on top";
        EXPECT_EQ (image.getPixelAt (78, 50).getAlpha(), 0) << "beyond the halo";
    }
}

TEST (Painters, AHighlightedButtonBodyLiftsEachColourChannelTowardWhiteTruncated)
{
    // Far down a tall body the sheen has faded to nothing: the pixel is the body colour alone,
    // 8C444F67 for the theme's button fill when highlighted (255 - 0.8 x (255 - c), truncated).
    const struct { bool highlighted; juce::uint32 body; } cases[] = {
        { false, 0x8C162442 },
        { true, 0x8C444F67 },
    };

    for (const auto& c : cases)
    {
        const auto image = paintInto (40, 1000, [&] (juce::Graphics& g) {
            drawButtonBody (g, { 0.0f, 0.0f, 40.0f, 1000.0f }, 4.0f, c.highlighted);
        });

        EXPECT_EQ (rawPixel (image, 20, 998), premultiplied (juce::Colour (c.body))) << c.highlighted;
    }
}

TEST (Painters, APanelOutlineIsBrighterWhenHighlightedAndStillDrawnWhenNarrowerThanThreeUnits)
{
    const struct { float width; bool highlighted; int alpha; } cases[] = {
        { 100.0f, false, 0x24 },
        { 100.0f, true, 0x4F },
        { 2.0f, false, 0x24 },
        { 0.5f, true, 0x4F },
    };

    for (const auto& c : cases)
    {
        const auto image = paintInto (120, 120, [&] (juce::Graphics& g) {
            drawPanelOutline (g, { 10.0f, 10.0f, c.width, 100.0f }, 8.0f, c.highlighted);
        });

        // Halfway down the left edge the outline covers column 10 whole; the inner highlight has
        // faded out below the corner.
        EXPECT_EQ ((int) image.getPixelAt (10, 60).getAlpha(), c.alpha) << c.width << " " << c.highlighted;
    }
}

TEST (Painters, NegativeSizesAndRadiiDrawNothingOutsideAndDoNotFail)
{
    const auto image = paintInto (40, 40, [] (juce::Graphics& g) {
        drawPill (g, { 10.0f, 10.0f, -5.0f, -3.0f }, "x", cachedFont (10.0f, 400, 0.0f), juce::Colours::red,
                  juce::Colours::red, juce::Colours::red);
        drawButtonBody (g, { 10.0f, 10.0f, -5.0f, 8.0f }, -3.0f, true);
        drawLitPill (g, { 10.0f, 10.0f, 8.0f, -8.0f }, juce::Colours::red);
        drawPanelOutline (g, { 10.0f, 10.0f, -1.0f, -1.0f }, -4.0f, true);
        drawGlowDot (g, { 10.0f, 10.0f }, -6.0f, juce::Colours::red, 1.0f);
        drawGlassPanel (g, { 10.0f, 10.0f, -6.0f, -6.0f }, {}, -2.0f, {}, false);
    });

    for (int y = 0; y < 40; y += 3)
    {
        for (int x = 0; x < 40; x += 3)
        {
            if (x < 8 || y < 8 || x > 20 || y > 20)
            {
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
            }
        }
    }
}

TEST (Painters, AGlassPanelWithoutABlurredBackdropIsASurfaceFillWithItsOutline)
{
    const auto image = paintInto (200, 120, [] (juce::Graphics& g) {
        drawGlassPanel (g, { 0.0f, 0.0f, 200.0f, 120.0f }, { 300.0f, 40.0f }, 12.0f, BackgroundImages {}, false);
    });

    EXPECT_EQ (rawPixel (image, 100, 80), premultiplied (palette::surface));
    EXPECT_TRUE (test::coloursClose (image.getPixelAt (0, 60), palette::surface.overlaidWith (palette::outline), 1))
        << "left edge";
}

TEST (Painters, QuarterImageIsAQuarterInEachDirectionAndAtLeastOnePixel)
{
    const struct { int width, height, quarterWidth, quarterHeight; } cases[] = {
        { 3, 3, 1, 1 }, { 1, 1, 1, 1 }, { 9, 5, 2, 1 }, { 1440, 900, 360, 225 }, { 2161, 1351, 540, 337 },
    };

    for (const auto& c : cases)
    {
        const auto quarter = quarterImage (blankImage (c.width, c.height, juce::Colours::orange));
        EXPECT_EQ (quarter.getWidth(), c.quarterWidth);
        EXPECT_EQ (quarter.getHeight(), c.quarterHeight);
    }

    // A plain picture stays plain through the scaling and the blur (JUCE's edge pixels of a
    // scaled image lose a trace of their cover).
    const auto quarter = quarterImage (blankImage (1440, 900, juce::Colours::orange));
    EXPECT_EQ (quarter.getPixelAt (180, 112), juce::Colours::orange);
    EXPECT_TRUE (test::coloursClose (quarter.getPixelAt (0, 0), juce::Colours::orange, 3));
    EXPECT_TRUE (test::coloursClose (quarter.getPixelAt (359, 224), juce::Colours::orange, 3));
}

namespace
{
// The backdrop blur as plainly as it can be put: each pass makes each pixel the truncated mean
// of the nine around it along the line, the line's end pixels repeated beyond it.
juce::Image referenceBlur (const juce::Image& source)
{
    auto image = source.createCopy();
    const int w = image.getWidth(), h = image.getHeight();
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    const auto pass = [&] (bool rows)
    {
        const int lines = rows ? h : w, length = rows ? w : h;

        for (int line = 0; line < lines; ++line)
        {
            std::vector<juce::uint8> copy ((size_t) length * 4);
            const auto at = [&] (int i) { return rows ? data.getPixelPointer (i, line) : data.getPixelPointer (line, i); };

            for (int i = 0; i < length; ++i)
                std::memcpy (&copy[(size_t) i * 4], at (i), 4);

            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 4; ++c)
                {
                    int sum = 0;

                    for (int j = i - 4; j <= i + 4; ++j)
                        sum += copy[(size_t) juce::jlimit (0, length - 1, j) * 4 + (size_t) c];

                    at (i)[c] = (juce::uint8) (sum / 9);
                }
        }
    };

    for (int i = 0; i < 3; ++i)
    {
        pass (true);
        pass (false);
    }

    return image;
}

juce::Image randomImage (int width, int height, int seed)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Random random (seed);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()));

    return image;
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (rawPixel (a, x, y) != rawPixel (b, x, y))
                return false;

    return true;
}
} // namespace

TEST (Painters, BlurImageOfAStepEdgeGivesTheRunningMeansTruncated)
{
    // Every row alike, so the column passes leave the rows as they are: three passes along a
    // row stepping from 0 to 90 in all four channels. Worked by hand, the first pass gives
    // 10, 20, ... 80 across the step; the truncated means lose a little each pass, so even the
    // last pixels end at 89.
    const int expected[24] = { 0, 0, 1, 2, 4, 6, 10, 14, 20, 26, 33, 40, 48, 55, 62, 69, 74, 79, 82, 85, 87, 88, 89, 89 };

    juce::Image image (juce::Image::ARGB, 24, 3, true);

    for (int y = 0; y < 3; ++y)
        for (int x = 12; x < 24; ++x)
            setRawPixel (image, x, y, 0x5A5A5A5Au);

    blurImage (image);

    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ (rawPixel (image, x, y), 0x01010101u * (juce::uint32) expected[x]) << x << "," << y;
}

TEST (Painters, BlurImageMatchesThePlainRunningMeanOnAnyImage)
{
    const struct { int width, height; } sizes[] = { { 37, 23 }, { 1, 9 }, { 9, 1 }, { 2, 2 }, { 130, 70 } };

    for (const auto& size : sizes)
    {
        auto image = randomImage (size.width, size.height, size.width * 100 + size.height);
        const auto expected = referenceBlur (image);
        blurImage (image);
        EXPECT_TRUE (sameBytes (image, expected)) << size.width << "x" << size.height;
    }
}

TEST (Painters, BlurImageLeavesAOnePixelWideImageUnchanged)
{
    auto image = randomImage (1, 1, 3);
    const auto before = rawPixel (image, 0, 0);
    blurImage (image);
    EXPECT_EQ (rawPixel (image, 0, 0), before);
}

TEST (Painters, TheFastShadowDrawsJucesDropShadowPixelForPixel)
{
    const struct
    {
        juce::Rectangle<float> shape;
        float corner;
        int radius;
        juce::Point<int> offset;
        float scale;
    } cases[] = {
        { { 60.0f, 50.0f, 200.0f, 90.0f }, 22.0f, 34, { 0, 12 }, 1.0f },
        { { 60.0f, 50.0f, 200.0f, 90.0f }, 22.0f, 34, { 0, 12 }, 2.0f },
        { { 30.0f, 40.0f, 120.0f, 60.0f }, 16.0f, 34, { 0, 12 }, 1.0f },
        { { -20.0f, 5.0f, 180.0f, 40.0f }, 8.0f, 20, { 3, -2 }, 1.0f },
        { { -100.0f, 5.0f, 300.0f, 240.0f }, 8.0f, 20, { 0, 6 }, 1.0f }, // the mask cut inside the shape
        { { 100.0f, 100.0f, 1.0f, 1.0f }, 0.0f, 1, { 0, 0 }, 1.0f },
        { { 250.0f, 150.0f, 90.0f, 70.0f }, 30.0f, 5, { 0, 4 }, 1.0f },
    };

    for (const auto& c : cases)
    {
        juce::Path path;
        path.addRoundedRectangle (c.shape, c.corner);
        const juce::DropShadow shadow (juce::Colours::black.withAlpha ((juce::uint8) 0x61), c.radius, c.offset);
        const auto size = juce::Point<int> (juce::roundToInt (320 * c.scale), juce::roundToInt (200 * c.scale));

        const auto draw = [&] (bool juceShadow)
        {
            return paintInto (size.x, size.y, [&] (juce::Graphics& g) {
                g.addTransform (juce::AffineTransform::scale (c.scale));

                if (juceShadow)
                    shadow.drawForPath (g, path);
                else
                    drawShadowForPath (g, path, shadow);
            }, juce::Colour (0xFF3060A0));
        };

        EXPECT_TRUE (sameBytes (draw (false), draw (true))) << c.shape.toString() << " radius " << c.radius;
    }
}

TEST (Painters, TheBackdropAtScaleOneAndAHalfIsTheScaledSizeFilledByThePicture)
{
    // A plain picture: where neither glow reaches, every pixel is the picture, up to the edges.
    const auto picture = blankImage (designWidth, designHeight, juce::Colour (0xFF204060));
    const auto image = renderBackground (1.5f, picture);

    ASSERT_EQ (image.getWidth(), 2160);
    ASSERT_EQ (image.getHeight(), 1350);

    for (const auto edge : { juce::Point<int> (0, 0), juce::Point<int> (2159, 1349), juce::Point<int> (2159, 700),
                             juce::Point<int> (1500, 1349), juce::Point<int> (0, 300) })
        EXPECT_EQ (image.getPixelAt (edge.x, edge.y), juce::Colour (0xFF204060)) << edge.toString();
}

TEST (Painters, AnUndecodablePictureLeavesThePlainBackgroundWithItsTwoGlows)
{
    const char garbage[] = "not a picture at all";
    const auto undecodable = juce::ImageFileFormat::loadFrom (garbage, sizeof (garbage));
    ASSERT_FALSE (undecodable.isValid());

    const auto image = renderBackground (1.0f, undecodable);
    ASSERT_EQ (image.getWidth(), designWidth);

    // Outside both glows: the background itself.
    EXPECT_EQ (image.getPixelAt (1430, 890), palette::background);
    EXPECT_EQ (image.getPixelAt (5, 5), palette::background);

    // At each glow's centre, its colour at its own alpha over the background.
    const struct { juce::Point<int> centre; juce::uint32 colour; } glows[] = {
        { { juce::roundToInt (0.18f * designWidth), juce::roundToInt (0.9f * designHeight) }, 0x1F2BB8E6 },
        { { juce::roundToInt (0.72f * designWidth), juce::roundToInt (0.18f * designHeight) }, 0x21EEA24A },
    };

    for (const auto& glow : glows)
        EXPECT_TRUE (test::coloursClose (image.getPixelAt (glow.centre.x, glow.centre.y),
                                         palette::background.overlaidWith (juce::Colour (glow.colour)), 2))
            << glow.centre.toString();

    // The glow reaches 0.7 of its radius: 560 units to the right of the first centre it is gone.
    EXPECT_EQ (image.getPixelAt (glows[0].centre.x + 565, glows[0].centre.y), palette::background);
    EXPECT_NE (image.getPixelAt (glows[0].centre.x + 500, glows[0].centre.y), palette::background);

    const auto images = renderBackgroundImages (1.0f, { { { 100, 100, 300, 200 }, 20.0f } }, {}, undecodable);
    EXPECT_TRUE (images.image.isValid());
    EXPECT_TRUE (images.blurred.isValid());
}

TEST (Painters, TheBuiltInPictureIsA1440By900BaselineJpegWithThreeComponents)
{
    const auto picture = backgroundPicture();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), designWidth);
    EXPECT_EQ (picture.getHeight(), designHeight);

    // Walk the JPEG's markers to its frame header: baseline (SOF0), 8-bit, three components.
    int size = 0;
    const auto* data = reinterpret_cast<const juce::uint8*> (BinaryData::getNamedResource ("background_jpg", size));
    ASSERT_NE (data, nullptr);
    ASSERT_GT (size, 4);
    ASSERT_EQ (data[0], 0xFF);
    ASSERT_EQ (data[1], 0xD8);

    for (int at = 2; at + 9 < size;)
    {
        ASSERT_EQ (data[at], 0xFF) << at;
        const auto marker = data[at + 1];
        const auto length = (data[at + 2] << 8) | data[at + 3];

        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        {
            EXPECT_EQ (marker, 0xC0) << "a baseline frame";
            EXPECT_EQ (data[at + 4], 8);
            EXPECT_EQ ((data[at + 5] << 8) | data[at + 6], designHeight);
            EXPECT_EQ ((data[at + 7] << 8) | data[at + 8], designWidth);
            EXPECT_EQ (data[at + 9], 3);
            return;
        }

        at += 2 + length;
    }

    FAIL() << "no frame header";
}

namespace
{
// A dark picture with a bright square centred on a window point.
juce::Image pictureWithMarker (juce::Point<int> centre)
{
    auto picture = blankImage (designWidth, designHeight, juce::Colour (0xFF101820));
    juce::Graphics g (picture);
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<int> (24, 24).withCentre (centre));
    return picture;
}

float brightness (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()); }

// A glass panel at window rectangle panelBounds, painted at scale.
juce::Image glassPanelImage (const BackgroundImages& images, juce::Rectangle<int> panelBounds, float scale,
                             bool throughBlurredImage, juce::Colour colourSetBefore = juce::Colours::black)
{
    auto image = blankImage (juce::roundToInt ((float) panelBounds.getWidth() * scale),
                             juce::roundToInt ((float) panelBounds.getHeight() * scale));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (colourSetBefore);
    const auto area = panelBounds.withZeroOrigin().toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (area, 10.0f);

    if (throughBlurredImage)
        drawGlassFill (g, shape, area, panelBounds.getPosition().toFloat(), images.blurred, images.scale);
    else
        drawGlassPanel (g, area, panelBounds.getPosition().toFloat(), 10.0f, images, false);

    return image;
}

// Where, in window units, a glass panel shows the marker: the pixel that the marker brightens
// most against the same panel over the picture without it.
juce::Point<float> whereTheMarkerShows (const juce::Image& withMarker, const juce::Image& without,
                                        juce::Rectangle<int> panelBounds, float scale)
{
    juce::Point<int> best;
    float bestGain = -1.0f;

    for (int y = 0; y < withMarker.getHeight(); ++y)
        for (int x = 0; x < withMarker.getWidth(); ++x)
            if (const auto gain = brightness (withMarker.getPixelAt (x, y)) - brightness (without.getPixelAt (x, y));
                gain > bestGain)
            {
                bestGain = gain;
                best = { x, y };
            }

    return { (float) panelBounds.getX() + ((float) best.x + 0.5f) / scale,
             (float) panelBounds.getY() + ((float) best.y + 0.5f) / scale };
}
} // namespace

TEST (Painters, GlassShowsTheBlurredBackdropExactlyBehindIt)
{
    const juce::Point<int> marker (700, 300);
    const auto picture = pictureWithMarker (marker);
    const auto plain = blankImage (designWidth, designHeight, juce::Colour (0xFF101820));
    const juce::Rectangle<int> panel (560, 180, 300, 240);

    for (const auto scale : { 1.0f, 2.0f, 1.25f })
    {
        const auto images = renderBackgroundImages (scale, {}, {}, picture);
        const auto plainImages = renderBackgroundImages (scale, {}, {}, plain);

        for (const bool throughBlurred : { false, true })
        {
            const auto found = whereTheMarkerShows (glassPanelImage (images, panel, scale, throughBlurred),
                                                    glassPanelImage (plainImages, panel, scale, throughBlurred),
                                                    panel, scale);
            // The quarter-size copy places the bright spot to within its own pixels (4 units).
            EXPECT_NEAR (found.x, (float) marker.x, 4.0f) << scale << " " << throughBlurred;
            EXPECT_NEAR (found.y, (float) marker.y, 4.0f) << scale << " " << throughBlurred;
        }

        // A panel painted into the backdrop shows the same spot through its own glass.
        const auto withPanel = renderBackgroundImages (scale, { { panel, 10.0f } }, {}, picture);
        const auto plainPanel = renderBackgroundImages (scale, { { panel, 10.0f } }, {}, plain);
        const auto backdrop = withPanel.image.getClippedImage ((panel.toFloat() * scale).toNearestInt());
        const auto plainBackdrop = plainPanel.image.getClippedImage ((panel.toFloat() * scale).toNearestInt());
        const auto found = whereTheMarkerShows (backdrop, plainBackdrop, panel, scale);
        EXPECT_NEAR (found.x, (float) marker.x, 4.0f) << scale;
        EXPECT_NEAR (found.y, (float) marker.y, 4.0f) << scale;
    }
}
} // namespace keldaro

namespace keldaro
{
// JUCE draws an image at the opacity of the current colour: the glass must not take on the
// colour of whatever was drawn before it (such as the backdrop's drop shadows), or it would
// show the sharp backdrop through a thinned blur.
TEST (Painters, GlassIsNotThinnedByTheColourDrawnBeforeIt)
{
    const auto images = renderBackgroundImages (1.0f, {}, {}, backgroundPicture());
    const juce::Rectangle<int> panel (300, 200, 200, 150);

    for (const bool throughBlurred : { false, true })
    {
        const auto opaque = glassPanelImage (images, panel, 1.0f, throughBlurred);
        const auto afterShadow = glassPanelImage (images, panel, 1.0f, throughBlurred,
                                                  juce::Colours::black.withAlpha ((juce::uint8) 0x61));
        EXPECT_TRUE (sameBytes (opaque, afterShadow)) << throughBlurred;
    }
}

namespace
{
// The backdrop drawn step by step through juce::Graphics: the background, the picture, the two
// glows, the quarter-size blurred copy, then each panel's drop shadow, glass and outline, and
// the wells.
juce::Image backdropThroughGraphics (float scale, const std::vector<BackdropPanel>& panels,
                                     const std::vector<juce::Rectangle<int>>& wells, const juce::Image& picture)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale),
                       true);
    const juce::Rectangle<float> design (0.0f, 0.0f, (float) designWidth, (float) designHeight);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (palette::background);
        g.fillRect (design);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, design, juce::RectanglePlacement::fillDestination);
        drawSoftGlow (g, design, juce::Colour (0x1F2BB8E6), 0.18f * designWidth, 0.9f * designHeight, 800.0f, 600.0f);
        drawSoftGlow (g, design, juce::Colour (0x21EEA24A), 0.72f * designWidth, 0.18f * designHeight, 900.0f, 520.0f);
    }

    const auto blurred = quarterImage (image);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    for (const auto& panel : panels)
    {
        juce::Path shape;
        shape.addRoundedRectangle (panel.bounds.toFloat(), panel.cornerRadius);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x61), 34, { 0, 12 }).drawForPath (g, shape);
        drawGlassFill (g, shape, panel.bounds.toFloat(), panel.bounds.getPosition().toFloat(), blurred, scale);
        drawPanelOutline (g, panel.bounds.toFloat(), panel.cornerRadius, false);
    }

    for (const auto& well : wells)
    {
        const juce::Rectangle<float> area ((float) well.getX() + 0.5f, (float) well.getY() + 0.5f,
                                           (float) well.getWidth() - 1.0f, (float) well.getHeight() - 1.0f);
        g.setColour (palette::well);
        g.fillRoundedRectangle (area, 14.0f);
        g.setColour (palette::gridLine);
        g.drawRoundedRectangle (area, 14.0f, 1.0f);
    }

    return image;
}
} // namespace

// The backdrop works on its pixels directly for speed; drawn through juce::Graphics, step by
// step, it is the same picture: the two differ by rounding only.
TEST (Painters, TheRenderedBackdropIsThePictureThatJucesGraphicsWouldDraw)
{
    const auto picture = backgroundPicture();
    ASSERT_TRUE (picture.isValid());

    const std::vector<BackdropPanel> panels { { { 24, 16, 1392, 62 }, 20.0f }, { { 266, 92, 884, 394 }, 22.0f },
                                              { { 24, 692, 1126, 134 }, 22.0f } };
    const std::vector<juce::Rectangle<int>> wells { { 281, 134, 852, 166 }, { 38, 730, 1096, 84 } };

    for (const auto scale : { 1.0f, 1.5f, 0.7f })
    {
        const auto fast = renderBackgroundImages (scale, panels, wells, picture).image;
        const auto reference = backdropThroughGraphics (scale, panels, wells, picture);
        ASSERT_EQ (fast.getBounds(), reference.getBounds());

        int largest = 0, beyondTwo = 0;

        for (int y = 0; y < fast.getHeight(); ++y)
            for (int x = 0; x < fast.getWidth(); ++x)
            {
                const auto a = fast.getPixelAt (x, y), b = reference.getPixelAt (x, y);
                const auto difference = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                    std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
                largest = std::max (largest, difference);
                beyondTwo += difference > 2 ? 1 : 0;
            }

        const auto pixels = fast.getWidth() * fast.getHeight();
        // Only pixels along the panels' and wells' edges differ by more than 2.
        EXPECT_LE (largest, 8) << scale;
        EXPECT_LT (beyondTwo, pixels / 200) << scale << ": " << beyondTwo << " of " << pixels;
    }
}
} // namespace keldaro

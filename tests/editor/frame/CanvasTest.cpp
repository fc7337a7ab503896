#include "editor/frame/Canvas.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
TEST (Canvas, StartsEmptyAndPaintsThePlainBackgroundUntilTheBackdropIsRendered)
{
    Canvas canvas;
    canvas.setBounds (0, 0, 60, 40);

    EXPECT_TRUE (canvas.sections.empty() && canvas.labels.empty() && canvas.textBlocks.empty()
                 && canvas.legends.empty() && canvas.dividers.empty());
    EXPECT_TRUE (canvas.panels.empty() && canvas.wells.empty());
    EXPECT_FALSE (canvas.backdrop.image.isValid());
    EXPECT_FALSE (canvas.backdrop.blurred.isValid());
    EXPECT_EQ (canvas.backdrop.scale, 0.0f);

    const auto image = test::renderComponent (canvas);
    EXPECT_EQ (test::pixelAt (image, 0, 0), palette::background);
    EXPECT_EQ (test::pixelAt (image, 59, 39), palette::background);
}

TEST (Canvas, DrawsTheBackdropAtOneImagePixelPerDevicePixelThenTheLists)
{
    // A backdrop made for scale 2: left half red, right half blue.
    juce::Image picture (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::blue);
        g.fillRect (60, 0, 60, 80);
    }

    Canvas canvas;
    canvas.setBounds (0, 0, 60, 40);
    canvas.backdrop = { picture, {}, 2.0f, {} };
    canvas.dividers.push_back ({ 10, 0, 1, 40 });

    // Drawn at the scale it was made for, the image covers the canvas exactly.
    const auto image = test::renderComponent (canvas, 2.0f);
    EXPECT_EQ (test::pixelAt (image, 59, 40), juce::Colours::red);
    EXPECT_EQ (test::pixelAt (image, 60, 40), juce::Colours::blue);
    EXPECT_EQ (test::pixelAt (image, 119, 79), juce::Colours::blue);

    const auto divider = test::pixelAt (image, 21, 40);
    EXPECT_EQ (divider, juce::Colours::red.overlaidWith (palette::outline));
}

TEST (Canvas, SetRenderScaleRendersTheBackdropWithItsPanelsAndRepaintsEverything)
{
    Canvas canvas;
    canvas.setBounds (0, 0, 1440, 900);
    canvas.setVisible (true);
    canvas.panels.push_back ({ { 100, 100, 400, 300 }, 22.0f });
    canvas.wells.push_back ({ 700, 100, 300, 200 });

    test::RepaintProbe probe (canvas);
    canvas.setRenderScale (0.25f);

    EXPECT_EQ (canvas.backdrop.scale, 0.25f);
    EXPECT_EQ (canvas.backdrop.image.getWidth(), 360);
    EXPECT_EQ (canvas.backdrop.image.getHeight(), 225);
    EXPECT_EQ (canvas.backdrop.blurred.getWidth(), 90);
    EXPECT_EQ (probe.wholeRepaints(), 1);

    // The panel and the well are painted into the image, so it differs there from the bare
    // backdrop (the blurred copy is taken before them).
    const auto bare = renderBackground (0.25f);
    EXPECT_NE (canvas.backdrop.image.getPixelAt (75, 50), bare.getPixelAt (75, 50));
    EXPECT_NE (canvas.backdrop.image.getPixelAt (200, 50), bare.getPixelAt (200, 50));
    EXPECT_EQ (canvas.backdrop.image.getPixelAt (300, 200), bare.getPixelAt (300, 200));

    // A new scale replaces the backdrop whole.
    canvas.setRenderScale (0.5f);
    EXPECT_EQ (canvas.backdrop.image.getWidth(), 720);
    EXPECT_EQ (canvas.backdrop.scale, 0.5f);
    EXPECT_EQ (probe.wholeRepaints(), 2);
}

TEST (Canvas, KeepsTheRenderedBackdropOpaqueWithTheSamePixels)
{
    Canvas canvas;
    canvas.setBounds (0, 0, 1440, 900);
    canvas.panels.push_back ({ { 100, 100, 400, 300 }, 22.0f });
    canvas.wells.push_back ({ 700, 100, 300, 200 });
    canvas.setRenderScale (0.25f);

    const auto images = renderBackgroundImages (0.25f, canvas.panels, canvas.wells);
    const auto& rendered = images.image;
    ASSERT_EQ (canvas.backdrop.image.getBounds(), rendered.getBounds());
    ASSERT_EQ (canvas.backdrop.glass.getBounds(), rendered.getBounds());

    // RGB, so that a paint copies their rows instead of blending them, and the very same
    // colours: the backdrop over the background that the canvas covers, the glass over the
    // backdrop it is drawn on.
    EXPECT_EQ (canvas.backdrop.image.getFormat(), juce::Image::RGB);
    EXPECT_EQ (canvas.backdrop.glass.getFormat(), juce::Image::RGB);
    EXPECT_EQ (canvas.backdrop.blurred.getBounds(), images.blurred.getBounds());

    for (const auto point : { juce::Point<int> (0, 0), { 75, 50 }, { 200, 50 }, { 300, 200 }, { 359, 224 }, { 180, 112 } })
    {
        const auto backdrop = palette::background.overlaidWith (rendered.getPixelAt (point.x, point.y));
        EXPECT_EQ (canvas.backdrop.image.getPixelAt (point.x, point.y), backdrop) << point.toString();
        EXPECT_TRUE (test::coloursClose (canvas.backdrop.glass.getPixelAt (point.x, point.y),
                                         backdrop.overlaidWith (images.glass.getPixelAt (point.x, point.y)), 1))
            << point.toString();
    }

    // Painted, it is the same picture as the blended one was.
    const auto painted = test::renderComponent (canvas, 0.25f);
    Canvas blended;
    blended.setBounds (0, 0, 1440, 900);
    blended.backdrop = renderBackgroundImages (0.25f, canvas.panels, canvas.wells);
    const auto reference = test::renderComponent (blended, 0.25f);

    for (const auto point : { juce::Point<int> (1, 1), { 76, 51 }, { 201, 51 }, { 301, 201 }, { 358, 223 } })
        EXPECT_TRUE (test::coloursClose (test::pixelAt (painted, point.x, point.y), test::pixelAt (reference, point.x, point.y), 1))
            << point.toString();
}
} // namespace keldaro

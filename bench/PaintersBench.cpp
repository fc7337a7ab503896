// The window's backdrop: rendering it with its glass panels and wells (done on the message
// thread ten ticks after a resize, so a user resizing the window waits for it), its steps, and
// the repaint of one large glass panel over it.
//
// The panels and wells are those of the full window (a file player, the preset panel open):
// header (24, 16, 1392, 62) r 20; sibilance (266, 92, 884, 394), reduction (1166, 92, 250, 394),
// detector (24, 692, 1126, 134), output (1166, 692, 250, 134), preset panel (24, 92, 226, 584),
// all r 22; source strip (24, 840, 1392, 46) r 16. Wells: spectrum (281, 134, 852, 166), ribbon
// (281, 330, 852, 142), detector (38, 730, 1096, 84), reduction meter (1181, 134, 218, 96), and
// four smaller ones in the module rack's place (y 520 to 640) standing in for wells to come.
#include "ui/kit/Painters.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const std::vector<keldaro::BackdropPanel>& windowPanels()
{
    static const std::vector<keldaro::BackdropPanel> panels {
        { { 24, 16, 1392, 62 }, 20.0f },   { { 266, 92, 884, 394 }, 22.0f },  { { 1166, 92, 250, 394 }, 22.0f },
        { { 24, 692, 1126, 134 }, 22.0f }, { { 1166, 692, 250, 134 }, 22.0f }, { { 24, 92, 226, 584 }, 22.0f },
        { { 24, 840, 1392, 46 }, 16.0f },
    };
    return panels;
}

const std::vector<juce::Rectangle<int>>& windowWells()
{
    static const std::vector<juce::Rectangle<int>> wells {
        { 281, 134, 852, 166 }, { 281, 330, 852, 142 }, { 38, 730, 1096, 84 }, { 1181, 134, 218, 96 },
        { 282, 520, 180, 120 }, { 478, 520, 180, 120 }, { 690, 520, 220, 120 }, { 930, 520, 204, 120 },
    };
    return wells;
}

float scaleArgument (const benchmark::State& state) { return (float) state.range (0) / 100.0f; }

void BM_RenderBackgroundImages (benchmark::State& state)
{
    const auto scale = scaleArgument (state);
    keldaro::backgroundPicture(); // decoded once, into JUCE's image cache, as in the program

    for (auto _ : state)
    {
        auto images = keldaro::renderBackgroundImages (scale, windowPanels(), windowWells());
        benchmark::DoNotOptimize (images.image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_RenderBackgroundImages)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_RenderBackground (benchmark::State& state)
{
    const auto scale = scaleArgument (state);
    const auto picture = keldaro::backgroundPicture();

    for (auto _ : state)
    {
        auto image = keldaro::renderBackground (scale, picture);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_RenderBackground)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_QuarterImage (benchmark::State& state)
{
    const auto image = keldaro::renderBackground (scaleArgument (state));

    for (auto _ : state)
    {
        auto quarter = keldaro::quarterImage (image);
        benchmark::DoNotOptimize (quarter.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_QuarterImage)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime();

// The panels' drop shadows alone, ours against JUCE's own (which draws the same pixels).
void BM_PanelShadows (benchmark::State& state)
{
    const auto scale = scaleArgument (state);
    const bool juceShadow = state.range (1) != 0;
    auto image = keldaro::renderBackground (scale, {});

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        for (const auto& panel : windowPanels())
        {
            juce::Path shape;
            shape.addRoundedRectangle (panel.bounds.toFloat(), panel.cornerRadius);

            if (juceShadow)
                keldaro::panelShadow().drawForPath (g, shape);
            else
                keldaro::drawShadowForPath (g, shape, keldaro::panelShadow());
        }
    }
}
BENCHMARK (BM_PanelShadows)->Args ({ 100, 0 })->Args ({ 100, 1 })->Args ({ 200, 0 })->Args ({ 200, 1 })
    ->Unit (benchmark::kMillisecond)->UseRealTime();

// One repaint of a glass panel, its bounds the clip, as when it repaints itself: the largest
// panel (the sibilance panel, 884 x 394) through the prepared glass image (drawGlassPanel), a
// module card of the rack (575 x 174) the same way, and the largest panel through the blurred
// quarter-size image filtered up at each paint (drawGlassFill with the blurred image).
void BM_GlassPanelRepaint (benchmark::State& state)
{
    const auto scale = scaleArgument (state);
    const auto which = state.range (1);
    const auto images = keldaro::renderBackgroundImages (scale, windowPanels(), windowWells());
    const auto panel = which == 1 ? juce::Rectangle<int> (266, 502, 575, 174) : juce::Rectangle<int> (266, 92, 884, 394);
    juce::Image target (juce::Image::ARGB, juce::roundToInt ((float) panel.getWidth() * scale),
                        juce::roundToInt ((float) panel.getHeight() * scale), true);
    const auto area = panel.withZeroOrigin().toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (area, 22.0f);

    for (auto _ : state)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (which == 2)
        {
            keldaro::drawGlassFill (g, shape, area, panel.getPosition().toFloat(), images.blurred, images.scale);
            keldaro::drawPanelOutline (g, area, 22.0f, false);
        }
        else
        {
            keldaro::drawGlassPanel (g, area, panel.getPosition().toFloat(), 22.0f, images, false);
        }

        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_GlassPanelRepaint)
    ->Args ({ 100, 0 })->Args ({ 200, 0 })->Args ({ 100, 1 })->Args ({ 200, 1 })->Args ({ 100, 2 })->Args ({ 200, 2 })
    ->Unit (benchmark::kMicrosecond)->UseRealTime();
} // namespace

// The spectrum panel on the message thread: one tick with a new spectrum, and one paint with JUCE's
// software renderer at the default window (1296 x 810, scale 0.9 of the 1440-unit design) and
// at the largest (2880 x 1800, scale 2). The panel has its size in the window with the preset
// panel closed: 1094 x 166 design units, so 985 x 149 pixels at 0.9 and 2188 x 332 at 2.
#include "engine/feeds/SpectrumAnalyser.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "ui/displays/SpectrumPanel.h"
#include "ui/kit/Painters.h"
#include "ui/kit/TypefaceLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <array>
#include <memory>
#include <vector>

namespace
{
constexpr int panelWidth = 1094;
constexpr int panelHeight = 166;

// A voice-like pair of spectra: a falling slope with ripples, and the output 9 dB lower in the
// sibilance band. variant shifts the ripples so that every new spectrum moves the columns.
void loadVoice (keldaro::SpectrumAnalyser& analyser, int variant)
{
    for (int k = 0; k < keldaro::SpectrumAnalyser::numBins; ++k)
    {
        const auto hz = (double) k * analyser.sampleRate / keldaro::SpectrumAnalyser::fftSize;
        const auto slope = -22.0 - 9.0 * std::log2 (std::max (hz, 60.0) / 200.0);
        const auto ripple = 6.0 * std::sin (0.37 * k + 0.9 * variant) + 3.0 * std::sin (0.051 * k * (1 + variant % 3));
        const auto in = (float) std::max (slope + ripple, -110.0);
        analyser.inputSpectrumDb[(size_t) k] = in;
        analyser.outputSpectrumDb[(size_t) k] = (hz > 3000.0 && hz < 11000.0) ? in - 9.0f : in;
    }

    ++analyser.spectrumCount;
}

struct PanelRig
{
    PanelRig()
    {
        keldaro::TypefaceLookAndFeel::installAsDefault();
        processor->engineReady = true;
        processor->meters.bandReductionDb = -4.5f;
        panel = std::make_unique<keldaro::SpectrumPanel> (*processor, *analyser);
        panel->setBounds (0, 0, panelWidth, panelHeight);
        loadVoice (*analyser, 0);
        panel->tick();
    }

    std::unique_ptr<keldaro::KeldaroAudioProcessor> processor = std::make_unique<keldaro::KeldaroAudioProcessor> (false);
    std::unique_ptr<keldaro::SpectrumAnalyser> analyser = std::make_unique<keldaro::SpectrumAnalyser>();
    std::unique_ptr<keldaro::SpectrumPanel> panel;
};

// Each iteration copies in the next of eight prepared spectrum pairs (16 KB, well under a
// microsecond) and ticks.
void BM_SpectrumPanelTickNewSpectrum (benchmark::State& state)
{
    PanelRig rig;
    using Spectrum = keldaro::SpectrumPanel::Spectrum;
    std::vector<std::array<Spectrum, 2>> variants (8);

    for (size_t v = 0; v < variants.size(); ++v)
    {
        loadVoice (*rig.analyser, (int) v + 1);
        variants[v] = { rig.analyser->inputSpectrumDb, rig.analyser->outputSpectrumDb };
    }

    size_t next = 0;

    for (auto _ : state)
    {
        const auto& v = variants[next++ % variants.size()];
        rig.analyser->inputSpectrumDb = v[0];
        rig.analyser->outputSpectrumDb = v[1];
        ++rig.analyser->spectrumCount;
        rig.panel->tick();
    }
}

// One paint of the measured loop, apart so that callgrind can count it alone:
// valgrind --tool=callgrind --toggle-collect='*paintFrame*' keldaro_bench --benchmark_filter=SpectrumPanelPaint
[[gnu::noinline]] void paintFrame (keldaro::SpectrumPanel& panel, juce::Graphics& g)
{
    panel.paintEntireComponent (g, false);
}

// Arg: the window's width in pixels.
void BM_SpectrumPanelPaint (benchmark::State& state)
{
    PanelRig rig;
    const auto scale = (float) state.range (0) / (float) keldaro::designWidth;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (panelWidth * scale), juce::roundToInt (panelHeight * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    // The first paint loads the faces and fills JUCE's glyph caches, as the window's first
    // paint does once.
    rig.panel->paintEntireComponent (g, false);

    for (auto _ : state)
    {
        paintFrame (*rig.panel, g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
} // namespace

BENCHMARK (BM_SpectrumPanelTickNewSpectrum)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SpectrumPanelPaint)->ArgName ("window")->Arg (1296)->Arg (2880)->Unit (benchmark::kMillisecond);

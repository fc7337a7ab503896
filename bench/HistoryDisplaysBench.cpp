// The history displays (sibilance ribbon, detector, reduction panel): paint and tick costs in the
// busiest picture, a full history of 2048 frames of sibilants of two frames every nine frames
// (tamed and left alone by turns, as many events and glows as the ribbon can hold), with a loud
// voice throughout. Sizes are the panels' design sizes with the preset panel closed (the widest
// layout): ribbon 1094 x 142, detector 1096 x 84, reduction 250 x 394. Scale 0.9 is the default
// window (1296 x 810); 1.8 the same window on a display at 200 %. The ribbon is also measured
// with speech as it comes: a sibilant of 16 frames (80 ms) every 90 frames (450 ms).
#include "engine/feeds/MeterFrameFifo.h"
#include "engine/feeds/MeterHistory.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "ui/displays/DetectorPanel.h"
#include "ui/displays/ReductionPanel.h"
#include "ui/displays/RibbonPanel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace keldaro;

// Frame index of a voice with a sibilant of length frames every period frames, tamed and left
// alone by turns.
keldaro::MeterFrame benchFrame (int index, int period, int length)
{
    MeterFrame frame;
    const auto sibilant = index % period < length;
    frame.inputDb = -3.0f - (float) (index % 5);
    frame.bandInDb = sibilant ? -4.0f : -30.0f;
    frame.bandOutDb = sibilant ? -10.0f : -30.0f;
    frame.bandChangeDb = sibilant ? -6.0f : -0.4f;
    frame.active = sibilant;
    frame.reductionDb = sibilant ? ((index / period) % 2 == 0 ? -6.0f : -1.0f) : 0.0f;
    frame.detectorDb = sibilant ? -6.0f : -24.0f - (float) (index % 7);
    return frame;
}

struct Scene
{
    std::unique_ptr<KeldaroAudioProcessor> processor = std::make_unique<KeldaroAudioProcessor> (false);
    std::unique_ptr<MeterHistory> history = std::make_unique<MeterHistory>();
    std::unique_ptr<MeterFrameFifo> fifo = std::make_unique<MeterFrameFifo>();
    int filed = 0;
    int period = 9;
    int length = 2;

    explicit Scene (int sibilantPeriod = 9, int sibilantLength = 2)
        : period (sibilantPeriod), length (sibilantLength)
    {
        *processor->apvts.getRawParameterValue (ParamIDs::threshold) = -20.0f;
        append (MeterHistory::size);
    }

    void append (int frames)
    {
        for (int i = 0; i < frames; ++i)
            fifo->push (benchFrame (filed++, period, length));

        history->pull (*fifo);
    }
};

template <typename Panel>
void paintPanel (benchmark::State& state, Panel& panel, Scene& scene, int width, int height)
{
    const auto scale = (float) state.range (0) / 10.0f;
    panel.setBounds (0, 0, width, height);
    panel.tick();

    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true);

    for (auto _ : state)
    {
        // A new tick's frames, as the editor files them, so that the picture scrolls.
        state.PauseTiming();
        scene.append (7);
        panel.tick();
        image.clear (image.getBounds());
        state.ResumeTiming();

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }

    state.counters["scale"] = scale;
}

void BM_RibbonPaint (benchmark::State& state)
{
    Scene scene ((int) state.range (1), (int) state.range (2));
    RibbonPanel panel (*scene.history);
    paintPanel (state, panel, scene, 1094, 142);
}

void BM_DetectorPaint (benchmark::State& state)
{
    Scene scene;
    DetectorPanel panel (*scene.processor, *scene.history);
    paintPanel (state, panel, scene, 1096, 84);
}

void BM_ReductionPaint (benchmark::State& state)
{
    Scene scene;
    ReductionPanel panel (*scene.processor, *scene.history);
    scene.processor->meters.reductionDb = -7.5f;
    scene.processor->meters.bandReductionDb = -6.5f;
    scene.processor->meters.sibilantActive = true;
    paintPanel (state, panel, scene, 250, 394);
}

BENCHMARK (BM_RibbonPaint)->ArgsProduct ({ { 9, 18, 20 }, { 9 }, { 2 } })->Args ({ 9, 90, 16 })->Args ({ 18, 90, 16 })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DetectorPaint)->Arg (9)->Arg (18)->Arg (20)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReductionPaint)->Arg (9)->Arg (18)->Arg (20)->Unit (benchmark::kMicrosecond);

// Ticks: the history's total moves by a tick's 7 frames (or, for the reduction panel's vowel
// scan, by a whole history after a stall) while the frames themselves stay the busy ones.
void BM_RibbonTick (benchmark::State& state)
{
    Scene scene;
    RibbonPanel panel (*scene.history);
    panel.setBounds (0, 0, 1094, 142);

    for (auto _ : state)
    {
        scene.history->totalFrames += 7;
        panel.tick();
    }
}

void BM_DetectorTick (benchmark::State& state)
{
    Scene scene;
    DetectorPanel panel (*scene.processor, *scene.history);
    panel.setBounds (0, 0, 1096, 84);
    auto& threshold = *scene.processor->apvts.getRawParameterValue (ParamIDs::threshold);
    int n = 0;

    for (auto _ : state)
    {
        scene.history->totalFrames += 7;
        threshold = (++n % 2 == 0) ? -20.0f : -20.5f;
        panel.tick();
    }
}

void BM_ReductionTick (benchmark::State& state)
{
    const auto newFrames = (int) state.range (0);
    Scene scene;
    ReductionPanel panel (*scene.processor, *scene.history);
    panel.setBounds (0, 0, 250, 394);
    auto& meters = scene.processor->meters;
    int n = 0;

    for (auto _ : state)
    {
        scene.history->totalFrames += newFrames;
        ++n;
        meters.reductionDb = -(float) (n % 13);
        meters.bandReductionDb = -(float) (n % 11);
        meters.sibilantActive = n % 3 == 0;
        panel.tick();
    }
}

BENCHMARK (BM_RibbonTick)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_DetectorTick)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_ReductionTick)->Arg (7)->Arg (MeterHistory::size)->Unit (benchmark::kNanosecond);
} // namespace

// The program's whole window on the message thread: one tick of its 33 ms clock without
// painting, and one full repaint with JUCE's software renderer into an ARGB image like the X11
// window's own (JUCE paints ARGB where the X server shares memory, as Xvfb and the desktop
// servers do), at the starting size (1296 x 810) and the largest (2880 x 1800, the backdrop at
// render scale 2). The window is the standalone program's (the live processor with its file
// player, the preset panel open), and a voice has run through the processor for 8 s before
// measuring, so the spectrum, the ribbon, the detector, the meters and the reduction panel all
// show it; every measured tick gets the 33 ms of that voice the audio thread would have
// processed meanwhile (processed outside the timing). Two voices (the "voice" argument): 0 is
// speech-like, an 80 ms sibilant every 250 ms (test::voiceLike); 1 is dense, sibilants 110 ms
// of every 160 ms (test::bandNoiseVoice), the ribbon's busiest picture.
//
// Both report the mean (the time) and the worst case in worst_ms. For instruction counts:
// valgrind --tool=callgrind --toggle-collect='*tickOnce*' keldaro_bench --benchmark_filter=EditorTick
// valgrind --tool=callgrind --toggle-collect='*paintWindow*' keldaro_bench --benchmark_filter=EditorFullRepaint
#include "bench/BenchSupport.h"
#include "editor/shell/KeldaroAudioProcessorEditor.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/support/Signals.h"
#include "ui/kit/TypefaceLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int deviceBlock = 256;
constexpr int samplesPerTick = 1600; // 33 ms at 48 kHz

juce::AudioBuffer<float> makeVoice (int kind)
{
    if (kind == 1)
        return keldaro::test::bandNoiseVoice (benchRate, 8.0, true);

    const auto samples = keldaro::test::voiceLike (benchRate, (int) (8.0 * benchRate), 7, 0.25, 0.1);
    juce::AudioBuffer<float> buffer (2, (int) samples.size());

    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, samples.data(), (int) samples.size(), c == 0 ? 1.0f : 0.9f);

    return buffer;
}

struct WindowRig
{
    explicit WindowRig (int voiceKind) : voice (makeVoice (voiceKind))
    {
        keldaro::TypefaceLookAndFeel::installAsDefault();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<keldaro::KeldaroAudioProcessor> (true);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->setRateAndBufferSizeDetails (benchRate, deviceBlock);
        processor->prepareToPlay (benchRate, deviceBlock);

        editor = std::make_unique<keldaro::KeldaroAudioProcessorEditor> (*processor);

        // Eight seconds of voice, ticked as the clock would: the histories are full.
        for (int tick = 0; tick < 8 * 30; ++tick)
        {
            feedOneTick();
            editor->timerCallback();
        }
    }

    // What the audio thread processes in one tick of the clock, in the device's blocks.
    void feedOneTick()
    {
        for (int done = 0; done < samplesPerTick; done += deviceBlock)
        {
            keldaro::bench::copyNextBlock (voice, block, position);
            processor->processBlock (block, midi);
        }
    }

    // The window at another size, with the backdrop rendered for it (the clock does that ten
    // ticks after a resize).
    void resize (int width)
    {
        editor->setSize (width, juce::roundToInt ((float) width / 1.6f));

        for (int tick = 0; tick < 10; ++tick)
        {
            feedOneTick();
            editor->timerCallback();
        }
    }

    std::unique_ptr<keldaro::KeldaroAudioProcessor> processor;
    std::unique_ptr<keldaro::KeldaroAudioProcessorEditor> editor;
    juce::AudioBuffer<float> voice;
    juce::AudioBuffer<float> block { 2, deviceBlock };
    juce::MidiBuffer midi;
    int position = 0;
};

[[gnu::noinline]] void tickOnce (keldaro::KeldaroAudioProcessorEditor& editor)
{
    editor.timerCallback();
}

[[gnu::noinline]] void paintWindow (keldaro::KeldaroAudioProcessorEditor& editor, juce::Graphics& g)
{
    editor.paintEntireComponent (g, true);
}

// The window has no peer here: every repaint the tick asks for goes nowhere, so this is the
// clock's own work (analysis pulls, the displays' and bars' ticks, banners, summaries).
void BM_EditorTick (benchmark::State& state)
{
    WindowRig rig ((int) state.range (0));
    double worst = 0.0;

    for (auto _ : state)
    {
        rig.feedOneTick();
        const auto started = std::chrono::steady_clock::now();
        tickOnce (*rig.editor);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds);
    }

    state.counters["worst_ms"] = benchmark::Counter (1000.0 * worst);
}

// Args: the window's width in pixels, the voice. Between two paints the clock ticks once with new voice,
// outside the timing, so every paint draws a new picture.
void BM_EditorFullRepaint (benchmark::State& state)
{
    WindowRig rig ((int) state.range (1));
    const auto width = (int) state.range (0);
    rig.resize (width);

    juce::Image image (juce::Image::ARGB, rig.editor->getWidth(), rig.editor->getHeight(), true);
    juce::Graphics g (image);

    // The first paint loads the faces and fills JUCE's glyph caches and the text widths, as
    // the window's first paint does once (outside paintWindow, which callgrind counts).
    rig.editor->paintEntireComponent (g, true);
    double worst = 0.0;

    for (auto _ : state)
    {
        rig.feedOneTick();
        rig.editor->timerCallback();

        const auto started = std::chrono::steady_clock::now();
        paintWindow (*rig.editor, g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime (seconds);
        worst = std::max (worst, seconds);
    }

    state.counters["worst_ms"] = benchmark::Counter (1000.0 * worst);
}
} // namespace

BENCHMARK (BM_EditorTick)->ArgName ("voice")->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorFullRepaint)
    ->ArgNames ({ "window", "voice" })
    ->ArgsProduct ({ { 1296, 2880 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

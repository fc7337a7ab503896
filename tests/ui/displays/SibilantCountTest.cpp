// "Esses tamed" against the ribbon beside it: the voice goes through the processor as the audio
// device would hand it over, the frames reach the editor's history at every 33 ms tick, and the
// reduction panel's count is the number of sibilants the ribbon tags.
#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/support/ProcessorFixtures.h"
#include "tests/support/Signals.h"
#include "ui/displays/ReductionPanel.h"
#include "ui/displays/RibbonPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace keldaro
{
namespace
{
constexpr double rate = 48000.0;

// A voice of 6 s: a vowel at 180 Hz with three harmonics all along, and six sibilants of
// 220 ms (noise from 4.5 to 10 kHz), 0.8 s apart. In every other sibilant the hiss falls almost
// silent for 45 ms in the middle, as a "s" does when the tongue moves: the detector lets go
// for a moment, but it is one sibilant.
constexpr int sibilants = 6;

std::vector<float> voiceWithSibilants()
{
    const auto length = (int) (6.0 * rate);
    std::vector<float> out ((size_t) length);
    test::VowelAndHiss parts (rate, 5);

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        const auto vowel = test::VowelAndHiss::vowel (t);
        const auto noise = parts.nextHiss();

        const auto k = (int) std::floor ((t - 0.3) / 0.8);
        const auto into = t - 0.3 - 0.8 * k;
        auto hiss = 0.0;

        if (k >= 0 && k < sibilants && into < 0.22)
            hiss = (k % 2 == 0 && into > 0.08 && into < 0.125) ? 0.01 : 0.5;

        out[(size_t) i] = (float) (vowel + hiss * noise);
    }

    return out;
}

// Runs of active frames in the history, however short the gaps between them.
int activeRuns (const MeterHistory& history)
{
    int runs = 0;
    bool previous = false;

    for (auto j = history.totalFrames - history.numValid; j < history.totalFrames; ++j)
    {
        const auto active = history.frameNumber (j).active;
        runs += active && ! previous ? 1 : 0;
        previous = active;
    }

    return runs;
}

struct Counts
{
    int activeRuns = 0;     // runs of active frames, however short the gaps between them
    int ribbonTags = 0;
    int meterCount = 0;
    int panelCount = 0;     // "Esses tamed" as the reduction panel shows it
};

Counts countSibilants (const std::vector<float>& voice, int block)
{
    auto processor = test::makeProcessorWithoutFiles (rate, block);
    auto history = std::make_unique<MeterHistory>();
    ReductionPanel reduction (*processor, *history);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int sinceTick = 0;

    for (size_t start = 0; start + (size_t) block <= voice.size(); start += (size_t) block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, voice.data() + start, block);

        processor->processBlock (buffer, midi);

        if ((sinceTick += block) >= 1584)
        {
            sinceTick = 0;
            history->pull (processor->sibilanceMeter.frames);
            reduction.tick();
        }
    }

    history->pull (processor->sibilanceMeter.frames);
    reduction.tick();

    std::vector<RibbonPanel::Event> events;
    RibbonPanel::findEvents (*history, RibbonPanel::framesShown, events);

    Counts counts;
    counts.activeRuns = activeRuns (*history);
    counts.ribbonTags = (int) events.size();
    counts.meterCount = processor->sibilanceMeter.getEventCount();
    counts.panelCount = reduction.getShownStatistics()[ReductionPanel::eventsRow];
    return counts;
}
} // namespace

TEST (SibilantCount, EssesTamedIsTheNumberOfSibilantsTheRibbonTagsAtEveryBlockSize)
{
    const auto voice = voiceWithSibilants();

    // The premise, at the blocks of a typical device: the detector does let go inside some
    // sibilants (long blocks sample the engine's flag too seldom to see it).
    ASSERT_GT (countSibilants (voice, 256).activeRuns, sibilants);

    for (const int block : { 32, 128, 256, 512, 1024, 2048 })
    {
        const auto counts = countSibilants (voice, block);
        EXPECT_EQ (counts.ribbonTags, sibilants) << block << "-sample blocks";
        EXPECT_EQ (counts.meterCount, sibilants) << block << "-sample blocks";
        EXPECT_EQ (counts.panelCount, sibilants) << block << "-sample blocks";
    }
}
} // namespace keldaro

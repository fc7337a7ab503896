// The export's helper threads under stress: reads and writes that stall at random, cancelling
// from another thread at any moment, and a real export with and without the helpers. The folder
// is also built and run with ThreadSanitizer (the file THREAD_SANITIZER), where any data race
// between the reading, processing and writing threads fails the run.
#include "engine/export/OfflineRenderer.h"
#include "engine/files/AudioFormats.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/engine/export/PipelineModel.h"
#include "tests/support/AudioFileFixtures.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
using Outcome = ExportPipeline::Outcome;

TEST (ExportThreads, StallingReadsAndWritesChangeNothing)
{
    juce::Random random (2026);

    for (int round = 0; round < 24; ++round)
    {
        SCOPED_TRACE (round);
        const auto length = (juce::int64) random.nextInt (30000);
        const auto skip = (juce::int64) random.nextInt (3000);
        const ExportPipeline::Plan plan { length, length + skip, skip };

        PipelineStages plain, overlapped;
        overlapped.faults.readDelayMicros = random.nextInt (3) * 100;
        overlapped.faults.writeDelayMicros = random.nextInt (3) * 100;

        ASSERT_EQ (plain.runPlainLoop (plan), Outcome::finished);
        ASSERT_EQ (overlapped.runPipeline (plan, true), Outcome::finished);
        EXPECT_TRUE (overlapped.record.written == plain.record.written);
        EXPECT_EQ (overlapped.record.progress, plain.record.progress);
        EXPECT_EQ (overlapped.record.blockSizes, plain.record.blockSizes);
    }
}

// Cancelling from another thread, as the program's thread is told to exit: the run ends at
// once, with what was written the start of the right output.
TEST (ExportThreads, CancellingAtAnyMomentEndsTheRunCleanly)
{
    const ExportPipeline::Plan plan { 200000, 201000, 1000 };
    PipelineStages whole;
    ASSERT_EQ (whole.runPlainLoop (plan), Outcome::finished);

    for (int delay : { 0, 50, 300, 1000, 3000 })
    {
        SCOPED_TRACE (delay);
        PipelineStages stages;
        stages.faults.writeDelayMicros = 20;
        std::atomic<bool> cancelled { false };
        stages.shouldCancel = [&] { return cancelled.load(); };

        std::thread canceller ([&] {
            std::this_thread::sleep_for (std::chrono::microseconds (delay));
            cancelled.store (true);
        });

        const auto outcome = stages.runPipeline (plan, true);
        canceller.join();

        EXPECT_TRUE (outcome == Outcome::cancelled || outcome == Outcome::finished);
        const auto& w = stages.record.written;
        ASSERT_LE (w.size(), whole.record.written.size());
        EXPECT_TRUE (std::equal (w.begin(), w.end(), whole.record.written.begin()));
    }
}

// Restricts the calling thread (and the threads it starts) to one CPU while alive, which
// makes the export run its stages one after the other.
class OneCpu
{
public:
    OneCpu()
    {
        sched_getaffinity (0, sizeof (before), &before);
        cpu_set_t one;
        CPU_ZERO (&one);

        for (size_t cpu = 0; cpu < (size_t) CPU_SETSIZE; ++cpu)
            if (CPU_ISSET (cpu, &before))
            {
                CPU_SET (cpu, &one);
                break;
            }

        sched_setaffinity (0, sizeof (one), &one);
    }

    ~OneCpu() { sched_setaffinity (0, sizeof (before), &before); }

private:
    cpu_set_t before;
};

bool renderOnce (const juce::File& source, const juce::File& target, juce::String& message, std::atomic<float>& progress)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    KeldaroAudioProcessor processor (false);
    return OfflineRenderer::render ({ source, target, {} }, processor, formats, &progress, {}, message);
}

TEST (ExportThreads, ARealExportIsTheSameWithAndWithoutHelperThreads)
{
    if (juce::SystemStats::getNumCpus() < 2)
        GTEST_SKIP() << "one CPU: the helper threads are never used";

    TempFolder folder;
    const auto source = folder.file ("voice.wav");
    ASSERT_TRUE (writeTestFile (source, 48000.0, 2, 48000 + 333, [] (int c, int i) { return sineBurstVoice (c, i, 48000.0); }));

    juce::String message;
    std::atomic<float> progress { 0.0f };
    ASSERT_TRUE (renderOnce (source, folder.file ("threaded.wav"), message, progress)) << message;
    EXPECT_EQ (progress.load(), 1.0f);

    {
        const OneCpu oneCpu;
        progress.store (0.0f);
        ASSERT_TRUE (renderOnce (source, folder.file ("inline.wav"), message, progress)) << message;
        EXPECT_EQ (progress.load(), 1.0f);
    }

    juce::MemoryBlock threaded, inlineBytes;
    ASSERT_TRUE (folder.file ("threaded.wav").loadFileAsData (threaded));
    ASSERT_TRUE (folder.file ("inline.wav").loadFileAsData (inlineBytes));
    EXPECT_GT (threaded.getSize(), (size_t) (6 * 48000));
    EXPECT_TRUE (threaded == inlineBytes);
}

// The program's own path: the export thread told to stop midway joins its helpers, reports
// the cancel and leaves no file behind.
TEST (ExportThreads, StoppingTheExportThreadMidwayLeavesNothing)
{
    TempFolder folder;
    const auto source = folder.file ("long.wav");
    ASSERT_TRUE (writeTestFile (source, 48000.0, 2, 48000 * 20, [] (int c, int i) { return sineBurstVoice (c, i, 48000.0); }));

    auto calls = std::make_shared<std::atomic<int>>(0);
    auto reply = std::make_shared<juce::String>();

    {
        OfflineRenderer renderer;
        ASSERT_TRUE (renderer.start ({ source, folder.file ("long out.wav"), {} },
                                     [calls, reply] (bool ok, juce::String message)
                                     {
                                         *reply = (ok ? "1" : "0") + message;
                                         calls->fetch_add (1);
                                     }));

        while (renderer.progress.load() == 0.0f && renderer.isThreadRunning())
            juce::Thread::sleep (1);

        renderer.signalThreadShouldExit();
        EXPECT_TRUE (renderer.waitForThreadToExit (10000));
    }

    for (int i = 0; i < 1000 && calls->load() == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (calls->load(), 1);
    EXPECT_EQ (*reply, "0Export cancelled");
    EXPECT_FALSE (folder.file ("long out.wav").exists());
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}
} // namespace

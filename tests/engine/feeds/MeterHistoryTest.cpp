/*
 * Checks the ring that keeps the newest 2048 meter frames and the counters that go with it. Each
 * test pushes numbered frames into a FIFO, lets the history pull them out, then reads the ring and
 * counters directly. Since a frame's detector level is its number, a lost, repeated or misplaced
 * frame shows up as a wrong value in its slot. The input level matters only to the count of quiet
 * frames.
 */
#include "engine/feeds/MeterHistory.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using keldaro::MeterFrame;
using keldaro::MeterFrameFifo;
using keldaro::MeterHistory;

namespace
{
// Frames whose detector level carries their number, at a chosen input level.
struct FrameSource
{
    std::unique_ptr<MeterFrameFifo> fifo = std::make_unique<MeterFrameFifo>();
    // Runs on across pushes, so a frame's number is also its place in the history's total count,
    // as long as one source feeds one history.
    int next = 0;

    void push (int count, float inputDb = -30.0f)
    {
        for (int i = 0; i < count; ++i)
        {
            MeterFrame f;
            f.inputDb = inputDb;
            f.detectorDb = (float) next++;
            // A full FIFO fails here, but the assertion leaves only this helper; the calling test
            // runs on.
            ASSERT_TRUE (fifo->push (f));
        }
    }
};
} // namespace

TEST (MeterHistory, StartsBlankAndQuiet)
{
    auto history = std::make_unique<MeterHistory>();
    EXPECT_EQ (history->writeIndex, 0);
    EXPECT_EQ (history->numValid, 0);
    // A blank ring counts as entirely quiet, in line with its -120 dB fill.
    EXPECT_EQ (history->quietFrames, 2048);
    EXPECT_EQ (history->totalFrames, 0);
    EXPECT_EQ (history->frames[2047].inputDb, -120.0f);
    EXPECT_EQ (history->frames[0].detectorDb, -120.0f);

    FrameSource source;
    EXPECT_EQ (history->pull (*source.fifo), 0);
    EXPECT_EQ (history->totalFrames, 0);
    EXPECT_EQ (history->quietFrames, 2048);
}

TEST (MeterHistory, PullFilesAThousandFramesAcrossStagingBatchesInOrder)
{
    FrameSource source;
    auto history = std::make_unique<MeterHistory>();
    source.push (1000);

    EXPECT_EQ (history->pull (*source.fifo), 1000);   // four batches of 256 and less
    EXPECT_EQ (source.fifo->getNumReady(), 0);
    EXPECT_EQ (history->numValid, 1000);
    EXPECT_EQ (history->totalFrames, 1000);
    EXPECT_EQ (history->writeIndex, 1000);

    for (int j = 0; j < 1000; ++j)
        ASSERT_EQ (history->frames[(size_t) j].detectorDb, (float) j);
}

TEST (MeterHistory, KeepsTheNewest2048AndCountsEveryFrame)
{
    FrameSource source;
    auto history = std::make_unique<MeterHistory>();

    // The FIFO holds at most 4095 frames, so 5000 arrive over two ticks.
    source.push (3000);
    EXPECT_EQ (history->pull (*source.fifo), 3000);
    source.push (2000);
    EXPECT_EQ (history->pull (*source.fifo), 2000);

    EXPECT_EQ (history->numValid, 2048);
    EXPECT_EQ (history->totalFrames, 5000);
    // 5000 % 2048 = 904, which is also the slot of the oldest kept frame, number 2952.
    EXPECT_EQ (history->writeIndex, 5000 % 2048);

    // Frame number j sits at j mod 2048 for the newest numValid frames.
    for (int64_t j = history->totalFrames - history->numValid; j < history->totalFrames; ++j)
        ASSERT_EQ (history->frames[(size_t) (j % 2048)].detectorDb, (float) j) << j;
}

struct QuietStep
{
    int frames;
    float inputDb;
    int expectedQuiet;
};

TEST (MeterHistory, QuietFramesCountTheNewestRunAtOrBelowMinus70)
{
    FrameSource source;
    auto history = std::make_unique<MeterHistory>();

    // The steps share one history, so order matters: 300 quiet frames and one more give 301.
    const QuietStep steps[] = {
        { 1, -60.0f, 0 },        // a loud frame ends the run
        { 300, -80.0f, 300 },
        { 1, -70.0f, 301 },      // exactly -70 is still quiet
        { 1, -69.9f, 0 },
        { 3000, -120.0f, 2048 }, // the run never exceeds the ring
    };

    for (const auto& s : steps)
    {
        for (int left = s.frames; left > 0;)
        {
            // Keeps each push within the 4095 frames the FIFO can hold.
            const auto n = std::min (left, 4000);
            source.push (n, s.inputDb);
            history->pull (*source.fifo);
            left -= n;
        }

        EXPECT_EQ (history->quietFrames, s.expectedQuiet) << s.frames << " at " << s.inputDb;
    }
}

TEST (MeterHistory, PullDoesNotAllocate)
{
    FrameSource source;
    auto history = std::make_unique<MeterHistory>();
    source.push (4000);

    // Counting starts after the setup, so only the pull is measured; its 4000 frames also wrap the
    // ring.
    keldaro::test::AllocationCounter counter;
    EXPECT_EQ (history->pull (*source.fifo), 4000);
    EXPECT_EQ (counter.count(), 0);
}

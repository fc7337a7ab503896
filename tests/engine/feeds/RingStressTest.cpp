// Two threads on each ring: a producer pushes a counting sequence, a consumer checks that it
// arrives complete, in order and untorn. This file uses only the rings and GoogleTest, so that
// it also builds into the ThreadSanitizer program of tests.cmake.
#include "engine/feeds/MeterFrameFifo.h"
#include "engine/feeds/SampleFifo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using keldaro::MeterFrame;
using keldaro::MeterFrameFifo;
using keldaro::SampleFifo;

namespace
{
// Counts stay exact in float below 2^24.
constexpr int totalSamples = 3'000'000;
constexpr int totalFrames = 400'000;

// Derives each field from j by its own formula, so a frame mixed from two pushes shows up as a
// mismatch. For j = 1000: bandOutDb 23, bandChangeDb 333, reductionDb -8, detectorDb 1001, active
// false.
MeterFrame frameNumber (int j)
{
    MeterFrame f;
    f.inputDb = (float) j;
    f.bandInDb = (float) -j;
    f.bandOutDb = (float) (j % 977);
    f.bandChangeDb = (float) (j / 3);
    f.reductionDb = (float) -(j % 31);
    f.detectorDb = (float) (j + 1);
    f.active = (j % 2) == 1;
    return f;
}
} // namespace

TEST (RingStress, SampleFifoCarriesACountingSequenceBetweenThreads)
{
    auto fifo = std::make_unique<SampleFifo>();

    std::thread producer ([&fifo]
    {
        std::vector<float> chunk (1100);
        int next = 0, size = 1;

        while (next < totalSamples)
        {
            // Push only what fits, so that nothing is dropped and the sequence stays whole.
            size = size % 997 + 13;
            // size runs between 13 and 1009, so n fits the 1100-sample chunk. The consumer can
            // only add free space in the meantime, so what fits here still fits at the push. The
            // third term stops the sequence exactly at totalSamples.
            const auto n = std::min ({ size, fifo->getFreeSpace(), totalSamples - next });

            if (n <= 0)
            {
                std::this_thread::yield();
                continue;
            }

            for (int i = 0; i < n; ++i)
                chunk[(size_t) i] = (float) (next + i);

            fifo->push (chunk.data(), n);
            next += n;
        }
    });

    std::vector<float> out (1100);
    int expected = 0, mismatches = 0, size = 1;

    // Ends only when as many samples have come out as the producer puts in.
    while (expected < totalSamples)
    {
        // Stays between 7 and 1027, within out, and follows a different cycle from the producer's
        // sizes, so the two indices meet in changing positions.
        size = size % 1021 + 7;
        const auto got = fifo->read (out.data(), size);

        if (got == 0)
            std::this_thread::yield();

        // expected advances for wrong samples too, so it counts what was received while mismatches
        // counts the errors.
        for (int i = 0; i < got; ++i)
            if (out[(size_t) i] != (float) expected++)
                ++mismatches;
    }

    // The producer must have finished before the final counts are judged, and a std::thread that
    // is still joinable when destroyed ends the program.
    producer.join();
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (expected, totalSamples);
    EXPECT_EQ (fifo->getNumReady(), 0);
}

TEST (RingStress, MeterFrameFifoCarriesACountingSequenceBetweenThreads)
{
    auto fifo = std::make_unique<MeterFrameFifo>();

    std::thread producer ([&fifo]
    {
        for (int j = 0; j < totalFrames;)
        {
            // A refused push leaves j as it is, so the same frame is tried again and none is
            // skipped.
            if (fifo->push (frameNumber (j)))
                ++j;
            else
                std::this_thread::yield();
        }
    });

    std::vector<MeterFrame> out (300);
    int expected = 0, mismatches = 0, size = 1;

    while (expected < totalFrames)
    {
        // Stays between 1 and 293, within the 300 frames of out.
        size = size % 293 + 1;
        const auto got = fifo->read (out.data(), size);

        if (got == 0)
            std::this_thread::yield();

        for (int i = 0; i < got; ++i)
        {
            const auto& f = out[(size_t) i];
            // Advanced once per frame, outside the comparison, so a frame with several wrong
            // fields counts as one mismatch.
            const auto want = frameNumber (expected++);

            if (f.inputDb != want.inputDb || f.bandInDb != want.bandInDb || f.bandOutDb != want.bandOutDb
                || f.bandChangeDb != want.bandChangeDb || f.reductionDb != want.reductionDb
                || f.detectorDb != want.detectorDb || f.active != want.active)
                ++mismatches;
        }
    }

    producer.join();
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (fifo->getNumReady(), 0);
}

// Of 5000 pushes 4095 are accepted and 905 refused. The refused ones are the newest, so frames 0
// to 4094 come out.
TEST (MeterFrameFifo, HoldsAtMostCapacityMinusOneFramesInOrder)
{
    auto fifo = std::make_unique<MeterFrameFifo>();
    int accepted = 0;

    for (int j = 0; j < 5000; ++j)
        accepted += fifo->push (frameNumber (j)) ? 1 : 0;

    EXPECT_EQ (accepted, MeterFrameFifo::capacity - 1);
    EXPECT_EQ (fifo->getNumReady(), 4095);

    std::vector<MeterFrame> out (5000);
    ASSERT_EQ (fifo->read (out.data(), 5000), 4095);

    for (int j = 0; j < 4095; ++j)
        ASSERT_EQ (out[(size_t) j].inputDb, (float) j);

    // Once drained it takes frames again, across the end of the ring.
    for (int j = 0; j < 10; ++j)
        EXPECT_TRUE (fifo->push (frameNumber (7000 + j)));

    ASSERT_EQ (fifo->read (out.data(), 3), 3);
    // Asks for more than is there: after the first 3 of 10 frames, the read returns the 7 that
    // remain instead of waiting or padding.
    ASSERT_EQ (fifo->read (out.data() + 3, 100), 7);

    for (int j = 0; j < 10; ++j)
        EXPECT_EQ (out[(size_t) j].inputDb, (float) (7000 + j));
}

// Pins the default field values as well: levels start at the -120 dB floor, changes and reductions
// at 0.
TEST (MeterFrameFifo, NewRingHoldsBlankFramesAndNothingReady)
{
    auto fifo = std::make_unique<MeterFrameFifo>();
    MeterFrame out[2];
    EXPECT_EQ (fifo->getNumReady(), 0);
    EXPECT_EQ (fifo->read (out, 2), 0);

    const MeterFrame blank;
    EXPECT_EQ (blank.inputDb, -120.0f);
    EXPECT_EQ (blank.bandInDb, -120.0f);
    EXPECT_EQ (blank.bandOutDb, -120.0f);
    EXPECT_EQ (blank.bandChangeDb, 0.0f);
    EXPECT_EQ (blank.reductionDb, 0.0f);
    EXPECT_EQ (blank.detectorDb, -120.0f);
    EXPECT_FALSE (blank.active);
}

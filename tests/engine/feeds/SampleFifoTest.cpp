/*
 * Checks the single-thread rules of the sample ring: how much it holds, what it drops when full,
 * that order survives the wrap, and that push and read stay off the heap. The tests push rising
 * numbers, so a value read back tells which input sample it was and a loss or swap is visible at
 * once. The usable size is capacity - 1, which is 16383 samples.
 */
#include "engine/feeds/SampleFifo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using keldaro::SampleFifo;

namespace
{
std::vector<float> countingFrom (int first, int n)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (first + i);

    return v;
}
} // namespace

TEST (SampleFifo, NewFifoIsEmptyWithFullFreeSpace)
{
    auto fifo = std::make_unique<SampleFifo>();
    float out[4] {};
    EXPECT_EQ (fifo->getNumReady(), 0);
    EXPECT_EQ (fifo->getFreeSpace(), SampleFifo::capacity - 1);
    EXPECT_EQ (fifo->read (out, 4), 0);
}

TEST (SampleFifo, OverflowKeepsTheOldestAndDropsTheRest)
{
    auto fifo = std::make_unique<SampleFifo>();
    const auto input = countingFrom (0, 20000);
    // The first 16383 samples fit and the last 3617 are dropped, so a push larger than the free
    // space is cut at its tail, not refused whole.
    fifo->push (input.data(), 20000);

    EXPECT_EQ (fifo->getNumReady(), 16383);
    EXPECT_EQ (fifo->getFreeSpace(), 0);

    // A full FIFO takes nothing more.
    const auto more = countingFrom (50000, 100);
    fifo->push (more.data(), 100);
    EXPECT_EQ (fifo->getNumReady(), 16383);

    // Prefilled with -1, which is not in the input, so the check of out[16383] shows that read
    // writes nothing past the count it returns.
    std::vector<float> out (20000, -1.0f);
    ASSERT_EQ (fifo->read (out.data(), 20000), 16383);

    for (int i = 0; i < 16383; ++i)
        ASSERT_EQ (out[(size_t) i], (float) i) << i;

    EXPECT_EQ (out[16383], -1.0f);
    EXPECT_EQ (fifo->getNumReady(), 0);

    // Once drained it takes samples again.
    fifo->push (more.data(), 100);
    EXPECT_EQ (fifo->getNumReady(), 100);
}

// After the read the ring holds 1000 to 16382. The push adds 16383 to 17382, so the last value
// read back is 17382 at index 16382.
TEST (SampleFifo, PartialReadThenPushFillsExactlyTheFreedSpace)
{
    auto fifo = std::make_unique<SampleFifo>();
    const auto input = countingFrom (0, 16383);
    fifo->push (input.data(), 16383);

    std::vector<float> out (1000);
    ASSERT_EQ (fifo->read (out.data(), 1000), 1000);

    const auto next = countingFrom (16383, 1500);
    fifo->push (next.data(), 1500);   // 1000 fit, 500 are dropped
    EXPECT_EQ (fifo->getNumReady(), 16383);

    std::vector<float> all (16383);
    ASSERT_EQ (fifo->read (all.data(), 16383), 16383);

    for (int i = 0; i < 16383; ++i)
        ASSERT_EQ (all[(size_t) i], (float) (1000 + i)) << i;
}

struct WrapCase
{
    int pushSize;
    int readSize;
};

class SampleFifoWrap : public ::testing::TestWithParam<WrapCase> {};

// Odd push and read sizes walk the indices across the end of the ring at every offset; the
// samples must come out complete and in order.
TEST_P (SampleFifoWrap, KeepsOrderAcrossTheEnd)
{
    const auto [pushSize, readSize] = GetParam();
    auto fifo = std::make_unique<SampleFifo>();
    std::vector<float> chunk ((size_t) pushSize), out ((size_t) readSize);
    int nextIn = 0, nextOut = 0;
    // 49929 samples, more than three times round the ring, and still exact as float.
    const int total = 3 * SampleFifo::capacity + 777;

    for (;;)
    {
        // Pushes only a chunk that fits whole, so nothing is dropped; with chunks of 16383 that
        // means waiting until the ring is empty.
        if (nextIn < total && fifo->getFreeSpace() >= pushSize)
        {
            for (int i = 0; i < pushSize; ++i)
                chunk[(size_t) i] = (float) (nextIn + i);

            fifo->push (chunk.data(), pushSize);
            nextIn += pushSize;
        }

        const auto got = fifo->read (out.data(), readSize);

        for (int i = 0; i < got; ++i)
            ASSERT_EQ (out[(size_t) i], (float) nextOut++);

        // Both conditions are needed: an empty read alone does not mean that the input is
        // finished.
        if (nextIn >= total && got == 0)
            break;
    }

    // Compared with nextIn, not total, because whole chunks overshoot: pushes of 7 end at 49931.
    EXPECT_EQ (nextOut, nextIn);
    EXPECT_EQ (fifo->getNumReady(), 0);
}

// The pairs cover reads smaller and larger than the pushes, a push that fills the ring and a read
// that asks for all it can hold.
INSTANTIATE_TEST_SUITE_P (OddSizes, SampleFifoWrap,
                          ::testing::Values (WrapCase { 7, 5 }, WrapCase { 1021, 1024 }, WrapCase { 513, 97 },
                                             WrapCase { 16383, 4099 }, WrapCase { 3, 16383 }));

TEST (SampleFifo, NonPositiveCountsChangeNothing)
{
    auto fifo = std::make_unique<SampleFifo>();
    const float x[2] { 1.0f, 2.0f };
    fifo->push (x, 0);
    fifo->push (x, -5);
    EXPECT_EQ (fifo->getNumReady(), 0);

    fifo->push (x, 2);
    float out[2] {};
    EXPECT_EQ (fifo->read (out, 0), 0);
    EXPECT_EQ (fifo->read (out, -1), 0);
    EXPECT_EQ (fifo->getNumReady(), 2);
}

// The loop pushes 51200 samples but reads at most 16896, so the ring fills on the way and the
// dropping push is measured too. The buffers are made before the counter so that they are not
// counted.
TEST (SampleFifo, PushAndReadDoNotAllocate)
{
    auto fifo = std::make_unique<SampleFifo>();
    const auto input = countingFrom (0, 512);
    std::vector<float> out (512);

    keldaro::test::AllocationCounter counter;

    for (int k = 0; k < 100; ++k)
    {
        fifo->push (input.data(), 512);

        if (k % 3 == 2)
            fifo->read (out.data(), 512);
    }

    EXPECT_EQ (counter.count(), 0);
}

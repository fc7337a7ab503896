/*
 * Compares LookaheadDelay bit for bit with a ring that moves one sample at a time. The first two
 * tests feed the same blocks to both and then compare outputs; the first also compares the write
 * index after each block and the ring contents at the end. The last test has no reference: it
 * checks copyFrom against sampleAt on a ring that has already wrapped.
 */
#include "engine/dsp/LookaheadDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace keldaro
{
namespace
{
// The one-sample-at-a-time delay: write, then read `delay` back, step.
struct ReferenceDelay
{
    // The mask replaces a modulo, so size has to be a power of two. The zeros are what a delay
    // reads before it has been filled.
    explicit ReferenceDelay (int size) : ring ((size_t) size, 0.0f), mask (size - 1) {}

    void process (const float* input, float* delayed, int n, int delay)
    {
        for (int i = 0; i < n; ++i)
        {
            ring[(size_t) w] = input[i];
            // Reading after the write makes delay 0 return the current input. The mask also wraps
            // negative positions: with size 256, w = 3 and delay = 10, -7 & 255 gives slot 249.
            delayed[i] = ring[(size_t) ((w - delay) & mask)];
            w = (w + 1) & mask;
        }
    }

    std::vector<float> ring;
    int mask;
    int w = 0;
};

// The values are multiples of 0.25, exact in float, and neighbours always differ, so a delay that
// is off by one sample shows up.
std::vector<float> countingSignal (size_t length)
{
    std::vector<float> x (length);

    for (size_t i = 0; i < length; ++i)
        x[i] = (float) (i + 1) * 0.25f - (float) (i % 7);

    return x;
}

// Stricter than ==, which would accept 0.0 for -0.0.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

// Delays right up to the ring size minus one, with 32-sample blocks (delay + block longer than
// the ring) and with uneven block lengths, must give exactly the one-sample-at-a-time output.
TEST (LookaheadDelayEdge, MatchesSampleBySampleNearTheRingSize)
{
    LookaheadDelay line;
    line.prepare (240);
    const auto size = line.getSize();
    ASSERT_EQ (size, 256);

    const std::vector<std::vector<int>> blockPatterns { { 32 }, { 1 }, { 31, 33, 7, 32, 1, 17 }, { 256 }, { 255, 3 } };
    const auto x = countingSignal (3000);

    // With 32-sample blocks, delay 224 just fits the ring (224 + 32 = 256) and 225 is the first
    // that does not, so both sides of that limit are tried.
    for (auto delay : { 0, 1, 31, 32, 33, 224, 225, 240, 247, size - 2, size - 1 })
    {
        for (const auto& pattern : blockPatterns)
        {
            line.clear();
            ReferenceDelay reference (size);
            std::vector<float> out (x.size()), expected (x.size());
            size_t start = 0;

            for (size_t b = 0; start < x.size(); ++b)
            {
                const auto n = (int) std::min<size_t> ((size_t) pattern[b % pattern.size()], x.size() - start);
                line.process (x.data() + start, out.data() + start, n, delay);
                reference.process (x.data() + start, expected.data() + start, n, delay);
                start += (size_t) n;
                // The reference starts at w = 0, so this also requires clear() to rewind the write
                // index.
                ASSERT_EQ (line.getWriteIndex(), reference.w);
            }

            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_TRUE (sameBits (out[i], expected[i])) << "delay " << delay << " block " << pattern[0] << " sample " << i;

            for (int p = 0; p < size; ++p)
                ASSERT_TRUE (sameBits (line.sampleAt (p), reference.ring[(size_t) p])) << delay << " " << p;
        }
    }
}

// Delays outside 0 ... size - 1, blocks longer than the ring and processing in place keep the
// sample-by-sample behaviour.
TEST (LookaheadDelayEdge, OutOfRangeAndInPlaceCallsKeepTheStepwiseResult)
{
    LookaheadDelay line;
    line.prepare (0);
    const auto size = line.getSize();
    const auto x = countingSignal (100);

    struct Case { int delay; int block; bool inPlace; };

    // A delay of size masks to 0 and size + 3 masks to 3, which is what the reference does with
    // them too.
    for (auto c : { Case { size, 4, false }, Case { size + 3, 5, false }, Case { 3, size + 5, false },
                    Case { 0, 4, true }, Case { 3, 5, true }, Case { size - 1, 3, true } })
    {
        line.clear();
        ReferenceDelay reference (size);
        std::vector<float> out (x), expected (x);
        std::vector<float> scratch (x.size());

        for (size_t start = 0; start < x.size(); start += (size_t) c.block)
        {
            const auto n = (int) std::min<size_t> ((size_t) c.block, x.size() - start);

            if (c.inPlace)
                line.process (out.data() + start, out.data() + start, n, c.delay);
            else
                line.process (x.data() + start, out.data() + start, n, c.delay);

            // The reference reads x even for the in-place cases, because out has already been
            // overwritten by the delayed samples.
            reference.process (x.data() + start, c.inPlace ? scratch.data() : expected.data() + start, n, c.delay);

            if (c.inPlace)
                std::copy_n (scratch.data(), n, expected.data() + start);
        }

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_TRUE (sameBits (out[i], expected[i])) << c.delay << " " << c.block << " " << i;
    }
}

// A wrapped copy gives what sampleAt gives, from any start (negative ones too) and across a
// whole lap of the ring.
TEST (LookaheadDelayEdge, CopyFromMatchesSampleAtAcrossTheWrap)
{
    LookaheadDelay line;
    line.prepare (20);
    const auto size = line.getSize();
    const auto x = countingSignal ((size_t) size + 5);
    std::vector<float> sink (x.size());
    // Five samples go in first, then a full ring's worth, so the oldest five are overwritten and
    // the ring holds the newest size samples.
    line.process (x.data(), sink.data(), (int) x.size() - size, 0);
    line.process (x.data() + x.size() - (size_t) size, sink.data(), size, 0);

    for (auto position : { 0, 5, size - 1, size - 3, -1, -40, 3 * size + 2 })
    {
        for (auto n : { 0, 1, 3, size - 1, size, 2 * size + 3 })
        {
            // The extra element is a guard: it must still be -99 after the copy, also for n = 0,
            // where nothing may be written.
            std::vector<float> copied ((size_t) n + 1, -99.0f);
            line.copyFrom (position, copied.data(), n);

            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (copied[(size_t) i], line.sampleAt (position + i))) << position << " " << n << " " << i;

            ASSERT_EQ (copied[(size_t) n], -99.0f);
        }
    }
}
} // namespace keldaro

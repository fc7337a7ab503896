/*
 * Checks SlidingMaximum against a direct search over the newest values. A long random run mixes
 * window changes, clears and pushes and compares both after each push; two short tests pin how
 * long a peak is held and how window sizes are clamped. The window sizes lie on both sides of 64,
 * above which the class reports that it uses its deque.
 */
#include "engine/dsp/SlidingMaximum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace keldaro
{
namespace
{
// The plain definition: the largest of the last `count` values, where the count grows by one
// per push up to the window.
struct BruteForceMaximum
{
    std::vector<float> pushed;
    int count = 0, window = 1, capacity = 0;

    // The capacity has to be set first, as it bounds the window: with 130 the largest window is
    // 129, and zero or less becomes 1.
    void setWindow (int w) { window = w <= 0 ? 1 : std::min (w, capacity - 1); }
    void clear() { count = 0; }

    float push (float x)
    {
        pushed.push_back (x);
        // Narrowing drops old values at the next push, and widening does not bring them back: a
        // count of 50 under window 10 becomes 10, and after widening to 50 the next push makes it
        // 11.
        count = std::min (count + 1, window);
        return *std::max_element (pushed.end() - count, pushed.end());
    }
};

TEST (SlidingMaximum, MatchesBruteForceAcrossWindowChanges)
{
    for (uint32_t seed = 1; seed <= 12; ++seed)
    {
        std::mt19937 random (seed);
        const auto capacity = seed % 2 == 0 ? 332 : 130;

        SlidingMaximum window;
        window.prepare (capacity);
        BruteForceMaximum reference;
        reference.capacity = capacity;

        std::uniform_int_distribution<int> action (0, 99);
        // Straddles 64, so the run switches often between scanning and the deque while values are
        // held.
        std::uniform_int_distribution<int> nearScanLimit (58, 72);
        std::uniform_int_distribution<int> anyWindow (-2, capacity + 5);
        std::uniform_real_distribution<float> value (0.0f, 12.0f);
        std::uniform_int_distribution<int> quantised (0, 4);

        for (int step = 0; step < 30000; ++step)
        {
            const auto a = action (random);

            if (a < 3)
            {
                const auto w = a == 0 ? nearScanLimit (random) : anyWindow (random);
                window.setWindow (w);
                reference.setWindow (w);
                ASSERT_EQ (window.getWindow(), reference.window);
                ASSERT_EQ (window.isUsingDeque(), window.getWindow() > 64);
            }
            else if (a == 3 && step % 7 == 0)
            {
                window.clear();
                reference.clear();
            }

            // Ties (repeated values) and zero runs, as static reductions give them.
            const auto x = seed % 3 == 0 ? (float) quantised (random) : (a < 20 ? 0.0f : value (random));
            const auto expected = reference.push (x);
            ASSERT_EQ (window.push (x), expected) << "seed " << seed << " step " << step << " window " << window.getWindow();
            ASSERT_EQ (window.getCurrent(), expected);
        }
    }
}

TEST (SlidingMaximum, HoldsAValueForTheWholeWindow)
{
    SlidingMaximum window;
    window.prepare (332);

    for (auto w : { 10, 64, 65, 310 })
    {
        window.setWindow (w);
        window.clear();
        EXPECT_EQ (window.push (5.0f), 5.0f);

        // The peak counts as the first of w values, so it survives w - 1 zeros. For w = 10, nine
        // zeros still give 5 and the tenth gives 0.
        for (int i = 1; i < w; ++i)
            ASSERT_EQ (window.push (0.0f), 5.0f) << w << " " << i;

        EXPECT_EQ (window.push (0.0f), 0.0f) << w;
    }
}

TEST (SlidingMaximum, WindowLimits)
{
    SlidingMaximum window;
    window.prepare (100);
    window.setWindow (0);
    EXPECT_EQ (window.getWindow(), 1);
    EXPECT_FALSE (window.isUsingDeque());
    window.setWindow (1000);
    EXPECT_EQ (window.getWindow(), 99);
    EXPECT_TRUE (window.isUsingDeque());

    window.push (3.0f);
    EXPECT_EQ (window.push (1.0f), 3.0f);
    window.setWindow (-5);
    // The window is 1 again, so the 3 pushed earlier must be gone although the deque held it
    // before the change.
    EXPECT_EQ (window.push (2.0f), 2.0f);
}
} // namespace
} // namespace keldaro

#include "engine/dsp/SlidingMaximum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace keldaro
{
// The scanning window reads the ring in at most two runs; across wrap-around and window
// changes its maximum must be that of the newest values held.
TEST (SlidingMaximumScan, MatchesTheMaximumOfTheNewestValues)
{
    std::mt19937 generator (8);
    std::uniform_real_distribution<float> value (0.0f, 12.0f);
    std::uniform_int_distribution<int> window (1, 64);

    for (const auto capacity : { 11, 50, 67 })
    {
        SlidingMaximum maximum;
        maximum.prepare (capacity);
        maximum.setWindow (window (generator));
        std::vector<float> pushed;

        for (int i = 0; i < 5000; ++i)
        {
            if (i % 97 == 0)
                maximum.setWindow (std::min (window (generator), SlidingMaximum::maximumScanLength));

            // Runs of zeros as between sibilants.
            const auto x = (i / 50) % 3 == 0 ? 0.0f : value (generator);
            pushed.push_back (x);
            const auto result = maximum.push (x);

            ASSERT_FALSE (maximum.isUsingDeque());
            const auto held = (size_t) maximum.getCount();
            ASSERT_GE (held, 1u);
            const auto expected = *std::max_element (pushed.end() - (long) held, pushed.end());
            ASSERT_EQ (result, expected) << capacity << " " << i;
        }
    }
}
} // namespace keldaro

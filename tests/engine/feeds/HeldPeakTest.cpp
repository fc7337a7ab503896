// The peak hand-over between the audio thread and the displays. This file uses only the
// header and GoogleTest, so that it also builds into the ThreadSanitizer program of tests.cmake.
#include "engine/feeds/HeldPeak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using keldaro::HeldPeak;

TEST (HeldPeak, ATakeHandsOverTheLargestValueSinceTheTakersPreviousTake)
{
    HeldPeak peak;
    EXPECT_EQ (peak.take (HeldPeak::levelMeter), 0.0f);

    for (const auto v : { 0.2f, 0.7f, 0.1f, 0.0f })
        peak.raise (v);

    EXPECT_EQ (peak.peek (HeldPeak::levelMeter), 0.7f);
    EXPECT_EQ (peak.take (HeldPeak::levelMeter), 0.7f);
    EXPECT_EQ (peak.take (HeldPeak::levelMeter), 0.0f) << "a value is handed over once";

    // What comes after a take starts afresh, however small.
    peak.raise (0.05f);
    EXPECT_EQ (peak.take (HeldPeak::levelMeter), 0.05f);

    // Not a number never sticks; infinity is a value like any other, for the reader to judge.
    peak.raise (std::nanf (""));
    EXPECT_EQ (peak.take (HeldPeak::levelMeter), 0.0f);
}

TEST (HeldPeak, EachTakerHasItsOwnSlot)
{
    HeldPeak peak;
    peak.raise (0.4f);
    EXPECT_EQ (peak.take (HeldPeak::levelMeter), 0.4f);

    peak.raise (0.3f);
    EXPECT_EQ (peak.take (HeldPeak::inputLamp), 0.4f) << "the meter's take leaves the lamp's value";
    EXPECT_EQ (peak.take (HeldPeak::levelMeter), 0.3f);
    EXPECT_EQ (peak.take (HeldPeak::inputLamp), 0.0f);
}

// The audio thread raises a rising sequence 1, 2, 3, ... while a display takes as fast as it can.
// Every take that finds something gets the newest value raised before it: so the values taken
// rise strictly (a value that came back after it was taken would repeat), and the last one,
// with a final take once the producer is done, is the last value raised (nothing is lost).
TEST (HeldPeak, TwoThreadsHandOverEveryPeakExactlyOnce)
{
    constexpr int count = 1'000'000;   // exact in float below 2^24
    HeldPeak peak;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 1; i <= count; ++i)
            peak.raise ((float) i);

        done.store (true);
    });

    std::vector<float> meterTakes, lampTakes;
    meterTakes.reserve (count);
    lampTakes.reserve (count);

    const auto takeInto = [&peak] (HeldPeak::Taker taker, std::vector<float>& takes)
    {
        if (const auto v = peak.take (taker); v > 0.0f)
            takes.push_back (v);
    };

    while (! done.load())
    {
        takeInto (HeldPeak::levelMeter, meterTakes);
        takeInto (HeldPeak::inputLamp, lampTakes);
    }

    audio.join();
    takeInto (HeldPeak::levelMeter, meterTakes);
    takeInto (HeldPeak::inputLamp, lampTakes);

    for (const auto* takes : { &meterTakes, &lampTakes })
    {
        ASSERT_FALSE (takes->empty());
        EXPECT_EQ (takes->back(), (float) count);

        int notRising = 0;

        for (size_t i = 1; i < takes->size(); ++i)
            if (! ((*takes)[i] > (*takes)[i - 1]))
                ++notRising;

        EXPECT_EQ (notRising, 0) << "of " << takes->size() << " takes";
    }
}

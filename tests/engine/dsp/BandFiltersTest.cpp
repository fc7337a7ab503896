/*
 * Checks the filters that cut the sibilance band out of a signal: the split that takes a low-pass
 * away from its input, and the band filter for listening. Gains are measured by running a sine
 * through a fresh filter and comparing output and input levels once the start-up has passed. Other
 * tests compare samples directly, to show that low part and band add up to the input and that
 * channels share no state.
 */
#include "engine/dsp/ListenBandFilter.h"
#include "engine/dsp/MinimumPhaseSplit.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace keldaro
{
namespace
{
// Level from sample from to the end. The start index must lie below the size, or the division has
// no samples to average.
double rms (const std::vector<float>& s, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < s.size(); ++i)
        sum += (double) s[i] * s[i];

    return std::sqrt (sum / (double) (s.size() - from));
}

// Both levels skip the same opening samples, which hold the filter's settling. The callers skip
// 4800 of 9600, leaving 0.1 s at 48 kHz, or 20 full periods of a 200 Hz sine.
double gainDb (const std::vector<float>& out, const std::vector<float>& in, size_t from)
{
    return 20.0 * std::log10 (rms (out, from) / rms (in, from));
}
} // namespace

TEST (MinimumPhaseSplit, CrossoverSitsANinthBelowTheBand)
{
    // The crossover is 8/9 of the band's lower edge: 3000 gives 2666.67. The last two cases meet
    // limits: 1000 would give 888.9 but yields 1500, and 12000 at a rate of 20 kHz yields 8000,
    // which is 0.4 of the rate.
    EXPECT_NEAR (MinimumPhaseSplit::crossoverFrequency (3000.0, 48000.0), 2666.6666666666665, 1.0e-9);
    EXPECT_NEAR (MinimumPhaseSplit::crossoverFrequency (12000.0, 48000.0), 10666.666666666666, 1.0e-9);
    EXPECT_EQ (MinimumPhaseSplit::crossoverFrequency (1000.0, 48000.0), 1500.0);
    EXPECT_EQ (MinimumPhaseSplit::crossoverFrequency (12000.0, 20000.0), 8000.0);
}

TEST (MinimumPhaseSplit, LowPartPlusBandGivesTheSignalBack)
{
    MinimumPhaseSplit split;
    split.design (2666.67, 48000.0);

    std::mt19937 generator (2);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    // A separate low-pass of the same design supplies the low part, as the split returns only the
    // band. The tolerance leaves room for the band's rounding to float.
    TptFilter reference (TptFilter::Type::lowPass);
    reference.design (2666.67, 48000.0);

    for (int i = 0; i < 2000; ++i)
    {
        const auto d = distribution (generator);
        const auto band = split.processSample (0, d);
        const auto low = reference.processSample ((double) d);
        ASSERT_NEAR ((double) band + low, (double) d, 1.0e-7);
    }
}

TEST (MinimumPhaseSplit, ComplementaryBandOvershootsNearTheCrossover)
{
    // The reason Fast caps its range: the band rises about 1.8 dB at the crossover and 2 dB a
    // little above it, and is flat high up; far below the crossover it falls only 6 dB an octave.
    struct Case { double frequency; double db; double tolerance; };
    const Case cases[] = { { 2666.67, 1.76, 0.05 }, { 3500.0, 2.0, 0.15 }, { 15000.0, 0.0, 0.3 }, { 200.0, -19.6, 0.3 } };

    for (const auto& c : cases)
    {
        MinimumPhaseSplit split;
        split.design (2666.67, 48000.0);
        const auto in = test::sine (c.frequency, 0.5, 48000.0, 9600);
        std::vector<float> band (in.size());
        split.process (1, in.data(), band.data(), (int) in.size());
        EXPECT_NEAR (gainDb (band, in, 4800), c.db, c.tolerance) << c.frequency << " Hz";
    }
}

TEST (MinimumPhaseSplit, ChannelsRunIndependentlyAndClearRestarts)
{
    MinimumPhaseSplit split;
    split.design (4000.0, 96000.0);
    const auto in = test::sine (6000.0, 0.5, 96000.0, 64);
    std::vector<float> a (64), b (64), c (64);

    // Channel 1 runs after channel 0 on the same input, so equal bands show that the first run
    // left nothing behind in the second channel.
    split.process (0, in.data(), a.data(), 64);
    split.process (1, in.data(), b.data(), 64);
    EXPECT_EQ (a, b);

    // Both channels at once give the same bands.
    MinimumPhaseSplit both;
    both.design (4000.0, 96000.0);
    std::vector<float> p (64), q (64);
    both.processStereo (in.data(), in.data(), p.data(), q.data(), 64);
    EXPECT_EQ (p, a);
    EXPECT_EQ (q, a);

    // Clearing empties the filter state but keeps the design: the band repeats from the first
    // sample and the cutoff still reads 4000.
    split.clear();
    split.process (0, in.data(), c.data(), 64);
    EXPECT_EQ (a, c);
    EXPECT_EQ (split.getLowPass (1).getCutoff(), 4000.0);
}

TEST (ListenBandFilter, PassesTheBandAndStopsTheVoice)
{
    // The lower bound of -200 dB also catches an output of pure zeros, whose level would be minus
    // infinity.
    struct Case { double frequency; double minDb; double maxDb; };
    const Case cases[] = { { 6000.0, -1.0, 0.5 }, { 500.0, -200.0, -50.0 }, { 20000.0, -200.0, -10.0 } };

    for (const auto& c : cases)
    {
        ListenBandFilter listen;
        listen.design (3000.0, 11000.0, 48000.0);
        const auto in = test::sine (c.frequency, 0.5, 48000.0, 9600);
        std::vector<float> band (in.size());
        listen.process (0, in.data(), band.data(), (int) in.size());
        const auto db = gainDb (band, in, 4800);
        EXPECT_GT (db, c.minDb) << c.frequency;
        EXPECT_LT (db, c.maxDb) << c.frequency;
    }
}
} // namespace keldaro

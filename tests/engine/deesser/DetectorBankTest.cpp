/*
 * Tests the detector bank, which turns a signal into band and full-range peak levels and can also
 * write out the band signal. Steady sines check the band edges and relative levels, and clearing
 * must leave no trace of earlier sound. Seeded noise then compares the bank exactly with a
 * per-sample version written out in the test, and with the separate split and listening filters.
 * State carries over between blocks, so both sides of a comparison must get the same blocks in the
 * same order.
 */
#include "engine/deesser/DetectorBank.h"
#include "engine/dsp/GainMath.h"
#include "engine/dsp/ListenBandFilter.h"
#include "engine/dsp/MinimumPhaseSplit.h"
#include "engine/dsp/SibilanceBand.h"
#include "engine/dsp/TptFilter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace keldaro
{
namespace
{
// Levels in decibels of power; their difference says how much of the signal lies in the band.
struct BandLevels
{
    double band, full;
};

// Plays a quarter second in blocks of 32 and keeps the last reading. At 48 kHz that is 12000
// samples, or 375 blocks, long enough for the 5 ms release to settle. The bank is not cleared
// first, so callers pass a fresh one.
BandLevels steadyLevels (DetectorBank& bank, double frequency, double amplitude, double rate)
{
    const auto x = test::sine (frequency, amplitude, rate, (int) (0.25 * rate));
    const int grid[4] = { 7, 15, 23, 31 };
    double bandPeaks[4], fullPeaks[4];

    // Only whole blocks are run; at other rates a remainder shorter than 32 samples is left out.
    for (size_t start = 0; start + 32 <= x.size(); start += 32)
        bank.run (x.data() + start, 32, grid, 4, bandPeaks, fullPeaks, nullptr);

    // The last grid point is sample 31, so this is the level at the very end of the final block.
    // The peaks are squared values and therefore need the power conversion.
    return { powerToDecibels (bandPeaks[3]), powerToDecibels (fullPeaks[3]) };
}

TEST (DetectorBank, PrepareDesignsTheDefaultBand)
{
    DetectorBank bank;
    bank.prepare (48000.0);
    // No band has been set yet, so these edges come from prepare itself.
    EXPECT_EQ (bank.getBandHighPass().getCutoff(), 3000.0);
    EXPECT_EQ (bank.getBandLowPass().getCutoff(), 11000.0);

    // The band passes a 6 kHz sine nearly as the full band does.
    const auto levels = steadyLevels (bank, 6000.0, 0.5, 48000.0);
    EXPECT_NEAR (levels.band - levels.full, -0.6, 0.3);
}

TEST (DetectorBank, RelativeLevelsOfSteadySines)
{
    struct Case
    {
        double frequency, relativeDb;
    };

    // The 3000 Hz case sits on the default lower edge, where each of the two high-pass sections
    // takes off 3 dB, hence -6 dB. Lower tones fall away quickly, while 6 kHz passes almost whole.
    for (auto c : { Case { 500.0, -62.7 }, Case { 1000.0, -38.7 }, Case { 2000.0, -15.9 }, Case { 3000.0, -6.0 },
                    Case { 6000.0, -0.6 }, Case { 10000.0, -2.0 } })
    {
        DetectorBank bank;
        bank.prepare (48000.0);
        const auto levels = steadyLevels (bank, c.frequency, 0.5, 48000.0);
        EXPECT_NEAR (levels.band - levels.full, c.relativeDb, 0.3) << c.frequency;

        // Between the mean power of the sine (0.125, -9 dB) and its peak (0.25, -6 dB): the
        // 40 us smoothing leaves most of the ripple of the squared signal.
        EXPECT_GT (levels.full, -9.03) << c.frequency;
        EXPECT_LT (levels.full, -5.99) << c.frequency;
    }
}

TEST (DetectorBank, BandNeverCloses)
{
    DetectorBank bank;
    bank.prepare (48000.0);
    // The top asked for lies below the lower edge. The bank moves it to 12000 * 1.25 = 15000 Hz,
    // so some band always remains.
    bank.setBand (12000.0, 6000.0);
    EXPECT_EQ (bank.getBandHighPass().getCutoff(), 12000.0);
    EXPECT_EQ (bank.getBandLowPass().getCutoff(), 15000.0);

    // Both edges clamp at 0.45 times the rate.
    DetectorBank low;
    low.prepare (44100.0);
    low.setBand (12000.0, 20000.0);
    // 0.45 * 44100 = 19845 Hz, just below the 20000 Hz asked for.
    EXPECT_DOUBLE_EQ (low.getBandLowPass().getCutoff(), 19845.0);
}

TEST (DetectorBank, BandSignalAndClear)
{
    DetectorBank bank;
    bank.prepare (48000.0);
    const auto x = test::sine (8000.0, 0.5, 48000.0, 32);
    std::vector<float> band (32, 0.0f);
    // One grid point at the last sample is enough, and the peak outputs can then be single
    // variables.
    const int grid[1] = { 31 };
    double bandPeak = 0, fullPeak = 0;
    bank.run (x.data(), 32, grid, 1, &bandPeak, &fullPeak, band.data());
    EXPECT_GT (bandPeak, 0.0);
    EXPECT_GT (std::abs (band[31]), 0.01f);

    // Without the clear, the release would still hold part of the sine's peak after only 32
    // samples of silence. Exact zeros show that the filters and envelopes were all reset.
    bank.clear();
    const std::vector<float> silence (32, 0.0f);
    bank.run (silence.data(), 32, grid, 1, &bandPeak, &fullPeak, nullptr);
    EXPECT_EQ (bandPeak, 0.0);
    EXPECT_EQ (fullPeak, 0.0);
}
} // namespace

TEST (DetectorBankPass, MatchesTheScalarDetectorAndSplitBitForBit)
{
    // The detector's pass runs its sections and envelopes as pairs and the split of both
    // channels inside it; every value must equal the plain per-sample algorithm.
    const double rate = 48000.0;
    DetectorBank bank;
    bank.prepare (rate);
    bank.setBand (4000.0, 12000.0);

    TptFilter hp1 (TptFilter::Type::highPass), hp2 (TptFilter::Type::highPass), lp (TptFilter::Type::lowPass),
        full (TptFilter::Type::highPass);
    hp1.design (4000.0, rate);
    hp2.design (4000.0, rate);
    lp.design (12000.0, rate);
    full.design (80.0, rate);
    // Smoothing of 40 us and a release of 5 ms, written as the share of the remaining distance
    // covered in each sample.
    const auto env = 1.0 - std::exp (-1.0 / (4.0e-5 * rate));
    const auto rel = 1.0 - std::exp (-1.0 / (0.005 * rate));
    double p1[2] {}, p2[2] {}, pk[2] {};

    // The reference split never touches the bank, so a mistake in the bank's inner split cannot
    // show up on both sides.
    MinimumPhaseSplit inBank, alone;
    inBank.design (3000.0, rate);
    alone.design (3000.0, rate);

    std::mt19937 generator (12);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    const int grid[] = { 3, 11, 19, 27 };

    for (int block = 0; block < 50; ++block)
    {
        double x[32];
        float d0[32], d1[32], b0[32], b1[32], e0[32], e1[32], band[32];
        double bandPeaks[4], fullPeaks[4];

        for (int i = 0; i < 32; ++i)
        {
            // Bursts of loud noise and silence, so that the peaks rise and fall.
            x[i] = (block % 5 < 2 ? 0.8 : 0.001) * distribution (generator);
            d0[i] = (float) distribution (generator);
            d1[i] = (float) distribution (generator);
        }

        DetectorBank::ComplementarySplit split;
        split.numChannels = 2;
        split.lowPass[0] = &inBank.getLowPassForRunning (0);
        split.lowPass[1] = &inBank.getLowPassForRunning (1);
        split.input[0] = d0;
        split.input[1] = d1;
        split.band[0] = b0;
        split.band[1] = b1;
        // One call produces the peaks, the band signal and both split bands. The lines after it
        // give the reference split the same two inputs.
        bank.run (x, 32, grid, 4, bandPeaks, fullPeaks, band, split);
        alone.process (0, d0, e0, 32);
        alone.process (1, d1, e1, 32);

        for (int i = 0, g = 0; i < 32; ++i)
        {
            const double sig[2] = { lp.processSample (hp2.processSample (hp1.processSample (x[i]))), full.processSample (x[i]) };

            for (int p = 0; p < 2; ++p)
            {
                p1[p] += env * (sig[p] * sig[p] - p1[p]);
                p2[p] += env * (p1[p] - p2[p]);
                // For example, a peak of 1 over a smoothed level of 0 drops to about 0.996 in one
                // sample, while a higher level is taken over at once.
                pk[p] = std::max (p2[p], pk[p] + rel * (p2[p] - pk[p]));
            }

            // The reference runs in double precision and is narrowed only here, as the bank's
            // float output requires.
            ASSERT_EQ (band[i], (float) sig[0]);
            ASSERT_EQ (b0[i], e0[i]);
            ASSERT_EQ (b1[i], e1[i]);

            if (g < 4 && grid[g] == i)
            {
                ASSERT_EQ (bandPeaks[g], pk[0]) << block << " " << i;
                ASSERT_EQ (fullPeaks[g], pk[1]) << block << " " << i;
                // Moves to the next reading only after a match, so all four grid points are
                // checked in each block.
                ++g;
            }
        }
    }
}

TEST (ListenBandFilter, LetsThroughTheDetectorsBand)
{
    // Same edges, same sections: bit for bit the band signal of a detector bank.
    struct Case { double frequency; double bandTop; double rate; };
    // Covers a normal band, a top below the lower edge, which becomes 15000 Hz, and a wide band at
    // a high rate.
    const Case cases[] = { { 3000.0, 11000.0, 48000.0 }, { 12000.0, 6000.0, 44100.0 }, { 5000.0, 20000.0, 192000.0 } };

    for (const auto& c : cases)
    {
        ListenBandFilter listen;
        listen.design (c.frequency, c.bandTop, c.rate);
        DetectorBank bank;
        bank.prepare (c.rate);
        bank.setBand (c.frequency, c.bandTop);

        std::mt19937 generator (9);
        std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
        std::vector<float> in (32), expected (32), got (32);
        double peaks[4], fullPeaks[4];
        const int grid[] = { 0, 8, 16, 24 };

        for (int block = 0; block < 20; ++block)
        {
            for (auto& s : in)
                s = distribution (generator);

            bank.run (in.data(), 32, grid, 4, peaks, fullPeaks, expected.data());
            // Uses channel 1, so the match does not depend on the first channel's filters.
            listen.process (1, in.data(), got.data(), 32);
            ASSERT_EQ (got, expected) << c.frequency << " " << c.bandTop << " " << c.rate;
        }
    }

    // The edge rules by themselves: a lower edge limited to 0.45 times the rate, an upper edge
    // held a quarter above the lower, and an upper edge limited by the rate.
    EXPECT_EQ (SibilanceBand::lowerEdge (12000.0, 20000.0), 9000.0);
    EXPECT_EQ (SibilanceBand::upperEdge (12000.0, 6000.0, 48000.0), 15000.0);
    EXPECT_EQ (SibilanceBand::upperEdge (3000.0, 20000.0, 44100.0), 0.45 * 44100.0);
}
} // namespace keldaro

/*
 * Checks the de-esser's filters and its reduction reading against plain reference calculations.
 * Where two code paths must agree, both get the same seeded noise and are compared exactly, sample
 * by sample, with their filter state carried from block to block. Where a response matters, a sine
 * is run through and its level is compared after the start-up part has been skipped. The reduction
 * tests drive the measure through a small rig that plays the part of the engine, with one clock
 * and one delay line kept across calls.
 */
#include "engine/deesser/BandReductionMeasure.h"
#include "engine/deesser/DetectorBank.h"
#include "engine/dsp/ListenBandFilter.h"
#include "engine/dsp/MinimumPhaseSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace keldaro
{
namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> sine (double frequency, double rate, int length, double amplitude = 0.5)
{
    std::vector<float> s ((size_t) length);

    for (int i = 0; i < length; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * i / rate));

    return s;
}

// The sum starts at from, which must lie below the size; otherwise the mean divides zero by zero.
double rms (const std::vector<float>& s, size_t from)
{
    double sum = 0.0;

    for (size_t i = from; i < s.size(); ++i)
        sum += (double) s[i] * s[i];

    return std::sqrt (sum / (double) (s.size() - from));
}

// Both levels skip the same samples, so the filter's start-up does not colour the gain. Half the
// amplitude gives 20 log10 (0.5) = -6.02 dB.
double gainDb (const std::vector<float>& out, const std::vector<float>& in, size_t from)
{
    return 20.0 * std::log10 (rms (out, from) / rms (in, from));
}
} // namespace

TEST (TptFilterShortcuts, LowAndHighPassStepsMatchTheGeneralStep)
{
    std::mt19937 generator (4);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);

    for (const auto cutoff : { 80.0, 2666.67, 15000.0 })
    {
        // Each shortcut has its own twin of the same type and design. The filters are recursive,
        // so the pair must see the same samples from the start for exact equality to hold.
        TptFilter generalLow (TptFilter::Type::lowPass), low (TptFilter::Type::lowPass);
        TptFilter generalHigh (TptFilter::Type::highPass), high (TptFilter::Type::highPass);

        for (auto* f : { &generalLow, &low, &generalHigh, &high })
            f->design (cutoff, 48000.0);

        for (int i = 0; i < 5000; ++i)
        {
            const auto x = distribution (generator);
            ASSERT_EQ (low.processLowPass (x), generalLow.processSample (x));
            ASSERT_EQ (high.processHighPass (x), generalHigh.processSample (x));
        }
    }
}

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
    // One-pole coefficients for time constants of 40 us and 5 ms. At 48 kHz these are 1.92 and 240
    // samples, giving about 0.406 and 0.0042 per sample.
    const auto env = 1.0 - std::exp (-1.0 / (4.0e-5 * rate));
    const auto rel = 1.0 - std::exp (-1.0 / (0.005 * rate));
    // Index 0 follows the band signal and index 1 the full signal. The values live outside the
    // block loop because the envelopes run on across blocks.
    double p1[2] {}, p2[2] {}, pk[2] {};

    // Two splits of the same design: the bank advances the filters of one, the other runs by
    // itself as the reference. Neither may be run anywhere else, or their states drift apart.
    MinimumPhaseSplit inBank, alone;
    inBank.design (3000.0, rate);
    alone.design (3000.0, rate);

    std::mt19937 generator (12);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    // Sample positions in each block at which the bank reports its peaks. They must ascend, since
    // the comparison below moves through them with a single index.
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

        // The split hands the bank pointers to the low-pass filters of inBank, so the bank changes
        // their state directly and inBank must outlive the run.
        DetectorBank::ComplementarySplit split;
        split.numChannels = 2;
        split.lowPass[0] = &inBank.getLowPassForRunning (0);
        split.lowPass[1] = &inBank.getLowPassForRunning (1);
        split.input[0] = d0;
        split.input[1] = d1;
        split.band[0] = b0;
        split.band[1] = b1;
        bank.run (x, 32, grid, 4, bandPeaks, fullPeaks, band, split);
        alone.process (0, d0, e0, 32);
        alone.process (1, d1, e1, 32);

        for (int i = 0, g = 0; i < 32; ++i)
        {
            // The band goes through two high-pass sections and then the low-pass. The full signal
            // only loses what lies below 80 Hz.
            const double sig[2] = { lp.processSample (hp2.processSample (hp1.processSample (x[i]))), full.processSample (x[i]) };

            for (int p = 0; p < 2; ++p)
            {
                // The squared signal is smoothed twice. The peak then jumps up to the smoothed
                // value at once but falls towards it with the 5 ms release, which is what the max
                // achieves.
                p1[p] += env * (sig[p] * sig[p] - p1[p]);
                p2[p] += env * (p1[p] - p2[p]);
                pk[p] = std::max (p2[p], pk[p] + rel * (p2[p] - pk[p]));
            }

            ASSERT_EQ (band[i], (float) sig[0]);
            ASSERT_EQ (b0[i], e0[i]);
            ASSERT_EQ (b1[i], e1[i]);

            // The peaks are compared after this sample has updated the envelopes, so a reported
            // peak includes its own grid sample.
            if (g < 4 && grid[g] == i)
            {
                ASSERT_EQ (bandPeaks[g], pk[0]) << block << " " << i;
                ASSERT_EQ (fullPeaks[g], pk[1]) << block << " " << i;
                ++g;
            }
        }
    }
}

// Eight ninths of 3000 Hz is 2666.67 Hz. The other cases reach the limits: 1000 Hz would give 889
// Hz but is held at 1500 Hz, and at a rate of 20 kHz the result stops at 8000 Hz, 0.4 times the
// rate.
TEST (MinimumPhaseSplit, CrossoverSitsANinthBelowTheBand)
{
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
    // A separate low-pass with the split's cutoff supplies the low part, so the sum also proves
    // which filter the split subtracts. The tolerance leaves room for single-precision rounding.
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
    // At the crossover the low part is 3 dB down and a quarter turn late. Taking it from the
    // signal leaves sqrt (1 + 0.5) = 1.225 times the input, which is 1.76 dB.
    const Case cases[] = { { 2666.67, 1.76, 0.05 }, { 3500.0, 2.0, 0.15 }, { 15000.0, 0.0, 0.3 }, { 200.0, -19.6, 0.3 } };

    for (const auto& c : cases)
    {
        MinimumPhaseSplit split;
        split.design (2666.67, 48000.0);
        const auto in = sine (c.frequency, 48000.0, 9600);
        std::vector<float> band (in.size());
        // The tone lasts 200 ms and the gain is read from its second half, after the filter has
        // settled.
        split.process (1, in.data(), band.data(), (int) in.size());
        EXPECT_NEAR (gainDb (band, in, 4800), c.db, c.tolerance) << c.frequency << " Hz";
    }
}

TEST (MinimumPhaseSplit, ChannelsRunIndependentlyAndClearRestarts)
{
    MinimumPhaseSplit split;
    split.design (4000.0, 96000.0);
    const auto in = sine (6000.0, 96000.0, 64);
    std::vector<float> a (64), b (64), c (64);

    split.process (0, in.data(), a.data(), 64);
    split.process (1, in.data(), b.data(), 64);
    // Channel 1 ran after channel 0, so any state shared between them would make the two results
    // differ.
    EXPECT_EQ (a, b);

    // Both channels at once give the same bands.
    MinimumPhaseSplit both;
    both.design (4000.0, 96000.0);
    std::vector<float> p (64), q (64);
    both.processStereo (in.data(), in.data(), p.data(), q.data(), 64);
    EXPECT_EQ (p, a);
    EXPECT_EQ (q, a);

    // Clearing resets the filter state but keeps the design: the first 64 samples come out as
    // before, and the cutoff is still 4000 Hz.
    split.clear();
    split.process (0, in.data(), c.data(), 64);
    EXPECT_EQ (a, c);
    EXPECT_EQ (split.getLowPass (1).getCutoff(), 4000.0);
}

TEST (ListenBandFilter, LetsThroughTheDetectorsBand)
{
    // Same edges, same sections: bit for bit the band signal of a detector bank.
    struct Case { double frequency; double bandTop; double rate; };
    // The second case asks for a top below the lower edge, and the third runs at a high rate, so
    // the edge rules must agree as well as the filtering.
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

            // Without a split argument the bank runs the detector alone. The peaks have to be
            // passed but are not compared here.
            bank.run (in.data(), 32, grid, 4, peaks, fullPeaks, expected.data());
            listen.process (1, in.data(), got.data(), 32);
            ASSERT_EQ (got, expected) << c.frequency << " " << c.bandTop << " " << c.rate;
        }
    }

    // Both edges stop at 0.45 times the rate, so 12000 Hz at 20 kHz becomes 9000 Hz. The upper
    // edge also stays at least a quarter above the lower: 12000 * 1.25 = 15000 Hz.
    EXPECT_EQ (ListenBandFilter::lowerEdge (12000.0, 20000.0), 9000.0);
    EXPECT_EQ (ListenBandFilter::upperEdge (12000.0, 6000.0, 48000.0), 15000.0);
    EXPECT_EQ (ListenBandFilter::upperEdge (3000.0, 20000.0, 44100.0), 0.45 * 44100.0);
}

TEST (ListenBandFilter, PassesTheBandAndStopsTheVoice)
{
    struct Case { double frequency; double minDb; double maxDb; };
    // The floor of -200 dB is not a target. It makes a completely silent output fail, since its
    // gain is minus infinity.
    const Case cases[] = { { 6000.0, -1.0, 0.5 }, { 500.0, -200.0, -50.0 }, { 20000.0, -200.0, -10.0 } };

    for (const auto& c : cases)
    {
        ListenBandFilter listen;
        listen.design (3000.0, 11000.0, 48000.0);
        const auto in = sine (c.frequency, 48000.0, 9600);
        std::vector<float> band (in.size());
        listen.process (0, in.data(), band.data(), (int) in.size());
        const auto db = gainDb (band, in, 4800);
        EXPECT_GT (db, c.minDb) << c.frequency;
        EXPECT_LT (db, c.maxDb) << c.frequency;
    }
}

namespace
{
// Drives a measure the way the engine does: the band signal of the undelayed input is pushed,
// the removed part of the delayed input is measured.
struct MeasureRig
{
    // In samples: 72 at 48 kHz is 1.5 ms.
    static constexpr int lookahead = 72;
    double rate = 48000.0;
    BandReductionMeasure measure;
    ListenBandFilter detectorBand;
    // A ring whose length is a power of two, so masking with 4095 wraps the index. It must stay
    // longer than the lookahead.
    std::vector<float> delay = std::vector<float> (4096, 0.0f);
    // Counts samples across calls to run, so the tone and the delay continue without a jump when
    // the gain changes.
    int64_t t = 0;

    MeasureRig()
    {
        measure.prepare (rate, 240);
        measure.design (3000.0, 11000.0);
        detectorBand.design (3000.0, 11000.0, rate);
    }

    // Runs 32-sample sub-blocks of a 6 kHz tone; the output keeps gain g of the delayed input.
    void run (int blocks, float g)
    {
        float in[32], band[32];
        double removed[32];

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i, ++t)
            {
                in[i] = (float) (0.3 * std::sin (2.0 * pi * 6000.0 * (double) t / rate));
                delay[(size_t) (t & 4095)] = in[i];
                // Before 72 samples have been written there is nothing to read back, so the
                // delayed signal starts as silence.
                const auto delayed = t >= lookahead ? delay[(size_t) ((t - lookahead) & 4095)] : 0.0f;
                removed[i] = (double) delayed - (double) (g * delayed);
            }

            detectorBand.process (0, in, band, 32);
            // The band is pushed before the sub-block is measured and is not delayed, while the
            // removed part belongs to input 72 samples older. The lookahead passed to process
            // tells the measure about that offset. At gain 1 nothing was removed, so it gets a
            // null pointer and the untouched flag.
            measure.pushBand (band, 32);
            measure.process (g == 1.0f ? nullptr : removed, 32, lookahead, g == 1.0f);
        }
    }
};
} // namespace

TEST (BandReductionMeasure, ReadsWhatTheBandLost)
{
    struct Case { float gain; double db; };
    const Case cases[] = { { 0.5f, -6.02 }, { 0.25f, -12.04 }, { 0.9f, -0.915 } };

    for (const auto& c : cases)
    {
        MeasureRig rig;
        // 100 ms with nothing removed must read exactly zero, before the gain change starts the
        // real measurement.
        rig.run (150, 1.0f);
        EXPECT_EQ (rig.measure.computeReductionDb(), 0.0f);

        rig.run (1000, c.gain); // 667 ms: thirteen time constants of the energies
        EXPECT_NEAR (rig.measure.computeReductionDb(), c.db, 0.1) << c.gain;
    }
}

TEST (BandReductionMeasure, ReturnsToExactlyZeroAfterAQuarterSecondUntouched)
{
    MeasureRig rig;
    rig.run (200, 0.5f);
    // Without a clear reduction first, the return to zero would prove nothing.
    ASSERT_LT (rig.measure.computeReductionDb(), -3.0f);

    // 250 ms is 375 sub-blocks at 48 kHz; one short of it the reading is still recovering.
    rig.run (374, 1.0f);
    EXPECT_LT (rig.measure.computeReductionDb(), 0.0f);
    EXPECT_EQ (rig.measure.getUnityRunSamples(), 374 * 32);

    rig.run (1, 1.0f);
    EXPECT_EQ (rig.measure.computeReductionDb(), 0.0f);
    // The two energies are made equal at that point, not merely close, which is why the reading is
    // exactly zero.
    EXPECT_EQ (rig.measure.getEnergyAfter(), rig.measure.getEnergyBefore());

    // A touched sub-block restarts the count.
    rig.run (1, 0.5f);
    EXPECT_EQ (rig.measure.getUnityRunSamples(), 0);
}

TEST (BandReductionMeasure, PreparedSizesAndReset)
{
    // The ring sizes are powers of two, and the reset length is a quarter second: 192000 / 4 =
    // 48000 samples. Preparing again at a lower rate must bring both down.
    BandReductionMeasure measure;
    measure.prepare (192000.0, 960);
    EXPECT_EQ (measure.getRingSize(), 1024);
    EXPECT_EQ (measure.getUnityResetSamples(), 48000);

    measure.prepare (48000.0, 240);
    EXPECT_EQ (measure.getRingSize(), 512);
    EXPECT_EQ (measure.getUnityResetSamples(), 12000);

    MeasureRig rig;
    rig.run (100, 0.5f);
    rig.measure.reset();
    EXPECT_EQ (rig.measure.getEnergyBefore(), 0.0);
    EXPECT_EQ (rig.measure.getEnergyAfter(), 0.0);
    // With both energies at zero the ratio is undefined, yet the reading must be 0 dB.
    EXPECT_EQ (rig.measure.computeReductionDb(), 0.0f);
}
} // namespace keldaro

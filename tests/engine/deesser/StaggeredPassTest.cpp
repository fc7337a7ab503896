// The detector's pass runs its stages staggered in time, with start-up and run-out steps at the
// ends of every call, in an AVX2 build beside the plain one; the band-reduction measure fills
// its delay ring in runs. For calls of any length, on both builds, every value must equal the
// plain per-sample chain.
#include "engine/deesser/BandReductionMeasure.h"
#include "engine/deesser/DetectorBank.h"
#include "engine/dsp/SibilanceBand.h"
#include "engine/dsp/TptFilter.h"
#include "engine/dsp/VectorPath.h"
#include "tests/support/AllowAvx2Scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <type_traits>
#include <vector>

namespace keldaro
{
namespace
{
// Both the code under test and the references derive their filters and smoothing factors from this
// rate, and exact equality holds only while they share it.
constexpr double rate = 48000.0;

// Call lengths: shorter than the stagger, about as long, and full sub-blocks.
const int callLengths[] = { 1, 2, 3, 4, 5, 6, 7, 9, 13, 31, 32 };

using test::AllowAvx2Scope;

// Loud noise bursts and near silence, so that peaks rise and fall.
double noiseAt (std::mt19937& generator, int i)
{
    // Loud and quiet stretches are 97 samples long, one loud then two quiet: samples 0 to 96 reach
    // 0.8, 97 to 290 stay within 0.001, and 291 is loud again. A call takes its value from the
    // shared generator, so the order of calls decides which signal gets which value.
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    return ((i / 97) % 3 == 0 ? 0.8 : 0.001) * distribution (generator);
}

// The reference chain, one sample at a time with no staggering. Index 0 of the arrays is the
// sibilance band, index 1 the wide signal above 80 Hz. Results are compared for exact equality, so
// even a rearranged but algebraically equal formula here could break the tests through rounding.
struct ScalarDetector
{
    TptFilter hp1 { TptFilter::Type::highPass }, hp2 { TptFilter::Type::highPass }, lp { TptFilter::Type::lowPass },
        full { TptFilter::Type::highPass };
    // With a time constant of 40 microseconds this is 1 - exp(-1 / 1.92), about 0.406 per sample;
    // the release below, at 5 ms, is 1 - exp(-1 / 240), about 0.0042.
    double env = 1.0 - std::exp (-1.0 / (4.0e-5 * rate));
    double rel = 1.0 - std::exp (-1.0 / (0.005 * rate));
    double p1[2] {}, p2[2] {}, pk[2] {};
    // Held as float because the bank writes its band signal as float; the chain itself goes on in
    // double.
    float band = 0.0f;

    ScalarDetector()
    {
        hp1.design (4000.0, rate);
        hp2.design (4000.0, rate);
        lp.design (12000.0, rate);
        full.design (80.0, rate);
    }

    void step (double x)
    {
        // The three band filters run in series and keep state, so a sample must pass through them
        // exactly once and in this order.
        const double sig[2] = { lp.processSample (hp2.processSample (hp1.processSample (x))), full.processSample (x) };
        band = (float) sig[0];

        for (int p = 0; p < 2; ++p)
        {
            // The second smoother reads the first one's value of the same sample, not of the
            // sample before. Swapping these two lines would delay it by a sample and change the
            // peaks.
            p1[p] += env * (sig[p] * sig[p] - p1[p]);
            p2[p] += env * (p1[p] - p2[p]);
            // A rise is taken over at once, since p2 is then the larger argument. A fall closes
            // about 0.4 % of the gap per sample: from a peak of 1 with p2 at 0, the next value is
            // about 0.9958.
            pk[p] = std::max (p2[p], pk[p] + rel * (p2[p] - pk[p]));
        }
    }
};

// Runs about 2000 samples in calls of the given length through a bank and the scalar chain.
// Returns false at the first value that differs.
template <typename SampleType>
::testing::AssertionResult detectorMatches (int length, int splitChannels)
{
    DetectorBank bank;
    bank.prepare (rate);
    bank.setBand (4000.0, 12000.0);
    ScalarDetector reference;

    // The filters hold state, so the bank and the reference need a set each; with one shared set
    // every sample would pass through twice.
    TptFilter splitInBank[2], splitAlone[2];

    for (int c = 0; c < 2; ++c)
    {
        splitInBank[c].design (2700.0, rate);
        splitAlone[c].design (2700.0, rate);
    }

    std::mt19937 generator (5);
    std::vector<SampleType> x ((size_t) length);
    std::vector<float> delayed[2] = { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    std::vector<float> splitBand[2] = { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    std::vector<float> band ((size_t) length);
    std::vector<int> grid;
    std::vector<double> bandPeaks ((size_t) length), fullPeaks ((size_t) length);

    // Calls are whole, so the run may pass 2000: length 13 makes 154 calls and 2002 samples.
    for (int start = 0; start < 2000; start += length)
    {
        // Grid points every 8th sample of the running count, as the engine places them.
        grid.clear();

        for (int i = 0; i < length; ++i)
        {
            // The running index keeps the loud and quiet stretches going across calls. For float
            // input the rounded value is stored, and the reference later reads that same rounded
            // value.
            x[(size_t) i] = (SampleType) noiseAt (generator, start + i);

            for (int c = 0; c < 2; ++c)
                delayed[c][(size_t) i] = (float) noiseAt (generator, start + i);

            // Positions are stored relative to the call. At length 3 the first two calls have an
            // empty grid and the third, samples 6 to 8, has the single entry 1; at length 32 the
            // entries are 7, 15, 23 and 31.
            if ((start + i) % 8 == 7)
                grid.push_back (i);
        }

        DetectorBank::ComplementarySplit split;
        split.numChannels = splitChannels;

        for (int c = 0; c < splitChannels; ++c)
        {
            split.lowPass[c] = &splitInBank[c];
            split.input[c] = delayed[c].data();
            split.band[c] = splitBand[c].data();
        }

        // The float branch hands over no split, so float callers must pass 0 split channels;
        // otherwise the split bands would stay zero and fail the comparison.
        if constexpr (std::is_same_v<SampleType, double>)
            bank.run (x.data(), length, grid.data(), (int) grid.size(), bandPeaks.data(), fullPeaks.data(), band.data(), split);
        else
            bank.run (x.data(), length, grid.data(), (int) grid.size(), bandPeaks.data(), fullPeaks.data(), band.data());

        // Peaks are packed by grid entry, not by sample, so g indexes them while i walks the call.
        // The reference still steps on every sample, as its state depends on all of them.
        for (int i = 0, g = 0; i < length; ++i)
        {
            reference.step ((double) x[(size_t) i]);

            if (band[(size_t) i] != reference.band)
                return ::testing::AssertionFailure() << "band signal at " << start + i;

            for (int c = 0; c < splitChannels; ++c)
            {
                const auto d = (double) delayed[c][(size_t) i];

                // The subtraction is done in double and rounded to float once, at the end;
                // rounding the low part first could give another last bit.
                if (splitBand[c][(size_t) i] != (float) (d - splitAlone[c].processLowPass (d)))
                    return ::testing::AssertionFailure() << "split band " << c << " at " << start + i;
            }

            if (g < (int) grid.size() && grid[(size_t) g] == i)
            {
                if (bandPeaks[(size_t) g] != reference.pk[0] || fullPeaks[(size_t) g] != reference.pk[1])
                    return ::testing::AssertionFailure() << "peaks at " << start + i;

                ++g;
            }
        }
    }

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult measureMatches (int length, int lookahead)
{
    BandReductionMeasure measure;
    measure.prepare (rate, 240);
    measure.design (4000.0, 12000.0);

    SibilanceBand filter;
    filter.design (4000.0, 12000.0, rate);
    // Keeping the full history lets the delayed sample be found by plain indexing, with no ring to
    // wrap.
    std::vector<float> history; // every band sample pushed
    const auto c = 1.0 - std::exp (-1.0 / (0.05 * rate));
    const auto keep = 1.0 - c;
    double before = 0.0, after = 0.0;

    std::mt19937 generator (9);
    std::vector<float> band ((size_t) length);
    std::vector<double> removed ((size_t) length);

    for (int start = 0; start < 2000; start += length)
    {
        for (int i = 0; i < length; ++i)
        {
            band[(size_t) i] = (float) noiseAt (generator, start + i);
            removed[(size_t) i] = 0.3 * noiseAt (generator, start + i);
            history.push_back (band[(size_t) i]);
        }

        // The band goes in before the removed signal is processed: with a look-ahead of 0, the
        // samples needed are those of this very call.
        measure.pushBand (band.data(), length);
        measure.process (removed.data(), length, lookahead, false);

        for (int i = 0; i < length; ++i)
        {
            // Before the delay has filled, the band counts as silence. With a look-ahead of 72,
            // start 64 and i 5 give -3 and so 0.0; i 8 gives the first sample pushed.
            const auto at = start + i - lookahead;
            const auto b = at >= 0 ? (double) history[(size_t) at] : 0.0;
            const auto rb = SibilanceBand::processSample (filter.highPass1, filter.highPass2, filter.lowPass, removed[(size_t) i]);
            const auto kept = b - rb;
            // Both energies are leaky averages over 50 ms: of the band as it was, and of what is
            // left once the removed signal, filtered to the same band, is taken away.
            before = before * keep + c * b * b;
            after = after * keep + c * kept * kept;
        }

        if (measure.getEnergyBefore() != before || measure.getEnergyAfter() != after)
            return ::testing::AssertionFailure() << "energies after sample " << start + length;
    }

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (StaggeredPass, DetectorMatchesThePerSampleChainOnBothBuilds)
{
    for (const auto avx2 : { true, false })
    {
        // The scope lives for one turn of the outer loop, so all lengths inside it run under one
        // setting.
        AllowAvx2Scope scope (avx2);

        for (const auto length : callLengths)
        {
            for (const auto splitChannels : { 0, 1, 2 })
                EXPECT_TRUE (detectorMatches<double> (length, splitChannels)) << "avx2 " << avx2 << ", length " << length
                                                                              << ", split channels " << splitChannels;

            EXPECT_TRUE (detectorMatches<float> (length, 0)) << "avx2 " << avx2 << ", float input, length " << length;
        }
    }
}

// A look-ahead of 72 exceeds the longest call, 32, so the delayed samples come from earlier calls;
// 0 takes them from the current one.
TEST (StaggeredPass, MeasureMatchesThePerSampleChainForAnyCallLength)
{
    for (const auto avx2 : { true, false })
    {
        AllowAvx2Scope scope (avx2);

        for (const auto length : callLengths)
            for (const auto lookahead : { 0, 72 })
                EXPECT_TRUE (measureMatches (length, lookahead)) << "avx2 " << avx2 << ", length " << length
                                                                 << ", look-ahead " << lookahead;
    }
}

TEST (StaggeredPass, Avx2IsUsedWhereTheProcessorHasIt)
{
    // The default choice has to be checked before the scope below switches AVX2 off.
    EXPECT_EQ (VectorPath::useAvx2(), VectorPath::processorHasAvx2());
    AllowAvx2Scope plain (false);
    EXPECT_FALSE (VectorPath::useAvx2());
}
} // namespace keldaro

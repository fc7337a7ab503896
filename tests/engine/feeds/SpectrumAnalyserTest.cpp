/*
 * Checks the path from the two sample FIFOs through the analyser's 2048-sample ring to the input
 * and output spectra, and the history that a sample tap can fill on the way. A pull takes equal
 * amounts from both FIFOs, passes the dry samples to the tap and computes spectra once at least
 * 512 new samples have gathered. The count of new samples carries over between pulls, so the
 * results depend on what earlier pulls left behind. Bins rise at once but fall at a limited speed,
 * which is why the tests settle on a tone before they measure a fall.
 */
#include "engine/feeds/ScopeHistory.h"
#include "engine/feeds/SpectrumAnalyser.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using keldaro::SampleFifo;
using keldaro::ScopeHistory;
using keldaro::SpectrumAnalyser;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The analyser and its two FIFOs, with helpers that feed them like the processor does.
struct AnalyserRig
{
    std::unique_ptr<SampleFifo> dry = std::make_unique<SampleFifo>();
    std::unique_ptr<SampleFifo> processed = std::make_unique<SampleFifo>();
    std::unique_ptr<SpectrumAnalyser> analyser = std::make_unique<SpectrumAnalyser>();
    double rate = 48000.0;
    // Position in samples, kept across calls so that a tone pushed in pieces goes on without a
    // jump, which would smear its spectrum.
    long phase = 0;

    void pushSine (double frequency, float dryAmplitude, float processedAmplitude, int n)
    {
        std::vector<float> a ((size_t) n), b ((size_t) n);

        for (int i = 0; i < n; ++i, ++phase)
        {
            const auto s = std::sin (2.0 * pi * frequency * (double) phase / rate);
            a[(size_t) i] = dryAmplitude * (float) s;
            b[(size_t) i] = processedAmplitude * (float) s;
        }

        dry->push (a.data(), n);
        processed->push (b.data(), n);
    }

    // Goes through pushSine, so both FIFOs get the same number of zeros and phase moves on as
    // well.
    void pushSilence (int n) { pushSine (0.0, 0.0f, 0.0f, n); }

    bool pull() { return analyser->pull (*dry, *processed, rate); }

    // Feeds a steady tone long enough to fill the ring, pulling in ticks of 1600 samples.
    void settleOn (double frequency, float dryAmplitude, float processedAmplitude)
    {
        // 6400 samples, more than three times the ring, so nothing from before the tone remains in
        // it.
        for (int k = 0; k < 4; ++k)
        {
            pushSine (frequency, dryAmplitude, processedAmplitude, 1600);
            pull();
        }
    }
};

int peakBin (const std::array<float, SpectrumAnalyser::numBins>& spectrum)
{
    return (int) (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin());
}
} // namespace

TEST (SpectrumAnalyser, StartsAtMinus120AndFortyEightKilohertz)
{
    auto analyser = std::make_unique<SpectrumAnalyser>();
    EXPECT_EQ (analyser->sampleRate, 48000.0);
    EXPECT_EQ (analyser->spectrumCount, 0);

    for (int k = 0; k < SpectrumAnalyser::numBins; ++k)
    {
        ASSERT_EQ (analyser->inputSpectrumDb[(size_t) k], -120.0f);
        ASSERT_EQ (analyser->outputSpectrumDb[(size_t) k], -120.0f);
    }
}

TEST (SpectrumAnalyser, FullScaleSineOnABinCentreReadsZeroDecibels)
{
    for (const auto rate : { 44100.0, 48000.0, 192000.0 })
    {
        AnalyserRig rig;
        rig.rate = rate;
        const int bin = 64;
        // Bin 64 is 1500 Hz at 48 kHz. A frequency of bin * rate / 2048 makes whole cycles in the
        // ring, so the tone sits on the bin centre at each rate.
        rig.settleOn (bin * rate / 2048.0, 1.0f, 0.5f);

        EXPECT_EQ (peakBin (rig.analyser->inputSpectrumDb), bin) << rate;
        EXPECT_NEAR (rig.analyser->inputSpectrumDb[bin], 0.0f, 0.1f) << rate;
        EXPECT_NEAR (rig.analyser->outputSpectrumDb[bin], -6.02f, 0.1f) << rate;
        EXPECT_EQ (rig.analyser->sampleRate, rate);
    }
}

TEST (SpectrumAnalyser, OneKilohertzPeaksNearZeroAtItsBin)
{
    AnalyserRig rig;
    rig.settleOn (1000.0, 1.0f, 1.0f);

    // Bins are 23.4 Hz apart, so the tone lies a third of a bin below the centre of bin 43; hence
    // the looser limits for position and level.
    const auto bin = (int) std::lround (1000.0 * 2048.0 / 48000.0);   // 42.7 -> 43
    EXPECT_NEAR (peakBin (rig.analyser->inputSpectrumDb), bin, 1);
    EXPECT_NEAR (rig.analyser->inputSpectrumDb[(size_t) bin], 0.0f, 1.5f);
}

TEST (SpectrumAnalyser, BinsRiseAtOnceAndFallByTheLimitPerAnalysis)
{
    for (const auto rate : { 48000.0, 192000.0 })
    {
        AnalyserRig rig;
        rig.rate = rate;
        const int bin = 100;
        // 30 dB/s times 512 / rate seconds is 15360 / rate, so at 192 kHz a bin falls only 0.08 dB
        // per analysis but as fast in time.
        const auto fall = (float) (15360.0 / rate);   // 0.32 dB at 48 kHz: 30 dB/s at 512-sample hops

        rig.settleOn (bin * rate / 2048.0, 0.1f, 0.1f);   // -20 dB
        ASSERT_NEAR (rig.analyser->inputSpectrumDb[bin], -20.0f, 0.1f);

        // Fill the ring with silence: from then on every analysis sees -120 and falls by the limit.
        rig.pushSilence (2048);
        rig.pull();

        for (int k = 0; k < 10; ++k)
        {
            const auto before = rig.analyser->inputSpectrumDb[bin];
            const auto beforeOut = rig.analyser->outputSpectrumDb[bin];
            const auto count = rig.analyser->spectrumCount;
            // 512 samples give exactly one analysis per pull, since the rest carried over from
            // before stays the same size.
            rig.pushSilence (512);
            ASSERT_TRUE (rig.pull());
            ASSERT_EQ (rig.analyser->spectrumCount, count + 1);
            EXPECT_FLOAT_EQ (rig.analyser->inputSpectrumDb[bin], before - fall) << rate;
            EXPECT_FLOAT_EQ (rig.analyser->outputSpectrumDb[bin], beforeOut - fall) << rate;
        }

        // A tone that fills the ring again shows at once.
        rig.pushSine (bin * rate / 2048.0, 0.1f, 0.1f, 2048);
        rig.pull();
        EXPECT_NEAR (rig.analyser->inputSpectrumDb[bin], -20.0f, 0.1f) << rate;
    }
}

TEST (SpectrumAnalyser, FromMinus20ToMinus120TakesAboutThreeAndAThirdSeconds)
{
    AnalyserRig rig;
    rig.settleOn (100 * 48000.0 / 2048.0, 0.1f, 0.1f);

    int analyses = 0;

    // The cap of 1000 ends the loop if the level never arrives at the floor.
    while (rig.analyser->inputSpectrumDb[100] > -120.0f && analyses < 1000)
    {
        rig.pushSilence (512);
        rig.pull();
        ++analyses;
    }

    // 100 dB at 30 dB/s: about 313 hops of 512 samples.
    EXPECT_NEAR (analyses * 512 / 48000.0, 100.0 / 30.0, 0.1);

    // And there it stays.
    rig.pushSilence (1024);
    rig.pull();
    EXPECT_EQ (rig.analyser->inputSpectrumDb[100], -120.0f);
}

TEST (SpectrumAnalyser, A1500SampleTickRunsOneAnalysisAndCarriesTheRest)
{
    AnalyserRig rig;
    rig.pushSilence (1500);
    EXPECT_TRUE (rig.pull());
    // One analysis, although 1500 samples hold two hops of 512: both hops are used up together,
    // and 1500 - 1024 = 476 are carried over.
    EXPECT_EQ (rig.analyser->spectrumCount, 1);
    EXPECT_EQ (rig.analyser->getNewSamples(), 476);
    EXPECT_EQ (rig.analyser->getRingPosition(), 1500);
    EXPECT_EQ (rig.dry->getNumReady(), 0);
    EXPECT_EQ (rig.processed->getNumReady(), 0);

    rig.pushSilence (30);
    // 476 + 30 = 506 is still short of 512; the next 6 samples complete the hop exactly.
    EXPECT_FALSE (rig.pull());
    EXPECT_EQ (rig.analyser->getNewSamples(), 506);

    rig.pushSilence (6);
    EXPECT_TRUE (rig.pull());
    EXPECT_EQ (rig.analyser->spectrumCount, 2);
    EXPECT_EQ (rig.analyser->getNewSamples(), 0);
    EXPECT_EQ (rig.analyser->getRingPosition(), (1536) % 2048);
}

TEST (SpectrumAnalyser, NothingReadyComputesNothing)
{
    AnalyserRig rig;
    EXPECT_FALSE (rig.pull());
    EXPECT_EQ (rig.analyser->spectrumCount, 0);

    // A rate of 0 or less leaves the rate alone.
    EXPECT_FALSE (rig.analyser->pull (*rig.dry, *rig.processed, 96000.0));
    // The new rate is taken over even though this pull found no samples.
    EXPECT_EQ (rig.analyser->sampleRate, 96000.0);
    EXPECT_FALSE (rig.analyser->pull (*rig.dry, *rig.processed, 0.0));
    EXPECT_FALSE (rig.analyser->pull (*rig.dry, *rig.processed, -1.0));
    EXPECT_EQ (rig.analyser->sampleRate, 96000.0);
}

TEST (SpectrumAnalyser, SamplesOnlyOneFifoHoldsAreDiscardedUnseen)
{
    AnalyserRig rig;
    int tapped = 0;
    rig.analyser->sampleTap = [&tapped] (const float*, int n) { tapped += n; };

    std::vector<float> block (3000, 0.25f);
    rig.dry->push (block.data(), 3000);
    // Without partner samples in the other FIFO the 3000 cannot be shown in step, so they are
    // dropped and do not shift later pairs against each other.
    EXPECT_FALSE (rig.pull());
    EXPECT_EQ (rig.dry->getNumReady(), 0);
    EXPECT_EQ (rig.analyser->spectrumCount, 0);
    EXPECT_EQ (tapped, 0);
    EXPECT_EQ (rig.analyser->getRingPosition(), 0);

    // The other way round: 1000 in step, then the processed surplus goes.
    rig.dry->push (block.data(), 1000);
    rig.processed->push (block.data(), 3000);
    EXPECT_TRUE (rig.pull());
    EXPECT_EQ (tapped, 1000);
    EXPECT_EQ (rig.dry->getNumReady(), 0);
    EXPECT_EQ (rig.processed->getNumReady(), 0);
    EXPECT_EQ (rig.analyser->getRingPosition(), 1000);
}

TEST (SpectrumAnalyser, TapSeesExactlyTheDrySamplesInOrder)
{
    AnalyserRig rig;
    auto scope = std::make_unique<ScopeHistory>();
    std::vector<float> seen;
    seen.reserve (20000);

    // Each batch goes both into a plain list, for the order check, and into the history, as a
    // scope display would receive it.
    rig.analyser->sampleTap = [&] (const float* samples, int n)
    {
        EXPECT_LE (n, SpectrumAnalyser::batchSize);
        seen.insert (seen.end(), samples, samples + n);
        scope->push (samples, n);
    };

    // Dry counts up, processed counts down; ticks of uneven sizes.
    int next = 0;

    for (const auto n : { 1, 700, 1024, 1025, 3001, 64, 5000 })
    {
        std::vector<float> a ((size_t) n), b ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            a[(size_t) i] = (float) (next + i);
            // Strictly negative, even at index 0, so a processed sample that reached the tap could
            // not pass for a dry one.
            b[(size_t) i] = (float) -(next + i) - 1.0f;
        }

        rig.dry->push (a.data(), n);
        rig.processed->push (b.data(), n);
        rig.pull();
        next += n;
    }

    ASSERT_EQ ((int) seen.size(), next);

    for (int i = 0; i < next; ++i)
        ASSERT_EQ (seen[(size_t) i], (float) i) << i;

    // The scope history holds the newest 4096 of them, newest at writeIndex - 1.
    EXPECT_EQ (scope->writeIndex, next % ScopeHistory::size);

    for (int i = 0; i < ScopeHistory::size; ++i)
    {
        // The second modulo is needed because % keeps the sign in C++: with the index at 2623 and
        // i = 2623 the first gives -1, which becomes slot 4095.
        const auto index = ((scope->writeIndex - 1 - i) % ScopeHistory::size + ScopeHistory::size) % ScopeHistory::size;
        ASSERT_EQ (scope->samples[(size_t) index], (float) (next - 1 - i)) << i;
    }
}

TEST (SpectrumAnalyser, ATickAt192KilohertzDoesNotAllocate)
{
    AnalyserRig rig;
    rig.rate = 192000.0;
    auto scope = std::make_unique<ScopeHistory>();
    rig.analyser->sampleTap = [s = scope.get()] (const float* samples, int n) { s->push (samples, n); };
    rig.pushSine (5000.0, 0.5f, 0.25f, 6336);

    keldaro::test::AllocationCounter counter;
    EXPECT_TRUE (rig.pull());
    EXPECT_EQ (counter.count(), 0);
    // The 6336 samples contain six full steps of 1024, each giving one analysis, and 192 are
    // carried over.
    EXPECT_EQ (rig.analyser->spectrumCount, 6);
}

TEST (ScopeHistory, WrapsAtFourThousandNinetySix)
{
    auto scope = std::make_unique<ScopeHistory>();
    EXPECT_EQ (scope->writeIndex, 0);
    EXPECT_EQ (scope->samples[4095], 0.0f);

    std::vector<float> batch (5000);

    for (int i = 0; i < 5000; ++i)
        batch[(size_t) i] = (float) i;

    scope->push (batch.data(), 3000);
    // Starts at slot 3000, so 1096 samples reach the end of the ring and the other 904 overwrite
    // it from slot 0.
    scope->push (batch.data() + 3000, 2000);
    EXPECT_EQ (scope->writeIndex, 904);
    EXPECT_EQ (scope->samples[903], 4999.0f);
    EXPECT_EQ (scope->samples[904], 904.0f);    // the oldest kept
    EXPECT_EQ (scope->samples[0], 4096.0f);
}

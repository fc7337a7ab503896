#include "engine/deesser/DetectorBank.h"

#include "engine/dsp/VectorPath.h"

#include <algorithm>

#include <cmath>
#include <initializer_list>

namespace keldaro
{
DetectorBank::DetectorBank() noexcept = default;

void DetectorBank::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    envelopeCoefficient = 1.0 - std::exp (-1.0 / (4.0e-5 * rate));
    releaseCoefficient = 1.0 - std::exp (-1.0 / (0.005 * rate));
    fullHighPass.design (80.0, rate);

    // Designed here directly: setBand would see the stored edges and keep an older design.
    bandFrequency = 3000.0;
    bandTopFrequency = 11000.0;
    designBand();
    clear();
}

void DetectorBank::setBand (double frequency, double bandTop) noexcept
{
    if (frequency == bandFrequency && bandTop == bandTopFrequency)
        return;

    bandFrequency = frequency;
    bandTopFrequency = bandTop;
    designBand();
}

void DetectorBank::designBand() noexcept
{
    band.design (bandFrequency, bandTopFrequency, rate);
}

void DetectorBank::clear() noexcept
{
    band.reset();
    fullHighPass.reset();

    for (int p = 0; p < 2; ++p)
        power1[p] = power2[p] = peak[p] = 0.0;
}

void DetectorBank::flushDenormals() noexcept
{
    band.flushDenormals();
    fullHighPass.flushDenormals();

    for (int p = 0; p < 2; ++p)
    {
        for (auto* v : { &power1[p], &power2[p], &peak[p] })
            if (std::abs (*v) < 1.0e-15)
                *v = 0.0;
    }
}

// The detector's pass, staggered: in one step of the loop each stage works on the sample that
// the stage feeding it finished in the step before, so no stage waits for another and the
// recursions of all stages overlap instead of forming one long chain per sample. Stage 0 is the
// first band high-pass and the full-band high-pass (both read the input) together with the
// split low-passes of the delayed channels, four sections in one vector of four doubles;
// stage 1 is the second band high-pass, stage 2 the band low-pass, stage 3 the first smoothing
// of both paths, stage 4 the second, stage 5 the peaks. Sections of different stages never
// share a vector: a vector that fed itself from one stage to the next would chain the stages
// again. Every lane does the arithmetic of its scalar section in the same order, so every value
// is bit for bit what the plain per-sample chain gives. A pass of n samples takes n + 5 steps;
// in the first and last five some stages have no sample and are skipped.
struct DetectorPass
{
    static constexpr int lastStage = 5;

    // Stage 0: lane 0 band high-pass 1, 1 full-band high-pass, 2 and 3 the split low-passes
    // (idle lanes stay at rest).
    Double4 a1, a2, a3, k, ic1, ic2;
    TptFilter highPass2, lowPass;

    // The last output of each stage: the band after the first high-pass, after the second and
    // after the low-pass, and the full band of the last three samples (the band is that many
    // stages behind it).
    double firstHighPassed = 0.0, secondHighPassed = 0.0, bandSample = 0.0;
    double fullBand[3] {};

    Double2 power1, power2, peak; // (band, full)
    Double2 envelope, release;

    DetectorPass (const SibilanceBand& band, const TptFilter& full, const TptFilter& split0, const TptFilter& split1) noexcept
        : a1 { band.highPass1.a1, full.a1, split0.a1, split1.a1 },
          a2 { band.highPass1.a2, full.a2, split0.a2, split1.a2 },
          a3 { band.highPass1.a3, full.a3, split0.a3, split1.a3 },
          k { band.highPass1.k, full.k, split0.k, split1.k },
          ic1 { band.highPass1.ic1, full.ic1, split0.ic1, split1.ic1 },
          ic2 { band.highPass1.ic2, full.ic2, split0.ic2, split1.ic2 },
          highPass2 (band.highPass2),
          lowPass (band.lowPass)
    {
    }

    void store (SibilanceBand& band, TptFilter& full, TptFilter& split0, TptFilter& split1) const noexcept
    {
        TptFilter* sections[4] = { &band.highPass1, &full, &split0, &split1 };

        for (int lane = 0; lane < 4; ++lane)
        {
            sections[lane]->ic1 = ic1[lane];
            sections[lane]->ic2 = ic2[lane];
        }

        band.highPass2 = highPass2;
        band.lowPass = lowPass;
    }
};

namespace
{
// One step of the staggered pass at step t of a pass over n samples: the stages from first to
// last run (known when the pass is at least as long as the stagger); with checked, of those only
// the stages whose sample lies in 0 .. n-1. Each stage reads the output of the stage before it as
// that left it in the last step, so the stages run from the last to the first.
template <int first, int last, bool checked, int numSplitChannels, typename SampleType>
KELDARO_SHARED_BODY void stepDetectorPass (DetectorPass& p, const SampleType* input, int n, int t,
                                           const int* gridOffsets, int numGrid, int& nextGrid,
                                           double* bandPeaks, double* fullPeaks, float* bandSignal,
                                           const DetectorBank::ComplementarySplit* split) noexcept
{
    const auto stageActive = [n, t] (int stage)
    {
        return stage >= first && stage <= last && (! checked || (t >= stage && t - stage < n));
    };

    // Stage 5, the peaks: max (p2, candidate) as std::max takes it, the candidate only when
    // it is larger.
    if (stageActive (5))
    {
        const Double2 candidate = p.peak + p.release * (p.power2 - p.peak);
        p.peak = candidate > p.power2 ? candidate : p.power2;

        if (nextGrid < numGrid && gridOffsets[nextGrid] == t - 5)
        {
            bandPeaks[nextGrid] = p.peak[0];
            fullPeaks[nextGrid] = p.peak[1];
            ++nextGrid;
        }
    }

    // Stages 4 and 3: the second smoothing, then the first, of the squared band and full band.
    if (stageActive (4))
        p.power2 = p.power2 + p.envelope * (p.power1 - p.power2);

    if (stageActive (3))
    {
        const Double2 s { p.bandSample, p.fullBand[2] };
        p.power1 = p.power1 + p.envelope * (s * s - p.power1);
    }

    p.fullBand[2] = p.fullBand[1];
    p.fullBand[1] = p.fullBand[0];

    // Stages 2 and 1.
    if (stageActive (2))
    {
        p.bandSample = p.lowPass.processLowPass (p.secondHighPassed);

        if (bandSignal != nullptr)
            bandSignal[t - 2] = (float) p.bandSample;
    }

    if (stageActive (1))
        p.secondHighPassed = p.highPass2.processHighPass (p.firstHighPassed);

    if (! stageActive (0))
        return;

    // Stage 0: four sections, each one step of TptFilter.
    const auto x = (double) input[t];
    const Double4 in { x, x,
                       numSplitChannels > 0 ? (double) split->input[0][t] : 0.0,
                       numSplitChannels > 1 ? (double) split->input[1][t] : 0.0 };
    const Double4 d = in - p.ic2;
    const Double4 bp = p.a1 * p.ic1 + p.a2 * d;
    const Double4 lp = p.ic2 + p.a2 * p.ic1 + p.a3 * d;
    p.ic1 = 2.0 * bp - p.ic1;
    p.ic2 = 2.0 * lp - p.ic2;
    const Double4 highPassed = in - p.k * bp - lp;
    const Double4 complementary = in - lp;

    p.firstHighPassed = highPassed[0];
    p.fullBand[0] = highPassed[1];

    if (numSplitChannels > 0)
        split->band[0][t] = (float) complementary[2];

    if (numSplitChannels > 1)
        split->band[1][t] = (float) complementary[3];
}

template <int numSplitChannels, typename SampleType>
KELDARO_SHARED_BODY void runDetectorPass (DetectorPass& p, const SampleType* input, int n, const int* gridOffsets,
                                          int numGrid, double* bandPeaks, double* fullPeaks, float* bandSignal,
                                          const DetectorBank::ComplementarySplit* split) noexcept
{
    constexpr auto depth = DetectorPass::lastStage;
    static_assert (depth == 5, "the start-up and run-out steps below");
    int nextGrid = 0;

#define KELDARO_DETECTOR_STEP(first, last, checked, t) \
    stepDetectorPass<first, last, checked, numSplitChannels> (p, input, n, t, gridOffsets, numGrid, nextGrid, \
                                                             bandPeaks, fullPeaks, bandSignal, split)

    if (n < depth)
    {
        for (int t = 0; t < n + depth; ++t)
            KELDARO_DETECTOR_STEP (0, 5, true, t);

        return;
    }

    // Start-up: stage s has its first sample in step s. Run-out: stage s its last in step n-1+s.
    KELDARO_DETECTOR_STEP (0, 0, false, 0);
    KELDARO_DETECTOR_STEP (0, 1, false, 1);
    KELDARO_DETECTOR_STEP (0, 2, false, 2);
    KELDARO_DETECTOR_STEP (0, 3, false, 3);
    KELDARO_DETECTOR_STEP (0, 4, false, 4);

    for (int t = depth; t < n; ++t)
        KELDARO_DETECTOR_STEP (0, 5, false, t);

    KELDARO_DETECTOR_STEP (1, 5, false, n);
    KELDARO_DETECTOR_STEP (2, 5, false, n + 1);
    KELDARO_DETECTOR_STEP (3, 5, false, n + 2);
    KELDARO_DETECTOR_STEP (4, 5, false, n + 3);
    KELDARO_DETECTOR_STEP (5, 5, false, n + 4);

#undef KELDARO_DETECTOR_STEP
}

// The pass's state is written through nothing else, so it can stay in registers.
template <int numSplitChannels, typename SampleType>
void runDetectorPassPlain (DetectorPass& __restrict p, const SampleType* input, int n, const int* gridOffsets, int numGrid,
                           double* bandPeaks, double* fullPeaks, float* bandSignal,
                           const DetectorBank::ComplementarySplit* split) noexcept
{
    runDetectorPass<numSplitChannels> (p, input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, split);
}

template <int numSplitChannels, typename SampleType>
KELDARO_AVX2_BUILD void runDetectorPassAvx2 (DetectorPass& __restrict p, const SampleType* input, int n, const int* gridOffsets,
                                             int numGrid, double* bandPeaks, double* fullPeaks, float* bandSignal,
                                             const DetectorBank::ComplementarySplit* split) noexcept
{
    runDetectorPass<numSplitChannels> (p, input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, split);
}
} // namespace

template <int numSplitChannels, typename SampleType>
void DetectorBank::runImpl (const SampleType* input, int n, const int* gridOffsets, int numGrid,
                            double* bandPeaks, double* fullPeaks, float* bandSignal,
                            const ComplementarySplit* split) noexcept
{
    if (n <= 0)
        return;

    TptFilter unused;
    TptFilter& split0 = numSplitChannels > 0 ? *split->lowPass[0] : unused;
    TptFilter& split1 = numSplitChannels > 1 ? *split->lowPass[1] : unused;

    DetectorPass pass (band, fullHighPass, split0, split1);
    pass.power1 = Double2 { power1[0], power1[1] };
    pass.power2 = Double2 { power2[0], power2[1] };
    pass.peak = Double2 { peak[0], peak[1] };
    pass.envelope = Double2 { envelopeCoefficient, envelopeCoefficient };
    pass.release = Double2 { releaseCoefficient, releaseCoefficient };

    if (VectorPath::useAvx2())
        runDetectorPassAvx2<numSplitChannels> (pass, input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, split);
    else
        runDetectorPassPlain<numSplitChannels> (pass, input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, split);

    pass.store (band, fullHighPass, split0, split1);

    for (int path = 0; path < 2; ++path)
    {
        power1[path] = pass.power1[path];
        power2[path] = pass.power2[path];
        peak[path] = pass.peak[path];
    }
}

void DetectorBank::run (const double* input, int n, const int* gridOffsets, int numGrid,
                        double* bandPeaks, double* fullPeaks, float* bandSignal) noexcept
{
    runImpl<0> (input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, nullptr);
}

void DetectorBank::run (const float* input, int n, const int* gridOffsets, int numGrid,
                        double* bandPeaks, double* fullPeaks, float* bandSignal) noexcept
{
    runImpl<0> (input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, nullptr);
}

void DetectorBank::run (const double* input, int n, const int* gridOffsets, int numGrid,
                        double* bandPeaks, double* fullPeaks, float* bandSignal, const ComplementarySplit& split) noexcept
{
    if (split.numChannels >= 2)
        runImpl<2> (input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, &split);
    else if (split.numChannels == 1)
        runImpl<1> (input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, &split);
    else
        runImpl<0> (input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal, nullptr);
}
} // namespace keldaro

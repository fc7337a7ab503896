#include "engine/deesser/DetectorBank.h"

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

// Two sections stepped side by side in one vector of two doubles, lane for lane the same
// arithmetic as TptFilter's step, so the results are bit for bit those of two scalar sections.
typedef double Double2 __attribute__ ((vector_size (16)));

struct TptSectionPair
{
    Double2 a1, a2, a3, k, ic1, ic2;

    TptSectionPair (const TptFilter& x, const TptFilter& y) noexcept
        : a1 { x.a1, y.a1 }, a2 { x.a2, y.a2 }, a3 { x.a3, y.a3 },
          k { x.k, y.k }, ic1 { x.ic1, y.ic1 }, ic2 { x.ic2, y.ic2 }
    {
    }

    void store (TptFilter& x, TptFilter& y) const noexcept
    {
        x.ic1 = ic1[0];
        y.ic1 = ic1[1];
        x.ic2 = ic2[0];
        y.ic2 = ic2[1];
    }

    // Returns the low-pass output of both lanes; bp receives the band-pass output.
    inline Double2 step (Double2 input, Double2& bp) noexcept
    {
        const Double2 d = input - ic2;
        bp = a1 * ic1 + a2 * d;
        const Double2 lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0 * bp - ic1;
        ic2 = 2.0 * lp - ic2;
        return lp;
    }

    inline Double2 highPass (Double2 input) noexcept
    {
        Double2 bp;
        const auto lp = step (input, bp);
        return input - k * bp - lp;
    }

    inline Double2 lowPass (Double2 input) noexcept
    {
        Double2 bp;
        return step (input, bp);
    }
};

template <int numSplitChannels, typename SampleType>
void DetectorBank::runImpl (const SampleType* input, int n, const int* gridOffsets, int numGrid,
                            double* bandPeaks, double* fullPeaks, float* bandSignal,
                            const ComplementarySplit* split) noexcept
{
    // Lane 0 is the band path, lane 1 the full-band path: the first band high-pass and the
    // full-band high-pass read the same input; the envelopes of both paths run as a pair. The
    // two channels' split low-passes form a second pair.
    const Double2 env { envelopeCoefficient, envelopeCoefficient };
    const Double2 rel { releaseCoefficient, releaseCoefficient };
    Double2 p1 { power1[0], power1[1] };
    Double2 p2 { power2[0], power2[1] };
    Double2 pk { peak[0], peak[1] };
    int nextGrid = 0;

    TptSectionPair first (band.highPass1, fullHighPass);
    auto hp2 = band.highPass2, lp = band.lowPass;

    TptFilter unused;
    TptFilter& split0 = numSplitChannels > 0 ? *split->lowPass[0] : unused;
    TptFilter& split1 = numSplitChannels > 1 ? *split->lowPass[1] : unused;
    TptSectionPair splitPair (split0, split1);
    auto splitSingle = split0;

    for (int i = 0; i < n; ++i)
    {
        const auto x = (double) input[i];
        const auto highPassed = first.highPass (Double2 { x, x });
        const auto bandSample = lp.processLowPass (hp2.processHighPass (highPassed[0]));
        const Double2 s { bandSample, highPassed[1] }; // (band, full)

        p1 = p1 + env * (s * s - p1);
        p2 = p2 + env * (p1 - p2);
        // max (p2, candidate) as std::max takes it: the candidate only when it is larger.
        const Double2 candidate = pk + rel * (p2 - pk);
        pk = candidate > p2 ? candidate : p2;

        if (bandSignal != nullptr)
            bandSignal[i] = (float) bandSample;

        if (numSplitChannels == 2)
        {
            const Double2 d { (double) split->input[0][i], (double) split->input[1][i] };
            const Double2 complementary = d - splitPair.lowPass (d);
            split->band[0][i] = (float) complementary[0];
            split->band[1][i] = (float) complementary[1];
        }
        else if (numSplitChannels == 1)
        {
            const auto d = (double) split->input[0][i];
            split->band[0][i] = (float) (d - splitSingle.processLowPass (d));
        }

        if (nextGrid < numGrid && gridOffsets[nextGrid] == i)
        {
            bandPeaks[nextGrid] = pk[0];
            fullPeaks[nextGrid] = pk[1];
            ++nextGrid;
        }
    }

    first.store (band.highPass1, fullHighPass);
    band.highPass2 = hp2;
    band.lowPass = lp;

    if (numSplitChannels == 2)
        splitPair.store (split0, split1);
    else if (numSplitChannels == 1)
        split0 = splitSingle;

    for (int p = 0; p < 2; ++p)
    {
        power1[p] = p1[p];
        power2[p] = p2[p];
        peak[p] = pk[p];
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

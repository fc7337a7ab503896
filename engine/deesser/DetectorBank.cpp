#include "engine/deesser/DetectorBank.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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
    const auto lowerEdge = std::min (bandFrequency, 0.45 * rate);
    const auto upperEdge = std::min (std::max (bandTopFrequency, 1.25 * bandFrequency), 0.45 * rate);
    bandHighPass1.design (lowerEdge, rate);
    bandHighPass2.design (lowerEdge, rate);
    bandLowPass.design (upperEdge, rate);
}

void DetectorBank::clear() noexcept
{
    bandHighPass1.reset();
    bandHighPass2.reset();
    bandLowPass.reset();
    fullHighPass.reset();

    for (int p = 0; p < 2; ++p)
        power1[p] = power2[p] = peak[p] = 0.0;
}

void DetectorBank::flushDenormals() noexcept
{
    bandHighPass1.flushDenormals();
    bandHighPass2.flushDenormals();
    bandLowPass.flushDenormals();
    fullHighPass.flushDenormals();

    for (int p = 0; p < 2; ++p)
    {
        for (auto* v : { &power1[p], &power2[p], &peak[p] })
            if (std::abs (*v) < 1.0e-15)
                *v = 0.0;
    }
}

#if defined(__SSE2__)
// Two sections stepped side by side, lane for lane the same arithmetic as
// TptFilter::processSample, so the results are bit for bit those of two scalar sections.
struct TptSectionPair
{
    __m128d a1, a2, a3, k, ic1, ic2;

    TptSectionPair (const TptFilter& x, const TptFilter& y) noexcept
        : a1 (_mm_set_pd (y.a1, x.a1)), a2 (_mm_set_pd (y.a2, x.a2)), a3 (_mm_set_pd (y.a3, x.a3)),
          k (_mm_set_pd (y.k, x.k)), ic1 (_mm_set_pd (y.ic1, x.ic1)), ic2 (_mm_set_pd (y.ic2, x.ic2))
    {
    }

    void store (TptFilter& x, TptFilter& y) const noexcept
    {
        x.ic1 = _mm_cvtsd_f64 (ic1);
        y.ic1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (ic1, ic1));
        x.ic2 = _mm_cvtsd_f64 (ic2);
        y.ic2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (ic2, ic2));
    }

    // Returns the low-pass output of both lanes; bp receives the band-pass output.
    inline __m128d step (__m128d input, __m128d& bp) noexcept
    {
        const auto two = _mm_set1_pd (2.0);
        const auto d = _mm_sub_pd (input, ic2);
        bp = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, d));
        const auto lp = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, d));
        ic1 = _mm_sub_pd (_mm_mul_pd (two, bp), ic1);
        ic2 = _mm_sub_pd (_mm_mul_pd (two, lp), ic2);
        return lp;
    }

    inline __m128d highPass (__m128d input) noexcept
    {
        __m128d bp;
        const auto lp = step (input, bp);
        return _mm_sub_pd (_mm_sub_pd (input, _mm_mul_pd (k, bp)), lp);
    }

    inline __m128d lowPass (__m128d input) noexcept
    {
        __m128d bp;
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
    const auto env = _mm_set1_pd (envelopeCoefficient);
    const auto rel = _mm_set1_pd (releaseCoefficient);
    auto p1 = _mm_set_pd (power1[1], power1[0]);
    auto p2 = _mm_set_pd (power2[1], power2[0]);
    auto pk = _mm_set_pd (peak[1], peak[0]);
    int nextGrid = 0;

    TptSectionPair first (bandHighPass1, fullHighPass);
    auto hp2 = bandHighPass2, lp = bandLowPass;

    TptFilter unused;
    TptFilter& split0 = numSplitChannels > 0 ? *split->lowPass[0] : unused;
    TptFilter& split1 = numSplitChannels > 1 ? *split->lowPass[1] : unused;
    TptSectionPair splitPair (split0, split1);
    auto splitSingle = split0;

    for (int i = 0; i < n; ++i)
    {
        const auto x = (double) input[i];
        const auto highPassed = first.highPass (_mm_set1_pd (x));
        const auto band = lp.processLowPass (hp2.processHighPass (_mm_cvtsd_f64 (highPassed)));
        const auto s = _mm_move_sd (highPassed, _mm_set_sd (band)); // (band, full)

        p1 = _mm_add_pd (p1, _mm_mul_pd (env, _mm_sub_pd (_mm_mul_pd (s, s), p1)));
        p2 = _mm_add_pd (p2, _mm_mul_pd (env, _mm_sub_pd (p1, p2)));
        // max (p2, candidate) as std::max takes it: the candidate only when it is larger.
        pk = _mm_max_pd (_mm_add_pd (pk, _mm_mul_pd (rel, _mm_sub_pd (p2, pk))), p2);

        if (bandSignal != nullptr)
            bandSignal[i] = (float) band;

        if (numSplitChannels == 2)
        {
            const auto d = _mm_set_pd ((double) split->input[1][i], (double) split->input[0][i]);
            const auto low = splitPair.lowPass (d);
            const auto complementary = _mm_sub_pd (d, low);
            split->band[0][i] = (float) _mm_cvtsd_f64 (complementary);
            split->band[1][i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (complementary, complementary));
        }
        else if (numSplitChannels == 1)
        {
            const auto d = (double) split->input[0][i];
            split->band[0][i] = (float) (d - splitSingle.processLowPass (d));
        }

        if (nextGrid < numGrid && gridOffsets[nextGrid] == i)
        {
            bandPeaks[nextGrid] = _mm_cvtsd_f64 (pk);
            fullPeaks[nextGrid] = _mm_cvtsd_f64 (_mm_unpackhi_pd (pk, pk));
            ++nextGrid;
        }
    }

    first.store (bandHighPass1, fullHighPass);
    bandHighPass2 = hp2;
    bandLowPass = lp;

    if (numSplitChannels == 2)
        splitPair.store (split0, split1);
    else if (numSplitChannels == 1)
        split0 = splitSingle;

    power1[0] = _mm_cvtsd_f64 (p1);
    power1[1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (p1, p1));
    power2[0] = _mm_cvtsd_f64 (p2);
    power2[1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (p2, p2));
    peak[0] = _mm_cvtsd_f64 (pk);
    peak[1] = _mm_cvtsd_f64 (_mm_unpackhi_pd (pk, pk));
}
#else
template <int numSplitChannels, typename SampleType>
void DetectorBank::runImpl (const SampleType* input, int n, const int* gridOffsets, int numGrid,
                            double* bandPeaks, double* fullPeaks, float* bandSignal,
                            const ComplementarySplit* split) noexcept
{
    const auto env = envelopeCoefficient;
    const auto rel = releaseCoefficient;

    // The two paths are kept as pairs so that the envelope updates run side by side.
    double p1[2] = { power1[0], power1[1] };
    double p2[2] = { power2[0], power2[1] };
    double pk[2] = { peak[0], peak[1] };
    int nextGrid = 0;

    // Local copies: the stores to the outputs could otherwise alias the filter states and
    // keep them in memory.
    auto hp1 = bandHighPass1, hp2 = bandHighPass2, lp = bandLowPass, full = fullHighPass;
    TptFilter splitLowPass[2];

    for (int c = 0; c < numSplitChannels; ++c)
        splitLowPass[c] = *split->lowPass[c];

    for (int i = 0; i < n; ++i)
    {
        const auto x = (double) input[i];
        const double s[2] = { lp.processLowPass (hp2.processHighPass (hp1.processHighPass (x))),
                              full.processHighPass (x) };

        for (int p = 0; p < 2; ++p)
        {
            p1[p] += env * (s[p] * s[p] - p1[p]);
            p2[p] += env * (p1[p] - p2[p]);
            pk[p] = std::max (p2[p], pk[p] + rel * (p2[p] - pk[p]));
        }

        if (bandSignal != nullptr)
            bandSignal[i] = (float) s[0];

        for (int c = 0; c < numSplitChannels; ++c)
        {
            const auto d = (double) split->input[c][i];
            split->band[c][i] = (float) (d - splitLowPass[c].processLowPass (d));
        }

        if (nextGrid < numGrid && gridOffsets[nextGrid] == i)
        {
            bandPeaks[nextGrid] = pk[0];
            fullPeaks[nextGrid] = pk[1];
            ++nextGrid;
        }
    }

    bandHighPass1 = hp1;
    bandHighPass2 = hp2;
    bandLowPass = lp;
    fullHighPass = full;

    for (int c = 0; c < numSplitChannels; ++c)
        *split->lowPass[c] = splitLowPass[c];

    for (int p = 0; p < 2; ++p)
    {
        power1[p] = p1[p];
        power2[p] = p2[p];
        peak[p] = pk[p];
    }
}

#endif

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

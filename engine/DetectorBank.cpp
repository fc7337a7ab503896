/*
 * Measures two levels of one signal side by side: the power inside the sibilance band and the
 * power of nearly the full range. Each sample goes through both filter paths, then through two
 * smoothing stages and a peak follower, and the peaks are copied out at the grid offsets the
 * caller asks for. prepare sets the rate that the filter designs and coefficients depend on, so it
 * comes before setBand and run. State carries over between runs, which lets a signal be passed in
 * pieces of any length.
 */
#include "engine/DetectorBank.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
DetectorBank::DetectorBank() noexcept = default;

void DetectorBank::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    // A time constant of 40 microseconds: at 48000 Hz that is 1.92 samples, giving a coefficient
    // of about 0.41. The release below uses 5 ms, or 240 samples, giving about 0.0042.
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
    // An exact comparison is enough here: it saves the filter design when the caller repeats the
    // same edges.
    if (frequency == bandFrequency && bandTop == bandTopFrequency)
        return;

    bandFrequency = frequency;
    bandTopFrequency = bandTop;
    designBand();
}

void DetectorBank::designBand() noexcept
{
    const auto lowerEdge = std::min (bandFrequency, 0.45 * rate);
    // The upper edge stays at least a quarter above the lower setting and below 0.45 of the rate.
    // At 48000 Hz, 12000 with a top of 11000 gives 15000; the cap would be 21600.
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

template <typename SampleType>
void DetectorBank::runImpl (const SampleType* input, int n, const int* gridOffsets, int numGrid,
                            double* bandPeaks, double* fullPeaks, float* bandSignal) noexcept
{
    const auto env = envelopeCoefficient;
    const auto rel = releaseCoefficient;

    // The two paths are kept as pairs so that the envelope updates run side by side.
    double p1[2] = { power1[0], power1[1] };
    double p2[2] = { power2[0], power2[1] };
    double pk[2] = { peak[0], peak[1] };
    int nextGrid = 0;

    for (int i = 0; i < n; ++i)
    {
        const auto x = (double) input[i];
        const double s[2] = { bandLowPass.processSample (bandHighPass2.processSample (bandHighPass1.processSample (x))),
                              fullHighPass.processSample (x) };

        for (int p = 0; p < 2; ++p)
        {
            p1[p] += env * (s[p] * s[p] - p1[p]);
            p2[p] += env * (p1[p] - p2[p]);
            // Rises to the smoothed power at once and falls towards it with the release
            // coefficient: when p2 is the larger, the second term stays below it and max picks p2.
            pk[p] = std::max (p2[p], pk[p] + rel * (p2[p] - pk[p]));
        }

        if (bandSignal != nullptr)
            bandSignal[i] = (float) s[0];

        // The offsets must ascend and lie below n. One that is passed over never matches, and it
        // would hold back those after it.
        if (nextGrid < numGrid && gridOffsets[nextGrid] == i)
        {
            bandPeaks[nextGrid] = pk[0];
            fullPeaks[nextGrid] = pk[1];
            ++nextGrid;
        }
    }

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
    runImpl (input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal);
}

void DetectorBank::run (const float* input, int n, const int* gridOffsets, int numGrid,
                        double* bandPeaks, double* fullPeaks, float* bandSignal) noexcept
{
    runImpl (input, n, gridOffsets, numGrid, bandPeaks, fullPeaks, bandSignal);
}
} // namespace keldaro

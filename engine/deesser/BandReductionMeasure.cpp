/*
 * Compares the energy of the sibilance band before and after the engine's gain. pushBand stores
 * the detector's band signal and notes where the block began; process then reads that ring
 * lookaheadSamples earlier and subtracts the filtered removed signal. For this reason each process
 * call belongs to the pushBand just before it, with the same n. Two running energies come out of
 * it, and computeReductionDb turns their ratio into decibels.
 */
#include "engine/deesser/BandReductionMeasure.h"

#include "engine/dsp/GainMath.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
BandReductionMeasure::BandReductionMeasure() = default;

void BandReductionMeasure::prepare (double sampleRate, int maxLookaheadSamples)
{
    rate = sampleRate;
    int size = 1;

    // The extra 64 samples leave room for the newest block next to the oldest delayed one. At
    // 48000 Hz a look-ahead of 240 needs 304 and gets 512.
    while (size < maxLookaheadSamples + 64)
        size *= 2;

    ring.assign ((size_t) size, 0.0f);
    mask = size - 1;
    energyCoefficient = 1.0 - std::exp (-1.0 / (0.05 * rate));
    unityResetSamples = (int64_t) std::llround (0.25 * rate);
    reset();
}

void BandReductionMeasure::reset() noexcept
{
    bandFilter.reset();
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    blockStart = 0;
    energyBefore = 0.0;
    energyAfter = 0.0;
    unityRunSamples = 0;
}

void BandReductionMeasure::design (double frequency, double bandTop) noexcept
{
    bandFilter.design (frequency, bandTop, rate);
}

void BandReductionMeasure::pushBand (const float* band, int n) noexcept
{
    if (ring.empty())
        return;

    // process counts its delay from here, because writeIndex has already moved past the block by
    // then.
    blockStart = writeIndex;

    // At most two runs: up to the end of the ring, then from its start.
    const auto size = mask + 1;
    const auto first = std::min (n, size - writeIndex);
    std::copy_n (band, first, ring.begin() + writeIndex);
    std::copy_n (band + first, n - first, ring.begin());

    writeIndex = (writeIndex + n) & mask;
}

bool BandReductionMeasure::filtersAtRest() const noexcept
{
    return bandFilter.isAtRest();
}

void BandReductionMeasure::process (const double* removed, int n, int lookaheadSamples, bool allGainsUnity) noexcept
{
    if (ring.empty() || n <= 0)
        return;

    const auto c = energyCoefficient;
    const auto keep = 1.0 - c;
    const auto readStart = blockStart - lookaheadSamples;
    auto before = energyBefore;
    auto after = energyAfter;

    // Nothing removed and the filters at rest: the removed band is 0, only the energies move.
    bool nothingRemoved = filtersAtRest();

    // With a null pointer the loop does not run, and the state of the filters decides alone: while
    // they still ring, the full path below has to run.
    for (int i = 0; i < n && nothingRemoved && removed != nullptr; ++i)
        nothingRemoved = removed[i] == 0.0;

    if (nothingRemoved)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto b = (double) ring[(size_t) ((readStart + i) & mask)];
            const auto b2 = b * b;
            before = before * keep + c * b2;
            // Both energies get the same input, but they keep their old difference, which only
            // fades with the time constant.
            after = after * keep + c * b2;
        }
    }
    else
    {
        // One chain per sample. (Staggering its stages in time, as the detector's pass does,
        // measured slower here: the recursions already overlap across samples.)
        // Local copies keep the filter states in registers.
        auto hp1 = bandFilter.highPass1, hp2 = bandFilter.highPass2, lp = bandFilter.lowPass;

        for (int i = 0; i < n; ++i)
        {
            const auto b = (double) ring[(size_t) ((readStart + i) & mask)];
            const auto r = removed != nullptr ? removed[i] : 0.0;
            const auto rb = SibilanceBand::processSample (hp1, hp2, lp, r);
            const auto kept = b - rb;
            before = before * keep + c * b * b;
            after = after * keep + c * kept * kept;
        }

        bandFilter.highPass1 = hp1;
        bandFilter.highPass2 = hp2;
        bandFilter.lowPass = lp;
    }

    energyBefore = before;
    energyAfter = after;

    unityRunSamples = allGainsUnity ? unityRunSamples + n : 0;

    if (unityRunSamples >= unityResetSamples)
    {
        // Setting the energies equal makes the reading exactly 0, where the fading difference
        // would only approach it. This repeats with every further block of the run.
        energyAfter = energyBefore;
        bandFilter.reset();
    }
}

void BandReductionMeasure::flushDenormals() noexcept
{
    bandFilter.flushDenormals();

    if (std::abs (energyBefore) < 1.0e-15)
        energyBefore = 0.0;

    if (std::abs (energyAfter) < 1.0e-15)
        energyAfter = 0.0;
}

float BandReductionMeasure::computeReductionDb() const noexcept
{
    if (energyAfter == energyBefore)
        return 0.0f;

    constexpr double tenLog10Of2 = 3.010299956639812;
    // 10 log10 (x) equals 3.0103 log2 (x), so half the energy reads about -3.01 dB. The small
    // offset keeps the logarithm finite when an energy is 0.
    return (float) (tenLog10Of2 * (fastLog2 (energyAfter + 1.0e-20) - fastLog2 (energyBefore + 1.0e-20)));
}
} // namespace keldaro

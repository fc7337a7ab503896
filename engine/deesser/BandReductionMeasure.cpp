#include "engine/deesser/BandReductionMeasure.h"

#include "engine/dsp/GainMath.h"
#include "engine/dsp/VectorPath.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
typedef double Double2 __attribute__ ((vector_size (16)));

// The measure's pass, staggered as the detector's (DetectorBank.cpp): stage 0 is the band's
// first high-pass, 1 the second, 2 the low-pass, 3 the two energies; each stage works on the
// sample the stage before finished in the last step, so their recursions overlap instead of
// forming one chain per sample. The sections are TptFilter's own steps and the energies a
// pair with the scalar arithmetic in each lane: every value is bit for bit that of the plain
// per-sample chain.
struct MeasurePass
{
    static constexpr int lastStage = 3;

    TptFilter highPass1, highPass2, lowPass;
    double firstHighPassed = 0.0, secondHighPassed = 0.0, removedBand = 0.0;
    Double2 energy {}, keep {}, c {}; // (before, after)
};

template <bool ramp>
KELDARO_SHARED_BODY void stepMeasurePass (MeasurePass& p, const float* ring, int mask, int readStart,
                                          const double* removed, int n, int t) noexcept
{
    const auto stageActive = [n, t] (int stage) { return ! ramp || (t >= stage && t - stage < n); };

    // Stage 3: what the band held before (the delayed band signal) and what it keeps after the
    // removed part went through the band filter.
    if (stageActive (3))
    {
        const auto b = (double) ring[(size_t) ((readStart + t - 3) & mask)];
        const Double2 v { b, b - p.removedBand };
        p.energy = p.energy * p.keep + p.c * v * v;
    }

    if (stageActive (2))
        p.removedBand = p.lowPass.processLowPass (p.secondHighPassed);

    if (stageActive (1))
        p.secondHighPassed = p.highPass2.processHighPass (p.firstHighPassed);

    if (stageActive (0))
        p.firstHighPassed = p.highPass1.processHighPass (removed != nullptr ? removed[t] : 0.0);
}

KELDARO_SHARED_BODY void runMeasurePass (MeasurePass& p, const float* ring, int mask, int readStart,
                                         const double* removed, int n) noexcept
{
    constexpr auto depth = MeasurePass::lastStage;
    int t = 0;

    for (; t < std::min (depth, n); ++t)
        stepMeasurePass<true> (p, ring, mask, readStart, removed, n, t);

    for (; t < n; ++t)
        stepMeasurePass<false> (p, ring, mask, readStart, removed, n, t);

    for (; t < n + depth; ++t)
        stepMeasurePass<true> (p, ring, mask, readStart, removed, n, t);
}

void runMeasurePassPlain (MeasurePass& __restrict p, const float* ring, int mask, int readStart, const double* removed, int n) noexcept
{
    runMeasurePass (p, ring, mask, readStart, removed, n);
}

KELDARO_AVX2_BUILD void runMeasurePassAvx2 (MeasurePass& __restrict p, const float* ring, int mask, int readStart,
                                            const double* removed, int n) noexcept
{
    runMeasurePass (p, ring, mask, readStart, removed, n);
}
} // namespace

BandReductionMeasure::BandReductionMeasure() = default;

void BandReductionMeasure::prepare (double sampleRate, int maxLookaheadSamples)
{
    rate = sampleRate;
    int size = 1;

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

    for (int i = 0; i < n && nothingRemoved && removed != nullptr; ++i)
        nothingRemoved = removed[i] == 0.0;

    if (nothingRemoved)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto b = (double) ring[(size_t) ((readStart + i) & mask)];
            const auto b2 = b * b;
            before = before * keep + c * b2;
            after = after * keep + c * b2;
        }
    }
    else
    {
        MeasurePass pass { bandFilter.highPass1, bandFilter.highPass2, bandFilter.lowPass };
        pass.energy = Double2 { before, after };
        pass.keep = Double2 { keep, keep };
        pass.c = Double2 { c, c };

        if (VectorPath::useAvx2())
            runMeasurePassAvx2 (pass, ring.data(), mask, readStart, removed, n);
        else
            runMeasurePassPlain (pass, ring.data(), mask, readStart, removed, n);

        bandFilter.highPass1 = pass.highPass1;
        bandFilter.highPass2 = pass.highPass2;
        bandFilter.lowPass = pass.lowPass;
        before = pass.energy[0];
        after = pass.energy[1];
    }

    energyBefore = before;
    energyAfter = after;

    unityRunSamples = allGainsUnity ? unityRunSamples + n : 0;

    if (unityRunSamples >= unityResetSamples)
    {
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
    return (float) (tenLog10Of2 * (fastLog2 (energyAfter + 1.0e-20) - fastLog2 (energyBefore + 1.0e-20)));
}
} // namespace keldaro

#pragma once

#include "engine/dsp/SibilanceBand.h"

#include <cstdint>
#include <vector>

namespace keldaro
{
// How many dB the sibilance band lost, in the signal the detector sees (mid, or side in Side
// mode). The detector's band signal is delayed to line up with what is heard ("before"); what
// the engine removed goes through the same band filter, and two 50 ms energies of before and
// of before minus the removed band give the reading. After 250 ms in which nothing was
// touched the reading returns to exactly 0 dB.
class BandReductionMeasure
{
public:
    static constexpr int maxBlockSize = 32;

    BandReductionMeasure();

    // Sizes the delay ring for look-aheads up to maxLookaheadSamples and sets the time
    // constants. Allocates: call from prepare only.
    void prepare (double sampleRate, int maxLookaheadSamples);

    // Zeroes the filters, the ring, the energies and the unity run.
    void reset() noexcept;

    // The band of the detectors (see SibilanceBand for the edges).
    void design (double frequency, double bandTop) noexcept;

    // Appends one sub-block (at most maxBlockSize samples) of the detector's band signal.
    void pushBand (const float* band, int n) noexcept;

    // Measures the sub-block last pushed. removed holds what the output lost in the detector's
    // domain (null when nothing was removed); allGainsUnity says that no gain moved in this
    // sub-block. lookaheadSamples is the engine's look-ahead (at most maxLookaheadSamples).
    void process (const double* removed, int n, int lookaheadSamples, bool allGainsUnity) noexcept;

    // Sets filter states and energies of magnitude below 1e-15 to 0.
    void flushDenormals() noexcept;

    // 10 log10 of the ratio of the energies after and before; 0 when they are equal.
    float computeReductionDb() const noexcept;

    double getEnergyBefore() const noexcept { return energyBefore; }
    double getEnergyAfter() const noexcept { return energyAfter; }
    int64_t getUnityRunSamples() const noexcept { return unityRunSamples; }
    int64_t getUnityResetSamples() const noexcept { return unityResetSamples; }
    int getRingSize() const noexcept { return (int) ring.size(); }

private:
    double rate = 48000.0;
    SibilanceBand bandFilter;
    std::vector<float> ring;
    int mask = 0;
    int writeIndex = 0;
    int blockStart = 0;
    double energyBefore = 0.0;
    double energyAfter = 0.0;
    double energyCoefficient = 0.0;
    int64_t unityRunSamples = 0;
    int64_t unityResetSamples = 12000;

    bool filtersAtRest() const noexcept;
};
} // namespace keldaro

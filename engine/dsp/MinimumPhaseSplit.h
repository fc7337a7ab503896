#pragma once

#include "engine/dsp/TptFilter.h"

namespace keldaro
{
// The minimum-phase band split of Split mode: per channel a second-order Butterworth low-pass
// at the crossover; the band is the signal minus its low part, so low part plus band gives the
// signal back exactly. Costs no latency, but the complementary band rises about 2 dB above
// unity near and above the crossover.
class MinimumPhaseSplit
{
public:
    static constexpr int maxChannels = 2;

    // Where Split divides the voice for a sibilance band starting at frequency: a ninth
    // below it, never below 1500 Hz and never above 0.4 times the rate.
    static double crossoverFrequency (double frequency, double sampleRate) noexcept;

    // Designs both channels' low-passes at the crossover (clamped to 0.45 times the rate).
    void design (double crossoverHz, double sampleRate) noexcept;

    // The band of one sample of a channel.
    inline float processSample (int channel, float input) noexcept
    {
        const auto d = (double) input;
        return (float) (d - lowPass[channel].processLowPass (d));
    }

    // The band of n samples of a channel.
    void process (int channel, const float* input, float* band, int n) noexcept;

    // Both channels at once (the same result as two process calls).
    void processStereo (const float* input0, const float* input1, float* band0, float* band1, int n) noexcept;

    void clear() noexcept;
    void flushDenormals() noexcept;

    const TptFilter& getLowPass (int channel) const noexcept { return lowPass[channel]; }

    // For running the split inside another filter pass (the detector's).
    TptFilter& getLowPassForRunning (int channel) noexcept { return lowPass[channel]; }

private:
    TptFilter lowPass[maxChannels] { TptFilter (TptFilter::Type::lowPass), TptFilter (TptFilter::Type::lowPass) };
};
} // namespace keldaro

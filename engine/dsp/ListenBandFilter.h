#pragma once

#include "engine/dsp/TptFilter.h"

namespace keldaro
{
// What listen Band lets through: per channel the detectors' sibilance band (two high-pass
// sections at the band's lower edge, then a low-pass at its top) over the delayed signal.
class ListenBandFilter
{
public:
    static constexpr int maxChannels = 2;

    // The band of the detectors: from min (frequency, 0.45 rate) to
    // min (max (bandTop, 1.25 frequency), 0.45 rate).
    static double lowerEdge (double frequency, double sampleRate) noexcept;
    static double upperEdge (double frequency, double bandTop, double sampleRate) noexcept;

    ListenBandFilter() noexcept;

    void design (double frequency, double bandTop, double sampleRate) noexcept;

    inline float processSample (int channel, float input) noexcept
    {
        auto& c = chains[channel];
        return (float) c.lowPass.processLowPass (c.highPass2.processHighPass (c.highPass1.processHighPass ((double) input)));
    }

    void process (int channel, const float* input, float* band, int n) noexcept;

    void clear() noexcept;
    void flushDenormals() noexcept;

private:
    struct Chain
    {
        TptFilter highPass1 { TptFilter::Type::highPass };
        TptFilter highPass2 { TptFilter::Type::highPass };
        TptFilter lowPass { TptFilter::Type::lowPass };
    };

    Chain chains[maxChannels];
};
} // namespace keldaro

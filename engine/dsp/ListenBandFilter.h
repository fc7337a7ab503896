#pragma once

#include "engine/dsp/SibilanceBand.h"

namespace keldaro
{
// What listen Band lets through: per channel the detectors' sibilance band over the delayed
// signal.
class ListenBandFilter
{
public:
    static constexpr int maxChannels = 2;

    ListenBandFilter() noexcept;

    void design (double frequency, double bandTop, double sampleRate) noexcept;

    void process (int channel, const float* input, float* band, int n) noexcept;

    void clear() noexcept;
    void flushDenormals() noexcept;

private:
    SibilanceBand chains[maxChannels];
};
} // namespace keldaro

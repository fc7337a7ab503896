#pragma once

#include "engine/dsp/SibilanceBand.h"

namespace keldaro
{
// One level detector: the sibilance band (SibilanceBand: a fourth-order high-pass at the band's
// lower edge, then a second-order low-pass at its top) and the full band (a high-pass at 80 Hz), each
// followed by two 40 us smoothing stages of the squared signal and a peak that follows rises
// at once and falls with a 5 ms one-pole.
class DetectorBank
{
public:
    DetectorBank() noexcept;

    // Stores the rate, designs the full band and the default band (3000 to 11000 Hz) and
    // clears every state.
    void prepare (double sampleRate) noexcept;

    // Designs the band for its lower edge and top; the top stays at least a quarter above the
    // lower edge and both stay at or below 0.45 times the rate. Does nothing when both edges
    // equal the design in force.
    void setBand (double frequency, double bandTop) noexcept;

    void clear() noexcept;
    void flushDenormals() noexcept;

    // Runs n samples. For each of the numGrid grid offsets (ascending, below n) the band and
    // full-band peaks after that sample are written to bandPeaks and fullPeaks. bandSignal,
    // when not null, receives the band signal of every sample.
    void run (const double* input, int n, const int* gridOffsets, int numGrid,
              double* bandPeaks, double* fullPeaks, float* bandSignal) noexcept;
    void run (const float* input, int n, const int* gridOffsets, int numGrid,
              double* bandPeaks, double* fullPeaks, float* bandSignal) noexcept;

    // Up to two further low-pass sections that run in the same pass, each over its own float
    // input, writing input minus low-pass (the complementary band) as float. Running them in
    // the detector's loop lets their recursions overlap with the detector's.
    struct ComplementarySplit
    {
        TptFilter* lowPass[2] {};
        const float* input[2] {};
        float* band[2] {};
        int numChannels = 0;
    };

    void run (const double* input, int n, const int* gridOffsets, int numGrid,
              double* bandPeaks, double* fullPeaks, float* bandSignal, const ComplementarySplit& split) noexcept;

    const TptFilter& getBandHighPass() const noexcept { return band.highPass1; }
    const TptFilter& getBandLowPass() const noexcept { return band.lowPass; }

private:
    template <int numSplitChannels, typename SampleType>
    void runImpl (const SampleType* input, int n, const int* gridOffsets, int numGrid,
                  double* bandPeaks, double* fullPeaks, float* bandSignal, const ComplementarySplit* split) noexcept;

    void designBand() noexcept;

    SibilanceBand band;
    TptFilter fullHighPass { TptFilter::Type::highPass };

    double rate = 48000.0;
    double bandFrequency = 3000.0;
    double bandTopFrequency = 11000.0;
    double envelopeCoefficient = 0.0;
    double releaseCoefficient = 0.0;

    // Index 0 the band path, 1 the full-band path.
    double power1[2] {};
    double power2[2] {};
    double peak[2] {};
};
} // namespace keldaro

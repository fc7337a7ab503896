#pragma once

#include <vector>

namespace keldaro
{
// The modified Bessel function of the first kind, order 0 (power series).
double besselI0 (double x) noexcept;

// A linear-phase FIR high-pass: the band above the crossover, split off without phase
// distortion. A Kaiser-windowed sinc low-pass (beta 6) is designed and its complement (the
// centre tap's delayed input minus the low-pass) is what the filter outputs. The latency is the
// centre tap, (taps - 1) / 2 samples; the engine feeds it the input delayed by the look-ahead
// minus that latency so that the band lines up with the delayed signal.
//
// Two coefficient sets are kept: a new design is written into the inactive one and then made
// active, so a redesign between two blocks never exposes a half-written set.
class LinearPhaseSplitter
{
public:
    // The largest number of samples one process call takes (one engine sub-block).
    static constexpr int maxBlockSize = 32;

    // The taps at the highest rate the engine runs at (192 kHz).
    static constexpr int maxTaps = 193;

    LinearPhaseSplitter();

    // The tap count used at a rate: nearest (rate / 1000) with the lowest bit set.
    static int tapsForRate (double rate) noexcept;

    // Sizes and clears everything for a rate and channel count (clamped to 1..2); no design,
    // so the band is silent until design() runs. Allocates: call from prepare only.
    void prepare (double rate, int numChannels);

    // Designs the split at a crossover in Hz. A crossover that is not a positive finite number
    // leaves the design in force.
    void design (double crossoverHz) noexcept;

    // Appends n samples (at most maxBlockSize) to a channel's history and, when output is not
    // null, writes the band of those samples there.
    void process (int channel, const float* input, int n, float* output) noexcept;

    // Both channels at once, with output (faster than two calls, same result). Needs two
    // prepared channels.
    void processStereo (const float* input0, const float* input1, int n, float* output0, float* output1) noexcept;

    // Replaces a channel's history by taps - 1 samples, oldest first: what the history would
    // hold had the filter been fed those samples all along.
    void setHistory (int channel, const float* samples) noexcept;

    // Zeroes the histories (the design stays).
    void reset() noexcept;

    int getNumTaps() const noexcept { return numTaps; }
    int getLatency() const noexcept { return latency; }
    int getNumChannels() const noexcept { return numChannels; }
    double getRate() const noexcept { return rate; }
    double getDesignedCrossoverHz() const noexcept { return designedCrossoverHz; }
    bool hasDesign() const noexcept { return designedCrossoverHz > 0.0; }

    // The band taps in use, and the low-pass prototype of the last design (numTaps values).
    const float* getCoefficients() const noexcept { return coefficients[activeSet].data(); }
    const double* getPrototype() const noexcept { return prototype.data(); }
    const double* getWindow() const noexcept { return window.data(); }

private:
    // Room after the taps - 1 history samples: one block plus slack.
    static constexpr int historyExtra = 39;

    int numTaps = 0;
    int latency = 0;
    int numChannels = 0;
    int activeSet = 0;
    double rate = 48000.0;
    double designedCrossoverHz = -1.0;
    std::vector<double> window;
    std::vector<double> prototype;
    std::vector<float> coefficients[2];
    std::vector<float> history[2];

    void filterBlock (float* buffer, int n, float* output) const noexcept;
};
} // namespace keldaro

#pragma once

#include "engine/feeds/SampleFifo.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <functional>

namespace keldaro
{
// The editor's analyser of the processor's two sample FIFOs: drains them in step, keeps the
// latest 2048 samples of each, and every 512 new samples computes 1024-bin spectra in dB of
// the dry and the processed signal. Message thread only.
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;   // 2048
    static constexpr int numBins = fftSize / 2;     // 1024
    static constexpr int batchSize = 1024;
    static constexpr int hopSize = 512;

    SpectrumAnalyser();

    // Reads everything both FIFOs hold in step (batches of up to 1024 samples), then discards
    // what only one of them holds so that both rings cover the same stretch of time. A rate
    // above 0 becomes the analyser's rate. Returns true when at least one spectrum was computed.
    bool pull (SampleFifo& dry, SampleFifo& processed, double rate);

    // Called with every batch of dry samples pull() reads (not the discarded ones).
    std::function<void (const float*, int)> sampleTap;

    // What the spectrum display reads: bin k lies at k x sampleRate / 2048 Hz.
    std::array<float, numBins> inputSpectrumDb;
    std::array<float, numBins> outputSpectrumDb;
    int spectrumCount = 0;
    double sampleRate = 48000.0;

    int getRingPosition() const noexcept { return ringPosition; }
    int getNewSamples() const noexcept   { return newSamples; }

private:
    void analyse();

    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> window;
    std::array<float, fftSize> inputRing {};
    std::array<float, fftSize> outputRing {};

    // Both rings go through one complex transform: the dry signal as the real part, the
    // processed one as the imaginary part.
    std::array<juce::dsp::Complex<float>, fftSize> fftInput {};
    std::array<juce::dsp::Complex<float>, fftSize> fftBuffer {};
    std::array<float, batchSize> readBuffer {};
    int ringPosition = 0;
    int newSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};
} // namespace keldaro

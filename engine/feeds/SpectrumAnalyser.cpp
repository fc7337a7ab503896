#include "engine/feeds/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
constexpr float powerScale = 1.0f / (512.0f * 512.0f);
constexpr float tenOverLn10 = 4.342944819032518f;

void writeToRing (std::array<float, SpectrumAnalyser::fftSize>& ring, int position, const float* samples, int n) noexcept
{
    const auto first = std::min (n, SpectrumAnalyser::fftSize - position);
    std::copy (samples, samples + first, ring.begin() + position);
    std::copy (samples + first, samples + n, ring.begin());
}

void discard (SampleFifo& fifo, float* scratch, int scratchSize) noexcept
{
    fifo.read (scratch, scratchSize);
}
} // namespace

SpectrumAnalyser::SpectrumAnalyser()
{
    inputSpectrumDb.fill (-120.0f);
    outputSpectrumDb.fill (-120.0f);

    // Hann window, computed in single precision; 0 at both ends.
    for (int n = 0; n < fftSize; ++n)
        window[(std::size_t) n] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) n / (float) (fftSize - 1));
}

bool SpectrumAnalyser::pull (SampleFifo& dry, SampleFifo& processed, double rate)
{
    if (rate > 0.0)
        sampleRate = rate;

    auto analysed = false;

    for (;;)
    {
        const auto n = std::min ({ processed.getNumReady(), dry.getNumReady(), batchSize });

        if (n <= 0)
            break;

        const auto got = dry.read (readBuffer.data(), n);

        if (sampleTap)
            sampleTap (readBuffer.data(), got);

        writeToRing (inputRing, ringPosition, readBuffer.data(), got);

        // The processed FIFO held at least n samples, so this reads as many as the dry one did.
        processed.read (readBuffer.data(), got);
        writeToRing (outputRing, ringPosition, readBuffer.data(), got);

        ringPosition = (ringPosition + got) % fftSize;
        newSamples += got;

        if (newSamples >= hopSize)
        {
            newSamples = 0;
            analyse();
            analysed = true;
        }
    }

    // Realign: a stretch that only one FIFO holds is thrown away, never shown.
    while (dry.getNumReady() > 0 && processed.getNumReady() == 0)
        discard (dry, readBuffer.data(), batchSize);

    while (processed.getNumReady() > 0 && dry.getNumReady() == 0)
        discard (processed, readBuffer.data(), batchSize);

    return analysed;
}

void SpectrumAnalyser::analyse()
{
    ++spectrumCount;

    // Unwrap both rings oldest sample first (the oldest sits at the next write position),
    // windowed, into one complex signal: dry + i x processed.
    for (int n = 0; n < fftSize; ++n)
    {
        const auto index = (std::size_t) ((ringPosition + n) & (fftSize - 1));
        const auto w = window[(std::size_t) n];
        fftInput[(std::size_t) n] = { inputRing[index] * w, outputRing[index] * w };
    }

    fft.perform (fftInput.data(), fftBuffer.data(), false);

    // The spectra of the two real signals are the even and odd conjugate-symmetric parts of the
    // one transform: X[k] = (Z[k] + conj Z[N-k]) / 2, Y[k] = (Z[k] - conj Z[N-k]) / 2i.
    //
    // The transform is unscaled: a full-scale sine through the window peaks near 512, which reads
    // 0 dB. A shown value rises at once and falls by at most 15360 / rate dB per analysis (30 dB/s
    // at one analysis per 512 samples). Levels are taken from the power, 10 log10 (|X|^2 / 512^2).
    const auto maxFall = (float) (15360.0 / sampleRate);

    const auto toDb = [] (float p) noexcept
    {
        return p > 0.0f ? std::max (tenOverLn10 * std::log (p), -120.0f) : -120.0f;
    };

    const auto power = [] (juce::dsp::Complex<float> v) noexcept
    {
        return (v.real() * v.real() + v.imag() * v.imag()) * powerScale;
    };

    const auto show = [maxFall] (float& shown, float d) noexcept
    {
        shown = d < shown ? std::max (d, shown - maxFall) : d;
    };

    for (int k = 0; k < numBins; ++k)
    {
        const auto z = fftBuffer[(std::size_t) k];
        const auto c = std::conj (fftBuffer[(std::size_t) ((fftSize - k) & (fftSize - 1))]);
        const auto x = 0.5f * (z + c);
        const auto y = 0.5f * (z - c);   // times -i, which leaves the magnitude alone

        show (inputSpectrumDb[(std::size_t) k], toDb (power (x)));
        show (outputSpectrumDb[(std::size_t) k], toDb (power (y)));
    }
}
} // namespace keldaro

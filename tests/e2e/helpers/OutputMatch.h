#pragma once

// Comparisons of what the running program sent to JACK with what it should have sent, for the
// end-to-end checks. Signals are interleaved stereo floats; a lag L says that frame i of the
// reference shows up as frame i + L of the live recording.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <cstddef>
#include <vector>

namespace keldaro::e2e
{
// A file of raw floats (interleaved stereo as the JACK client writes them); empty when unreadable.
inline std::vector<float> readRaw (const juce::File& file)
{
    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
        return {};

    std::vector<float> data (block.getSize() / sizeof (float));
    std::memcpy (data.data(), block.getData(), data.size() * sizeof (float));
    return data;
}

inline double toDb (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1e-30)); }

struct PeriodMatch
{
    int periods = 0, matched = 0;

    double share() const { return periods > 0 ? (double) matched / periods : 0.0; }
};

// Period by period over reference frames [from, to): a stall of the machine (an xrun) drops or
// repeats a period of the JACK graph, after which the live output runs whole periods early or
// late. Each period counts as matched when it equals the reference at one of the nearby
// whole-period lags (lag + k * block, |k| <= 4) to within `tolerance` of its energy (1e-6 is
// -60 dB).
inline PeriodMatch matchPeriods (const std::vector<float>& live, const std::vector<float>& reference, long long lag,
                                 size_t from, size_t to, int block, double tolerance = 1e-6)
{
    const auto liveFrames = (long long) live.size() / 2;
    const auto referenceFrames = std::min (to, reference.size() / 2);
    PeriodMatch result;

    for (size_t i0 = from; i0 + (size_t) block <= referenceFrames; i0 += (size_t) block)
    {
        ++result.periods;

        for (int k = -4; k <= 4; ++k)
        {
            const long long shift = lag + (long long) k * block;

            if ((long long) i0 + shift < 0 || (long long) i0 + shift + block > liveFrames)
                continue;

            double signal = 1e-12, error = 0.0;

            for (size_t i = i0; i < i0 + (size_t) block; ++i)
                for (size_t c = 0; c < 2; ++c)
                {
                    const double r = reference[2 * i + c];
                    const double d = live[2 * (size_t) ((long long) i + shift) + c] - r;
                    signal += r * r;
                    error += d * d;
                }

            if (error <= signal * tolerance)
            {
                ++result.matched;
                break;
            }
        }
    }

    return result;
}

// The energy of (live - reference) against the reference's over reference frames [from, to) at
// one lag, in dB.
inline double errorDb (const std::vector<float>& live, const std::vector<float>& reference, long long lag, size_t from,
                       size_t to)
{
    double signal = 0.0, error = 0.0;
    const auto liveFrames = (long long) live.size() / 2;

    for (size_t i = from; i < to && i < reference.size() / 2; ++i)
    {
        if ((long long) i + lag < 0 || (long long) i + lag >= liveFrames)
            continue;

        for (size_t c = 0; c < 2; ++c)
        {
            const double r = reference[2 * i + c];
            const double d = live[2 * (size_t) ((long long) i + lag) + c] - r;
            signal += r * r;
            error += d * d;
        }
    }

    return toDb (error / std::max (signal, 1e-30));
}

// Where channel 0 of reference frames [referenceFrom, referenceFrom + referenceLength) lies in
// live frames [liveFrom, liveFrom + liveLength), by cross-correlation through an FFT: the lag
// of the best match.
inline long long findLag (const std::vector<float>& live, size_t liveFrom, size_t liveLength,
                          const std::vector<float>& reference, size_t referenceFrom, size_t referenceLength)
{
    liveLength = std::min (liveLength, live.size() / 2 - std::min (liveFrom, live.size() / 2));
    referenceLength = std::min (referenceLength, reference.size() / 2 - std::min (referenceFrom, reference.size() / 2));

    if (liveLength < referenceLength || referenceLength == 0)
        return 0;

    int order = 1;
    while ((size_t) (1 << order) < liveLength + referenceLength)
        ++order;

    const auto size = (size_t) 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<std::complex<float>> a (size), b (size), spectrumA (size), spectrumB (size), product (size), r (size);

    for (size_t i = 0; i < liveLength; ++i)
        a[i] = live[2 * (liveFrom + i)];

    for (size_t i = 0; i < referenceLength; ++i)
        b[i] = reference[2 * (referenceFrom + i)];

    fft.perform (a.data(), spectrumA.data(), false);
    fft.perform (b.data(), spectrumB.data(), false);

    for (size_t i = 0; i < size; ++i)
        product[i] = spectrumA[i] * std::conj (spectrumB[i]);

    fft.perform (product.data(), r.data(), true);

    size_t best = 0;

    for (size_t m = 0; m + referenceLength <= liveLength; ++m)
        if (r[m].real() > r[best].real())
            best = m;

    return (long long) (liveFrom + best) - (long long) referenceFrom;
}
} // namespace keldaro::e2e

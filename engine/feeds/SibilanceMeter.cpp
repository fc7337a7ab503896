#include "engine/feeds/SibilanceMeter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace keldaro
{
void SibilanceMeter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    frameLength = std::max (16, juce::roundToInt (0.005 * sampleRate));
    lastFrequency = 0.0f;
    clearRunningState();
}

void SibilanceMeter::reset() noexcept
{
    clearRunningState();
}

void SibilanceMeter::clearRunningState() noexcept
{
    for (auto* filter : { &dryBandFilter, &processedBandFilter })
        filter->z1 = filter->z2 = 0.0;

    sampleCount = 0;
    inputPeak = bandInPeak = bandOutPeak = 0.0f;
    minReduction = 0.0f;
    active = false;
    sibilants.reset();
}

void SibilanceMeter::designFilters (float frequencyHz) noexcept
{
    const auto f = frequencyHz < 20.0f ? 20.0 : std::min ((double) frequencyHz, 0.45 * sampleRate);
    const auto omega = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
    const auto cosOmega = std::cos (omega);
    const auto alpha = std::sin (omega) / std::sqrt (2.0);
    const auto norm = 1.0 + alpha;

    for (auto* filter : { &dryBandFilter, &processedBandFilter })
    {
        filter->b0 = (1.0 + cosOmega) / 2.0 / norm;
        filter->b1 = -(1.0 + cosOmega) / norm;
        filter->b2 = filter->b0;
        filter->a1 = -2.0 * cosOmega / norm;
        filter->a2 = (1.0 - alpha) / norm;
    }

    lastFrequency = frequencyHz;
}

void SibilanceMeter::process (const float* dry, const float* processed, int numSamples, float frequencyHz,
                              float reductionDb, float detectorDb, bool sibilant) noexcept
{
    if (resetRequested.exchange (false))
    {
        eventCount.store (0, std::memory_order_relaxed);
        totalCutDb = 0.0;
        averageCutDb.store (0.0f, std::memory_order_relaxed);
        deepestCutDb.store (0.0f, std::memory_order_relaxed);
        sibilants.reset();
    }

    if (std::abs (frequencyHz - lastFrequency) > 0.5f)
        designFilters (frequencyHz);

    const auto cut = std::min (reductionDb, 0.0f);

    if (dry == nullptr || processed == nullptr)
        numSamples = 0;

    // The work is cut at frame ends so that the filter loop has no branch.
    for (int start = 0; start < numSamples;)
    {
        const auto count = std::min (numSamples - start, std::max (1, frameLength - sampleCount));
        filterSegment (dry + start, processed + start, count);
        start += count;
        sampleCount += count;

        if (sampleCount >= frameLength)
        {
            minReduction = std::min (minReduction, cut);
            maxDetector = std::max (maxDetector, detectorDb);
            active = active || sibilant;
            pushFrame();
        }
    }

    minReduction = std::min (minReduction, cut);
    maxDetector = std::max (maxDetector, detectorDb);
    active = active || sibilant;
}

// Runs both band filters over n samples and raises the frame's three peaks.
//
// The filters are the transposed direct form II biquads
//     y = b0 x + z1;  z1' = b1 x - a1 y + z2;  z2' = b2 x - a2 y,
// which as a state recursion on (z1, z2) read
//     y = b0 x + z1;  z1' = -a1 z1 + z2 + B0 x;  z2' = -a2 z1 + B1 x,  B0 = b1 - a1 b0, B1 = b2 - a2 b0.
// Where SSE2 is available the dry and processed filters share one register pair, and two samples
// are taken per step with the squared state matrix, so that the loop-carried chain is one
// multiply and two adds per two samples instead of an add, a multiply and two adds per sample.
// The states are the same (z1, z2) in every form, so the forms can follow each other freely.
void SibilanceMeter::filterSegment (const float* dry, const float* processed, int n) noexcept
{
    auto& df = dryBandFilter;
    auto& pf = processedBandFilter;
    int i = 0;

   #if defined (__SSE2__) || defined (_M_X64)
    {
        const auto pair = [] (double d, double p) noexcept { return _mm_setr_pd (d, p); };

        const auto b0 = pair (df.b0, pf.b0);
        const auto na1 = pair (-df.a1, -pf.a1);
        const auto na2 = pair (-df.a2, -pf.a2);
        const auto B0 = pair (df.b1 - df.a1 * df.b0, pf.b1 - pf.a1 * pf.b0);
        const auto B1 = pair (df.b2 - df.a2 * df.b0, pf.b2 - pf.a2 * pf.b0);

        // Two steps: s'' = A^2 s + A B x0 + B x1, with A = [[-a1, 1], [-a2, 0]].
        const auto A00 = pair (df.a1 * df.a1 - df.a2, pf.a1 * pf.a1 - pf.a2);
        const auto A01 = na1;
        const auto A10 = pair (df.a1 * df.a2, pf.a1 * pf.a2);
        const auto A11 = na2;
        const auto C0 = _mm_add_pd (_mm_mul_pd (na1, B0), B1);
        const auto C1 = _mm_mul_pd (na2, B0);

        const auto absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        auto s1 = pair (df.z1, pf.z1);
        auto s2 = pair (df.z2, pf.z2);
        auto inPeak = _mm_setzero_pd();
        auto bandPeak = _mm_setzero_pd();

        for (; i + 1 < n; i += 2)
        {
            const auto x0 = pair ((double) dry[i], (double) processed[i]);
            const auto x1 = pair ((double) dry[i + 1], (double) processed[i + 1]);

            const auto y0 = _mm_add_pd (_mm_mul_pd (b0, x0), s1);
            const auto m1 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (na1, s1), s2), _mm_mul_pd (B0, x0));
            const auto y1 = _mm_add_pd (_mm_mul_pd (b0, x1), m1);

            const auto n1 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (A00, s1), _mm_mul_pd (A01, s2)),
                                        _mm_add_pd (_mm_mul_pd (C0, x0), _mm_mul_pd (B0, x1)));
            const auto n2 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (A10, s1), _mm_mul_pd (A11, s2)),
                                        _mm_add_pd (_mm_mul_pd (C1, x0), _mm_mul_pd (B1, x1)));
            s1 = n1;
            s2 = n2;

            inPeak = _mm_max_pd (inPeak, _mm_max_pd (_mm_and_pd (x0, absMask), _mm_and_pd (x1, absMask)));
            bandPeak = _mm_max_pd (bandPeak, _mm_max_pd (_mm_and_pd (y0, absMask), _mm_and_pd (y1, absMask)));
        }

        alignas (16) double state1[2], state2[2], input[2], band[2];
        _mm_store_pd (state1, s1);
        _mm_store_pd (state2, s2);
        _mm_store_pd (input, inPeak);
        _mm_store_pd (band, bandPeak);

        df.z1 = state1[0];
        pf.z1 = state1[1];
        df.z2 = state2[0];
        pf.z2 = state2[1];

        // Rounding to float keeps the order, so the peak of the rounded outputs is the rounded peak.
        inputPeak = std::max (inputPeak, (float) input[0]);
        bandInPeak = std::max (bandInPeak, (float) band[0]);
        bandOutPeak = std::max (bandOutPeak, (float) band[1]);
    }
   #endif

    const auto step = [] (BandFilter& f, float sample) noexcept
    {
        const double x = sample;
        const auto y = f.b0 * x + f.z1;
        f.z1 = f.b1 * x - f.a1 * y + f.z2;
        f.z2 = f.b2 * x - f.a2 * y;
        return std::abs ((float) y);
    };

    for (; i < n; ++i)
    {
        inputPeak = std::max (inputPeak, std::abs (dry[i]));
        bandInPeak = std::max (bandInPeak, step (df, dry[i]));
        bandOutPeak = std::max (bandOutPeak, step (pf, processed[i]));
    }
}

void SibilanceMeter::pushFrame() noexcept
{
    MeterFrame frame;
    frame.inputDb = gainToDecibels (inputPeak);
    frame.bandInDb = gainToDecibels (bandInPeak);
    frame.bandOutDb = gainToDecibels (bandOutPeak);
    frame.bandChangeDb = frame.bandInDb > -80.0f ? std::min (frame.bandOutDb - frame.bandInDb, 0.0f) : 0.0f;
    frame.reductionDb = minReduction;
    frame.detectorDb = maxDetector;
    frame.active = active;
    frames.push (frame);

    SibilantEventTracker::Event ended;

    if (sibilants.addFrame (framesMade++, frame.active, frame.reductionDb, ended) && ended.deepestCut < -0.05f)
        countSibilant (ended.deepestCut);

    sampleCount = 0;
    inputPeak = bandInPeak = bandOutPeak = 0.0f;
    minReduction = 0.0f;
    maxDetector = -120.0f;
    active = false;
}

void SibilanceMeter::countSibilant (float sibilantCutDb) noexcept
{
    totalCutDb += sibilantCutDb;
    const auto count = eventCount.load (std::memory_order_relaxed) + 1;
    eventCount.store (count, std::memory_order_relaxed);
    averageCutDb.store ((float) (totalCutDb / count), std::memory_order_relaxed);
    deepestCutDb.store (std::min (deepestCutDb.load (std::memory_order_relaxed), sibilantCutDb),
                        std::memory_order_relaxed);
}
} // namespace keldaro

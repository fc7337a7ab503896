// Checks what the end-to-end test recorded from the running program against the same input
// processed offline by the processor with the same (default) settings, in the same block size.
//
//   keldaro-e2e-check FOLDER RATE BLOCK
//
// FOLDER holds input.f32 and output.f32 (raw interleaved stereo floats). Exit status 0 when the
// live output matches, 1 otherwise, with the measured figures printed either way.

#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/e2e/helpers/OutputMatch.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace e2e = keldaro::e2e;

namespace
{
// Second-order sections of the audio-EQ cookbook, run forward only.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    static Biquad make (bool highPass, double f, double rate)
    {
        const double w = 2.0 * M_PI * f / rate, c = std::cos (w), alpha = std::sin (w) / std::sqrt (2.0);
        Biquad q;
        const double a0 = 1.0 + alpha;
        q.b0 = (highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0) / a0;
        q.b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
        q.b2 = q.b0;
        q.a1 = -2.0 * c / a0;
        q.a2 = (1.0 - alpha) / a0;
        return q;
    }

    double operator() (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Energy of channel 0 after a filter chain, over [from, to).
double bandEnergy (const std::vector<float>& interleaved, size_t from, size_t to, std::vector<Biquad> chain)
{
    double sum = 0.0;

    for (size_t i = 0; i < to; ++i)
    {
        double x = interleaved[2 * i];

        for (auto& q : chain)
            x = q (x);

        if (i >= from)
            sum += x * x;
    }

    return sum;
}

using keldaro::e2e::toDb;
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: keldaro-e2e-check FOLDER RATE BLOCK\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const double rate = std::atof (argv[2]);
    const int block = std::atoi (argv[3]);

    const auto input = e2e::readRaw (folder.getChildFile ("input.f32"));
    const auto live = e2e::readRaw (folder.getChildFile ("output.f32"));
    const size_t frames = input.size() / 2;

    if (frames == 0 || live.size() != input.size())
    {
        std::fprintf (stderr, "e2e check: the recordings are missing or of different lengths\n");
        return 1;
    }

    // The same input through the processor offline, in the device's block size.
    std::vector<float> offline (input.size());
    int latency = 0;
    {
        keldaro::KeldaroAudioProcessor processor (false);
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        latency = processor.reportedLatency.load();
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        for (size_t start = 0; start < frames; start += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, frames - start);
            buffer.setSize (2, n, false, false, true);

            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, input[2 * (start + (size_t) i) + (size_t) c]);

            processor.processBlock (buffer, midi);

            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    offline[2 * (start + (size_t) i) + (size_t) c] = buffer.getSample (c, i);
        }
    }

    // The live path adds whole periods of the JACK graph on top of the processor's latency:
    // find that lag by cross-correlating a stretch of channel 0.
    const size_t windowStart = (size_t) rate, windowLength = (size_t) (rate / 2);
    const int maxLag = 16 * block;
    int bestLag = 0;
    double best = -1e300;

    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (size_t i = windowStart; i < windowStart + windowLength; ++i)
            sum += (double) live[2 * (i + (size_t) lag)] * offline[2 * i];

        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }

    // Compare the aligned signals after the first second (both sides have settled), then
    // period by period, so that a stall of the machine costs only the periods around it.
    const size_t from = (size_t) rate, to = frames - (size_t) maxLag;
    const double errorDb = e2e::errorDb (live, offline, bestLag, from, to);
    const auto periodMatch = e2e::matchPeriods (live, offline, bestLag, from, to, block);
    const int periods = periodMatch.periods, matched = periodMatch.matched;
    const double matchedShare = periodMatch.share();

    // Against the input, aligned by the processor's latency plus the graph's lag: the band of
    // the sibilants is reduced, the band below it is not.
    const size_t shift = (size_t) (bestLag + latency);
    std::vector<float> liveAligned (input.size(), 0.0f);
    for (size_t i = 0; i + shift < frames; ++i)
        for (size_t c = 0; c < 2; ++c)
            liveAligned[2 * i + c] = live[2 * (i + shift) + c];

    const auto sibilanceChain = [&] { return std::vector<Biquad> { Biquad::make (true, 5000.0, rate), Biquad::make (true, 5000.0, rate),
                                                                   Biquad::make (false, 9000.0, rate) }; };
    const auto lowChain = [&] { return std::vector<Biquad> { Biquad::make (false, 1000.0, rate), Biquad::make (false, 1000.0, rate) }; };

    const double sibilanceChangeDb = toDb (bandEnergy (liveAligned, from, to, sibilanceChain()) / bandEnergy (input, from, to, sibilanceChain()));
    const double lowChangeDb = toDb (bandEnergy (liveAligned, from, to, lowChain()) / bandEnergy (input, from, to, lowChain()));

    std::printf ("latency %d graph_lag %d error_db %.1f periods_matching %d/%d sibilance_band_db %.2f low_band_db %.3f\n",
                 latency, bestLag, errorDb, matched, periods, sibilanceChangeDb, lowChangeDb);

    bool ok = true;

    if (bestLag % block != 0)
    {
        std::fprintf (stderr, "e2e check: the live output is not aligned on whole periods (lag %d)\n", bestLag);
        ok = false;
    }

    if (matchedShare < 0.97)
    {
        std::fprintf (stderr, "e2e check: only %d of %d periods of the live output match the offline processing\n",
                      matched, periods);
        ok = false;
    }

    if (sibilanceChangeDb > -1.5)
    {
        std::fprintf (stderr, "e2e check: the sibilance band is not reduced (%.2f dB)\n", sibilanceChangeDb);
        ok = false;
    }

    if (std::abs (lowChangeDb) > 0.1)
    {
        std::fprintf (stderr, "e2e check: the band below the sibilants changed (%.3f dB)\n", lowChangeDb);
        ok = false;
    }

    return ok ? 0 : 1;
}

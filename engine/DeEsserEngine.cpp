/*
 * Delays up to two channels by the look-ahead, using one ring per channel and one write position
 * shared by them. prepare sizes the rings and calls reset; until it has succeeded, process leaves
 * the audio as it is.
 */
#include "engine/DeEsserEngine.h"

#include <cmath>

namespace keldaro
{
DeEsserEngine::DeEsserEngine() = default;

bool DeEsserEngine::prepare (double rate, int maximumBlockSize, int channels, double lookaheadMs)
{
    prepared = false;

    if (! (rate >= 44100.0 && rate <= 192000.0) || channels < 1 || channels > 2 || maximumBlockSize < 1)
        return false;

    sampleRate = rate;
    numChannels = channels;
    maxBlockSize = maximumBlockSize;
    // A look-ahead of 5 ms at 48000 Hz gives 240 samples and a ring of 241.
    latencySamples = (int) std::lround (lookaheadMs * 0.001 * rate);
    delay.assign ((size_t) numChannels, std::vector<float> ((size_t) latencySamples + 1, 0.0f));
    prepared = true;
    reset();
    return true;
}

void DeEsserEngine::setSettings (const Settings& s) { targetSettings = sanitiseSettings (s); }

DeEsserEngine::Settings DeEsserEngine::sanitiseSettings (const Settings& s) { return s; }

void DeEsserEngine::reset()
{
    if (! prepared)
        return;

    for (auto& d : delay)
        std::fill (d.begin(), d.end(), 0.0f);

    delayIndex = 0;
    detectorLevelDb = -200.0f;
}

void DeEsserEngine::process (float* const* channels, int channelCount, int numSamples)
{
    if (! prepared)
        return;

    const auto n = (int) delay.front().size();
    const auto chans = std::min (channelCount, numChannels);
    int w = delayIndex;

    for (int c = 0; c < chans; ++c)
    {
        // Every channel starts from the same position; carrying w over would shift the second
        // channel's ring.
        w = delayIndex;
        auto& ring = delay[(size_t) c];

        for (int i = 0; i < numSamples; ++i)
        {
            ring[(size_t) w] = channels[c][i];
            // After the step, w points at the oldest sample, written latencySamples ago. With a
            // ring of one sample this is the input itself, so no delay results.
            w = (w + 1) % n;
            channels[c][i] = ring[(size_t) w];
        }
    }

    delayIndex = w;
}
} // namespace keldaro

/*
 * Finds the encoded fixtures, measures the frequency of a tone and lets a BlockPump render a
 * player, which must outlive the pump because the callback holds a reference to it.
 */
#include "tests/engine/files/FileTestSupport.h"

#include "engine/files/AudioFormats.h"
#include "engine/files/FilePlayer.h"

#include <cmath>

namespace keldaro::test
{
juce::File fixture (const juce::String& name)
{
    return juce::File (KELDARO_TEST_DATA_DIR).getChildFile (name);
}

double estimateFrequency (const float* samples, int numSamples, double sampleRate)
{
    int first = -1, last = -1, crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // The first crossing only marks the start, so crossings counts whole periods: rises at
            // 48, 96 and 144 give 2 periods in 96 samples, 1000 Hz at 48 kHz.
            if (first < 0)
                first = i;
            else
                ++crossings;

            last = i;
        }
    }

    // Fewer than two rises span no period, and the division below would be by zero.
    if (crossings == 0)
        return 0.0;

    return crossings * sampleRate / (double) (last - first);
}

RenderPump::RenderPump (FilePlayer& player, int blockSize)
    : BlockPump (blockSize, [&player, blockSize] (juce::AudioBuffer<float>& buffer) { player.render (buffer, 2, blockSize); })
{
}
} // namespace keldaro::test

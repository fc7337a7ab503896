#pragma once

#include "tests/support/AudioFileFixtures.h"
#include "tests/support/BlockPump.h"
#include "tests/support/JucePrinters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ostream>

namespace keldaro
{
class FilePlayer;
}

namespace keldaro::test
{
// The small encoded fixtures in the data folder (see AudioFormatsTest.cpp for how they were made).
juce::File fixture (const juce::String& name);

// Frequency estimated from the rising zero crossings of a signal.
double estimateFrequency (const float* samples, int numSamples, double sampleRate);

// Stands in for the audio device: renders the player on its own thread, about one block per
// millisecond, until destroyed. The transport's stop waits until a block has seen it.
class RenderPump : public BlockPump
{
public:
    explicit RenderPump (FilePlayer& player, int blockSize = 256);
};
} // namespace keldaro::test

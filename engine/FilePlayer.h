#pragma once

// PLACEHOLDER: the file player replaces this file. The processor uses exactly the calls below.

#include <juce_audio_basics/juce_audio_basics.h>

namespace keldaro
{
class FilePlayer
{
public:
    FilePlayer();
    ~FilePlayer();

    void prepareToPlay (int samplesPerBlock, double sampleRate);
    void releaseResources();

    // Audio thread: the player's output replaces the first numChannels channels of the buffer.
    void render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
};
} // namespace keldaro

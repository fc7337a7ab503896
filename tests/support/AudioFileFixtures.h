#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace keldaro::test
{
// Writes a test file with JUCE's own writer for the format that matches the file's extension
// (.wav, .aiff, .flac, .ogg), making its folder when missing. Every sample of channel c is
// level(c, i); returns false when the writer could not be made.
bool writeTestFile (const juce::File& file, double sampleRate, int numChannels, int numFrames,
                    std::function<float (int channel, int frame)> level, int bitsPerSample = 24);

// A sine of the given frequency and amplitude on every channel.
bool writeToneFile (const juce::File& file, double sampleRate, int numChannels, double seconds,
                    double frequency = 1000.0, float amplitude = 0.5f);
} // namespace keldaro::test

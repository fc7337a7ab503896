#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <thread>

#include <ostream>

namespace keldaro
{
class FilePlayer;
}

// Readable failure messages for the JUCE types the tests compare.
namespace juce
{
inline void PrintTo (const File& file, std::ostream* os) { *os << '"' << file.getFullPathName() << '"'; }
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text << '"'; }
} // namespace juce

namespace keldaro::test
{
// The small encoded fixtures in the data folder (see AudioFormatsTest.cpp for how they were made).
juce::File fixture (const juce::String& name);

// Writes a test file with JUCE's own writer for the format that matches the file's extension
// (.wav, .aiff, .flac, .ogg). Every sample of channel c is level(c, i); returns false when the
// writer could not be made.
bool writeTestFile (const juce::File& file, double sampleRate, int numChannels, int numFrames,
                    std::function<float (int channel, int frame)> level, int bitsPerSample = 24);

// A sine of the given frequency and amplitude on every channel.
bool writeToneFile (const juce::File& file, double sampleRate, int numChannels, double seconds,
                    double frequency = 1000.0, float amplitude = 0.5f);

// Frequency estimated from the rising zero crossings of a signal.
double estimateFrequency (const float* samples, int numSamples, double sampleRate);

// Stands in for the audio device: renders the player on its own thread, about one block per
// millisecond, until destroyed. The transport's stop waits until a block has seen it.
class RenderPump
{
public:
    explicit RenderPump (FilePlayer& player, int blockSize = 256);
    ~RenderPump();

private:
    std::atomic<bool> running { true };
    std::thread thread;
};
} // namespace keldaro::test

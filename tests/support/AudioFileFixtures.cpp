/*
 * Writes audio files for tests through JUCE's writers. writeToneFile turns seconds into a frame
 * count and hands a sine to writeTestFile. That picks the format by extension, fills the whole
 * signal in memory and writes it in one call.
 */
#include "tests/support/AudioFileFixtures.h"

#include "engine/files/AudioFormats.h"

#include <cmath>

namespace keldaro::test
{
bool writeTestFile (const juce::File& file, double sampleRate, int numChannels, int numFrames,
                    std::function<float (int, int)> level, int bitsPerSample)
{
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    auto* format = manager.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr)
        return false;

    file.getParentDirectory().createDirectory();
    // JUCE opens an existing file for appending, so an old one has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    const auto isOgg = file.hasFileExtension (".ogg");
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) numChannels, isOgg ? 16 : bitsPerSample, {}, isOgg ? 8 : 0));

    if (writer == nullptr)
        return false;

    // The writer now owns the stream and deletes it; until here a failed return left that to the
    // unique_ptr.
    stream.release();

    juce::AudioBuffer<float> buffer (numChannels, numFrames);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (c, i, level (c, i));

    return writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
}

bool writeToneFile (const juce::File& file, double sampleRate, int numChannels, double seconds,
                    double frequency, float amplitude)
{
    // Rounded, so a product just below a whole number loses no frame.
    const auto frames = (int) std::lround (seconds * sampleRate);
    return writeTestFile (file, sampleRate, numChannels, frames, [=] (int, int i)
    {
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    });
}
} // namespace keldaro::test

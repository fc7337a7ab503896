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

bool writeTestFile (const juce::File& file, double sampleRate, int numChannels, int numFrames,
                    std::function<float (int, int)> level, int bitsPerSample)
{
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    auto* format = manager.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr)
        return false;

    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    const auto isOgg = file.hasFileExtension (".ogg");
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) numChannels, isOgg ? 16 : bitsPerSample, {}, isOgg ? 8 : 0));

    if (writer == nullptr)
        return false;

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
    const auto frames = (int) std::lround (seconds * sampleRate);
    return writeTestFile (file, sampleRate, numChannels, frames, [=] (int, int i)
    {
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
    });
}

double estimateFrequency (const float* samples, int numSamples, double sampleRate)
{
    int first = -1, last = -1, crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            else
                ++crossings;

            last = i;
        }
    }

    if (crossings == 0)
        return 0.0;

    return crossings * sampleRate / (double) (last - first);
}

RenderPump::RenderPump (FilePlayer& player, int blockSize)
{
    thread = std::thread ([this, &player, blockSize]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        while (running.load())
        {
            player.render (buffer, 2, blockSize);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
}

RenderPump::~RenderPump()
{
    running.store (false);
    thread.join();
}
} // namespace keldaro::test

#include "engine/files/FilePlayer.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/files/Recorder.h"

#include "engine/files/AudioFormats.h"
#include "tests/engine/files/FileTestSupport.h"
#include "tests/support/ProcessorFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keldaro
{

// The whole path of the standalone program: a file as the input source, through the processor,
// into a recording, while the device's own input carries another tone that must not be heard.
TEST (ProcessorWithFiles, PlaysAFileThroughTheProcessorAndRecordsWhatIsHeard)
{
    test::TempFolder temp;
    const auto source = temp.file ("voice.flac");
    ASSERT_TRUE (test::writeToneFile (source, 44100.0, 1, 2.0, 1000.0, 0.3f));

    constexpr double rate = 48000.0;
    constexpr int block = 480;
    const auto processor = test::makeLiveProcessor (rate, block); // prepared as JUCE's player prepares it

    ASSERT_NE (processor->filePlayer, nullptr);
    ASSERT_NE (processor->recorder, nullptr);

    auto& player = *processor->filePlayer;
    player.useReadAhead = false; // what comes out must not depend on the reader thread's progress
    juce::String error;
    ASSERT_TRUE (player.load (source, &error)) << error;
    processor->inputSource.store ((int) KeldaroAudioProcessor::InputSource::audioFile);
    player.play();

    const auto recording = temp.file ("Music/KELDARO/take.wav");
    ASSERT_TRUE (processor->recorder->start (recording, processor->getSampleRate(), Recorder::wav24, &error)) << error;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    constexpr int numBlocks = 100;

    for (int b = 0; b < numBlocks; ++b)
    {
        // The device input: a 3 kHz tone.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3000.0 * (b * block + i) / rate));

        processor->processBlock (buffer, midi);
    }

    ASSERT_TRUE (processor->recorder->stop (&error)) << error;
    EXPECT_EQ (processor->recorder->samplesWritten.load(), numBlocks * block);

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recording));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    ASSERT_EQ (reader->lengthInSamples, numBlocks * block);

    juce::AudioBuffer<float> heard (2, numBlocks * block);
    reader->read (&heard, 0, heard.getNumSamples(), 0, true, true);

    // The second half: past the look-ahead and the smoothers' start.
    const auto half = heard.getNumSamples() / 2;

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_GT (heard.getMagnitude (c, half, half), 0.15f) << c;
        EXPECT_NEAR (test::estimateFrequency (heard.getReadPointer (c, half), half, rate), 1000.0, 5.0) << c;
    }
}
} // namespace keldaro

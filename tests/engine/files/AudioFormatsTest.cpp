#include "engine/files/AudioFormats.h"
#include "engine/files/OpusAudioFormat.h"

#include "tests/engine/files/FileTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// The two encoded fixtures in data/ were made with Debian's encoders (lame 3.100, opus-tools 0.2
// with libopus 1.3.1) from half a second of a 1 kHz sine at a quarter of full scale:
//
//   python3 -c "
//   import math,struct,wave
//   def tone(name, rate, ch):
//       w=wave.open(name,'wb'); w.setnchannels(ch); w.setsampwidth(2); w.setframerate(rate)
//       w.writeframes(b''.join(struct.pack('<'+'h'*ch,*([int(8192*math.sin(2*math.pi*1000*i/rate))]*ch)) for i in range(rate//2)))
//       w.close()
//   tone('tone44m.wav',44100,1); tone('tone48s.wav',48000,2)
//   "
//   lame --quiet -b 64 --resample 44.1 tone44m.wav tone-mono-44k.mp3
//   opusenc --quiet --bitrate 32 tone48s.wav tone-stereo-48k.opus
//
// The WAV, AIFF, FLAC and Ogg Vorbis files are written by the tests with JUCE's own writers.

namespace keldaro
{
namespace
{
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&buffer, 0, (int) reader.lengthInSamples, 0, true, true);
    return buffer;
}
} // namespace

TEST (AudioFormats, RegistersTheFormatsInOrderWithWavAsDefault)
{
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    const juce::StringArray expected { ".wav", ".aiff", ".flac", ".ogg", ".opus", ".mp3" };
    ASSERT_EQ (manager.getNumKnownFormats(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE (manager.getKnownFormat (i)->getFileExtensions().contains (expected[i]))
            << "format " << i << " is " << manager.getKnownFormat (i)->getFormatName();

    ASSERT_NE (manager.getDefaultFormat(), nullptr);
    EXPECT_TRUE (manager.getDefaultFormat()->getFileExtensions().contains (".wav"));
}

struct DecodeCase
{
    const char* name;           // a fixture, or a file the test writes first
    bool writtenByTest;
    double sampleRate;
    int channels;
    juce::int64 length;
    juce::int64 lengthTolerance; // MP3 adds the encoder's delay and padding
    float amplitude;
    float amplitudeTolerance;
};

class AudioFormatsDecode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P (AudioFormatsDecode, ReadsTheToneAtItsRateLengthAndPitch)
{
    const auto& c = GetParam();
    test::TempFolder temp;
    auto file = c.writtenByTest ? temp.file (c.name) : test::fixture (c.name);

    if (c.writtenByTest)
    {
        ASSERT_TRUE (test::writeToneFile (file, c.sampleRate, c.channels, 0.5, 1000.0, c.amplitude));
    }

    juce::AudioFormatManager manager;
    registerAudioFormats (manager);
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    ASSERT_NE (reader, nullptr) << file.getFullPathName();

    EXPECT_EQ (reader->sampleRate, c.sampleRate);
    EXPECT_EQ ((int) reader->numChannels, c.channels);
    EXPECT_NEAR ((double) reader->lengthInSamples, (double) c.length, (double) c.lengthTolerance);

    const auto audio = readAll (*reader);

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        EXPECT_NEAR (audio.getMagnitude (ch, 0, audio.getNumSamples()), c.amplitude, c.amplitudeTolerance) << "channel " << ch;
        // The middle half: lossy coders add a little noise around their delay and padding.
        const auto n = audio.getNumSamples();
        EXPECT_NEAR (test::estimateFrequency (audio.getReadPointer (ch, n / 4), n / 2, c.sampleRate), 1000.0, 5.0)
            << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (
    EveryFormat, AudioFormatsDecode,
    ::testing::Values (DecodeCase { "tone.wav", true, 44100.0, 2, 22050, 0, 0.5f, 0.001f },
                       DecodeCase { "tone.aiff", true, 44100.0, 2, 22050, 0, 0.5f, 0.001f },
                       DecodeCase { "tone.flac", true, 44100.0, 2, 22050, 0, 0.5f, 0.001f },
                       DecodeCase { "tone.ogg", true, 44100.0, 2, 22050, 0, 0.5f, 0.05f },
                       DecodeCase { "tone-stereo-48k.opus", false, 48000.0, 2, 24000, 0, 0.25f, 0.04f },
                       DecodeCase { "tone-mono-44k.mp3", false, 44100.0, 1, 22050, 2500, 0.25f, 0.05f }),
    [] (const auto& testInfo) { return juce::File::createLegalFileName (testInfo.param.name).replaceCharacters (".-", "__").toStdString(); });

TEST (OpusAudioFormat, ReadsAtAnyPositionWhatAStraightReadGives)
{
    OpusAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> straight (format.createReaderFor (test::fixture ("tone-stereo-48k.opus").createInputStream().release(), true));
    ASSERT_NE (straight, nullptr);
    const auto whole = readAll (*straight);

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (test::fixture ("tone-stereo-48k.opus").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    // Root-mean-square difference between what was read at `start` and the straight read shifted
    // by `shift` frames.
    const auto difference = [&] (const juce::AudioBuffer<float>& part, int start, int shift)
    {
        double sum = 0.0;
        int count = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 4; i < part.getNumSamples() - 4; ++i, ++count)
                sum += juce::square ((double) part.getSample (ch, i) - whole.getSample (ch, start + i + shift));

        return std::sqrt (sum / count);
    };

    // Forwards, backwards, across packet boundaries (960 frames) and up to the end. After a seek
    // the decoder starts from another state, so the samples differ a little, but they must line
    // up with the straight read to the frame: a frame off differs by about 0.03 rms here.
    for (const int start : { 12345, 0, 959, 960, 5759, 23000, 100, 23890 })
    {
        juce::AudioBuffer<float> part (2, 100);
        ASSERT_TRUE (reader->read (&part, 0, 100, start, true, true));

        const auto aligned = difference (part, start, 0);
        EXPECT_LT (aligned, 0.022) << "start " << start;

        for (const int shift : { -2, -1, 1, 2 })
            EXPECT_GT (difference (part, start, shift), aligned + 0.005) << "start " << start << " shift " << shift;
    }
}

TEST (OpusAudioFormat, GivesSilencePastTheEnd)
{
    OpusAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (test::fixture ("tone-stereo-48k.opus").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    juce::AudioBuffer<float> part (2, 400);
    part.applyGain (0.0f);
    part.setSample (0, 0, 1.0f);
    ASSERT_TRUE (reader->read (&part, 0, 400, reader->lengthInSamples - 200, true, true));

    EXPECT_GT (part.getMagnitude (0, 0, 200), 0.1f);
    EXPECT_EQ (part.getMagnitude (0, 200, 200), 0.0f);
    EXPECT_EQ (part.getMagnitude (1, 200, 200), 0.0f);
}

TEST (OpusAudioFormat, RefusesOtherDataAndLeavesTheStreamToTheCaller)
{
    test::TempFolder temp;
    const auto notOpus = temp.file ("text.opus");
    ASSERT_TRUE (notOpus.replaceWithText ("This is not an Opus file, only some text that is long enough."));

    OpusAudioFormat format;
    auto stream = notOpus.createInputStream();
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (format.createReaderFor (stream.get(), false), nullptr);

    // The stream still belongs to us and still works.
    stream->setPosition (0);
    EXPECT_EQ (stream->readString(), "This is not an Opus file, only some text that is long enough.");

    // And with the stream handed over, a refusal deletes it (the leak checker watches).
    EXPECT_EQ (format.createReaderFor (notOpus.createInputStream().release(), true), nullptr);
    EXPECT_EQ (format.createWriterFor (nullptr, 48000.0, 2, 16, {}, 0), nullptr);
}
} // namespace keldaro

/*
 * Compares two readers of the same file: the one AudioFileOpener returns and the one made by
 * JUCE's own format class. Each parameterised case writes a small file with writeCase, opens it
 * both ways, and compares the format fields first and then four reads bit by bit. FLAC and float
 * WAV files are made by way of a PCM WAV that JUCE reads and encodes again. The last test looks at
 * the registered formats themselves: which class handles each one, and which extensions can be
 * written as well as read.
 */
#include "engine/files/AudioFileOpener.h"
#include "engine/files/AudioFormats.h"
#include "engine/files/SndfileAudioFormat.h"

#include "tests/engine/files/HandMadeFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

// Every integer PCM file reads to the very floats JUCE's own readers give, so that exports of
// good files are the same byte for byte as they were with those readers.

namespace keldaro
{
namespace
{
enum class Container { wav, rf64, aiff, flac, floatWav };

struct ExactCase
{
    // Becomes part of the test's name in GoogleTest, so it must be unique and hold nothing but
    // letters, digits and underscores.
    const char* name;
    Container container;
    int bits;
    int channels;
};

// Chooses the reference format. RF64 and float WAV fall through to WavAudioFormat, which reads
// both, so a new container that is not a WAV needs a branch of its own here.
std::unique_ptr<juce::AudioFormat> juceFormatFor (Container container)
{
    if (container == Container::aiff)
        return std::make_unique<juce::AiffAudioFormat>();

    if (container == Container::flac)
        return std::make_unique<juce::FlacAudioFormat>();

    return std::make_unique<juce::WavAudioFormat>();
}

// The buffer has as many channels as the reader, so no channel is dropped or copied. A failed read
// is recorded without stopping the test, and the buffer is returned all the same.
juce::AudioBuffer<float> readRange (juce::AudioFormatReader& reader, juce::int64 start, int count)
{
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, count);
    buffer.clear();
    EXPECT_TRUE (reader.read (&buffer, 0, count, start, true, true));
    return buffer;
}

// Compares the bytes of the floats, which is stricter than ==: 0.0 and -0.0 count as different.
// The shapes are compared first so that memcmp never runs past the smaller buffer.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

// Writes the case's file: hand-made PCM, or for FLAC and float WAV the hand-made samples
// through JUCE's writer.
bool writeCase (const ExactCase& c, const juce::File& file, const test::TempFolder& temp)
{
    const test::PcmLayout layout { c.bits, c.channels, 44100, 3000 };

    switch (c.container)
    {
        case Container::wav: return test::writeBytes (file, test::makeWav (layout));
        case Container::rf64: return test::writeBytes (file, test::makeRf64 (layout));
        case Container::aiff: return test::writeBytes (file, test::makeAiff (layout));
        case Container::flac:
        case Container::floatWav:
        {
            // The intermediate WAV has the case's own bit depth and channels. It lies beside the
            // case's file in the temporary folder, so its name must differ from that file's.
            const auto pcm = temp.file ("source.wav");

            if (! test::writeBytes (pcm, test::makeWav (layout)))
                return false;

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> source (wav.createReaderFor (pcm.createInputStream().release(), true));
            auto audio = readRange (*source, 0, layout.frames);

            std::unique_ptr<juce::AudioFormat> format;

            if (c.container == Container::flac)
                format = std::make_unique<juce::FlacAudioFormat>();
            else
                format = std::make_unique<juce::WavAudioFormat>();

            auto stream = file.createOutputStream();
            // JUCE's WAV writer stores 32 bits as floating point, which is why the floatWav case
            // asks for 32 while wav32stereo, made by hand, holds integers.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (stream.get(), 44100.0, (unsigned int) c.channels, c.bits, {}, 0));

            if (writer == nullptr)
                return false;

            // The writer now owns the stream, so the unique_ptr must let go or it would be deleted
            // twice. The writer is destroyed on return, which completes the file before the caller
            // opens it.
            stream.release();
            return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
    }

    return false;
}

class ReaderExactness : public ::testing::TestWithParam<ExactCase>
{
};

TEST_P (ReaderExactness, GivesTheSameFloatsAsJucesReader)
{
    const auto& c = GetParam();
    test::TempFolder temp;
    const auto extension = c.container == Container::aiff ? ".aiff" : c.container == Container::flac ? ".flac" : ".wav";
    const auto file = temp.file (juce::String ("case") + extension);
    ASSERT_TRUE (writeCase (c, file, temp));

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    auto opened = AudioFileOpener::open (formats, file);
    ASSERT_NE (opened.reader, nullptr) << opened.reason;

    auto juceFormat = juceFormatFor (c.container);
    std::unique_ptr<juce::AudioFormatReader> reference (juceFormat->createReaderFor (file.createInputStream().release(), true));
    // Must stop the test on null, because everything below dereferences the reference reader and
    // takes its length as the range to read.
    ASSERT_NE (reference, nullptr);

    auto& ours = *opened.reader;
    EXPECT_EQ (ours.lengthInSamples, reference->lengthInSamples);
    EXPECT_EQ (ours.numChannels, reference->numChannels);
    EXPECT_EQ (ours.sampleRate, reference->sampleRate);
    EXPECT_EQ (ours.usesFloatingPointData, reference->usesFloatingPointData);
    EXPECT_EQ (ours.bitsPerSample, reference->bitsPerSample);

    const auto length = (int) reference->lengthInSamples;
    EXPECT_TRUE (sameBits (readRange (ours, 0, length), readRange (*reference, 0, length)));

    // After a seek, and across the end, as the player reads.
    EXPECT_TRUE (sameBits (readRange (ours, 1234, 777), readRange (*reference, 1234, 777)));
    // With 3000 frames this starts at 2900, so 100 frames come from the file and 412 lie past its
    // end. Both readers have to succeed there and leave the same samples.
    EXPECT_TRUE (sameBits (readRange (ours, length - 100, 512), readRange (*reference, length - 100, 512)));

    // The export's stereo read of a mono file copies the channel.
    juce::AudioBuffer<float> stereoOurs (2, 512), stereoJuce (2, 512);
    // The buffers have two channels whatever the file has. For the six-channel case the same call
    // takes the first two channels.
    ASSERT_TRUE (ours.read (&stereoOurs, 0, 512, 100, true, true));
    ASSERT_TRUE (reference->read (&stereoJuce, 0, 512, 100, true, true));
    EXPECT_TRUE (sameBits (stereoOurs, stereoJuce));
}

INSTANTIATE_TEST_SUITE_P (
    EveryWidth, ReaderExactness,
    ::testing::Values (ExactCase { "wav8mono", Container::wav, 8, 1 },
                       ExactCase { "wav8stereo", Container::wav, 8, 2 },
                       ExactCase { "wav16mono", Container::wav, 16, 1 },
                       ExactCase { "wav16stereo", Container::wav, 16, 2 },
                       ExactCase { "wav24stereo", Container::wav, 24, 2 },
                       ExactCase { "wav24sixChannels", Container::wav, 24, 6 },
                       ExactCase { "wav32stereo", Container::wav, 32, 2 },
                       ExactCase { "rf64_16stereo", Container::rf64, 16, 2 },
                       ExactCase { "rf64_24mono", Container::rf64, 24, 1 },
                       ExactCase { "aiff8stereo", Container::aiff, 8, 2 },
                       ExactCase { "aiff16stereo", Container::aiff, 16, 2 },
                       ExactCase { "aiff24mono", Container::aiff, 24, 1 },
                       ExactCase { "aiff32stereo", Container::aiff, 32, 2 },
                       ExactCase { "flac16stereo", Container::flac, 16, 2 },
                       ExactCase { "flac24mono", Container::flac, 24, 1 },
                       ExactCase { "flac24stereo", Container::flac, 24, 2 },
                       ExactCase { "floatWavStereo", Container::floatWav, 32, 2 }),
    [] (const ::testing::TestParamInfo<ExactCase>& c) { return std::string (c.param.name); });

TEST (AudioFormatsReaders, EveryFormatButOpusReadsThroughLibsndfileAndWritesThroughJuce)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        SCOPED_TRACE (format->getFormatName().toStdString());
        // Checks both directions at once: a format other than Opus that is not an
        // SndfileAudioFormat fails, and so does Opus if it becomes one.
        EXPECT_EQ (dynamic_cast<SndfileAudioFormat*> (format) != nullptr, format->getFormatName() != "Opus file");
    }

    // The program writes WAV, AIFF, FLAC and Ogg Vorbis through the same formats; MP3 is only read.
    for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg", ".mp3" })
    {
        SCOPED_TRACE (extension);
        auto stream = std::make_unique<juce::MemoryOutputStream>();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            formats.findFormatForFileExtension (extension)->createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        EXPECT_EQ (writer != nullptr, juce::String (extension) != ".mp3");

        // A writer that was made has taken the stream and deletes it. Without one, as for MP3, the
        // unique_ptr keeps the stream and frees it.
        if (writer != nullptr)
            stream.release();
    }
}
} // namespace
} // namespace keldaro

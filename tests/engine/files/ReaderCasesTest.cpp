#include "engine/export/OfflineRenderer.h"
#include "engine/files/AudioFileOpener.h"
#include "engine/files/AudioFormats.h"
#include "engine/files/FilePlayer.h"
#include "engine/processor/KeldaroAudioProcessor.h"

#include "tests/engine/files/FileTestSupport.h"
#include "tests/engine/files/ReadWholeFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Unfinished, cut and inconsistent files (data/, made by data/make-fixtures.cpp), each through
// the three ways the program reads a file: opened and read whole as the player and the export
// read it, exported, and played. An unfinished recording of any program reads to its end; a file
// cut short, or whose header contradicts itself, is refused everywhere with the same reason.

namespace keldaro
{
namespace
{
struct ReaderCase
{
    const char* file;           // in data/, or a path from the top of the tree
    juce::int64 length;         // samples when it reads; -1 when it is refused
    double sampleRate;
    int channels;
    const char* reason;         // the refusal's reason; "" when it reads
};

const ReaderCase readerCases[] = {
    // A recorder killed while it wrote: the audio after the header is all there is.
    { "unfinished-data-size-0.wav", 600, 48000.0, 2, "" },
    { "unfinished-data-size-ffffffff.wav", 600, 48000.0, 2, "" },
    { "unfinished-rf64-size-0.wav", 600, 48000.0, 2, "" },
    { "unfinished-total-0.flac", 5760, 48000.0, 2, "" },
    { "unfinished-total-0-cut-in-a-frame.flac", 4608, 48000.0, 2, "" },
    { "unfinished-total-0-no-frames.flac", 0, 48000.0, 2, "" },
    { "unfinished-no-last-page.ogg", 23104, 48000.0, 2, "" },
    { "unfinished-no-last-page.opus", 23688, 48000.0, 2, "" },
    // An empty data chunk followed by chunks is a finished file without audio.
    { "empty-data-then-list.wav", 0, 48000.0, 2, "" },
    { "rate-768000.wav", 100, 768000.0, 2, "" },
    // Its Info frame counts 1 of the 21 frames that follow: the tone's 0.5 s all the same.
    { "info-counts-too-few-frames.mp3", 22050, 44100.0, 1, "" },

    // Cut short.
    { "cut-inside-a-page.ogg", -1, 0, 0, "the file is cut short: its last Ogg page is incomplete" },
    { "cut-inside-a-page.opus", -1, 0, 0, "the file is cut short: its last Ogg page is incomplete" },
    { "cut-before-last-granule.opus", -1, 0, 0,
      "the file is cut short: its audio ends before the 36000 samples its last page gives" },
    { "info-counts-too-many-frames.mp3", -1, 0, 0, "the audio stream ends before the 45090 samples its header promises" },

    // Headers that contradict themselves.
    { "inconsistent-block-align.wav", -1, 0, 0,
      "the header is inconsistent: its block align of 6 bytes does not fit 2 channels of 8 bits" },
    { "inconsistent-rate-0.wav", -1, 0, 0, "the header is inconsistent: its sample rate is 0 Hz" },
    { "inconsistent-rate-768001.wav", -1, 0, 0, "the header is inconsistent: its sample rate of 768001 Hz is above 768 kHz" },
    { "inconsistent-rate-2147483647.wav", -1, 0, 0,
      "the header is inconsistent: its sample rate of 2147483647 Hz is above 768 kHz" },
    { "inconsistent-no-channels.wav", -1, 0, 0, "the header is inconsistent: its channel count is zero" },

    // Damaged: every refusal names its reason.
    { "intensity-stereo-overrun.mp3", -1, 0, 0, "it cannot be decoded (its MPEG audio frames are damaged)" },
    { "tests/engine/files/fuzz/regressions/opus-open-leak.opus", -1, 0, 0, "it cannot be decoded (its Ogg stream is damaged)" },
};

juce::File caseFile (const ReaderCase& c)
{
    const juce::String name (c.file);
    return name.contains ("/") ? juce::File (KELDARO_SOURCE_DIR).getChildFile (name) : test::fixture (name);
}

class ReaderCases : public ::testing::TestWithParam<ReaderCase>
{
protected:
    ReaderCases() { registerAudioFormats (formats); }

    bool refused() const { return GetParam().length < 0; }

    juce::AudioFormatManager formats;
};

TEST_P (ReaderCases, OpenAndReadWholeOrAreRefusedWithTheReason)
{
    const auto& c = GetParam();
    const auto result = test::readWholeFile (formats, caseFile (c));

    if (refused())
    {
        EXPECT_FALSE (result.opened);
        EXPECT_EQ (result.reason, c.reason);
        return;
    }

    ASSERT_TRUE (result.opened) << result.reason;
    EXPECT_FALSE (result.readFailed) << result.reason;
    EXPECT_EQ (result.length, c.length);
    EXPECT_EQ (result.framesRead, c.length);
    EXPECT_EQ (result.sampleRate, c.sampleRate);
    EXPECT_EQ (result.channels, c.channels);
}

TEST_P (ReaderCases, ExportToTheirLengthOrFailWithTheReasonAndLeaveNothing)
{
    const auto& c = GetParam();
    const auto source = caseFile (c);
    test::TempFolder temp;
    const auto target = temp.file ("out.wav");

    KeldaroAudioProcessor processor (false);
    juce::String message;
    const auto ok = OfflineRenderer::render ({ source, target, {} }, processor, formats, nullptr, {}, message);

    if (refused())
    {
        EXPECT_FALSE (ok);
        EXPECT_EQ (message, "Could not read " + source.getFileName() + ": " + c.reason);
        EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        return;
    }

    ASSERT_TRUE (ok) << message;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> exported (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (exported, nullptr);
    EXPECT_EQ (exported->lengthInSamples, c.length);
    EXPECT_EQ (exported->sampleRate, c.sampleRate);
    EXPECT_EQ (exported->numChannels, 2u);
}

TEST_P (ReaderCases, PlayToTheirEndOrAreRefusedWithTheReason)
{
    const auto& c = GetParam();
    const auto source = caseFile (c);

    FilePlayer player;
    player.useReadAhead = false;
    player.prepareToPlay (512, 48000.0);
    player.setLooping (false);

    juce::String error;
    const auto loaded = player.load (source, &error);

    if (refused())
    {
        EXPECT_FALSE (loaded);
        EXPECT_EQ (error, "Could not read " + source.getFileName() + ": " + c.reason);
        return;
    }

    ASSERT_TRUE (loaded) << error;
    EXPECT_NEAR (player.getLengthInSeconds(), (double) c.length / c.sampleRate, 1.0 / 48000.0);

    // Played to the end, without a read that fails.
    player.play();
    juce::AudioBuffer<float> block (2, 512);
    float peak = 0.0f;

    for (int blocks = 0; player.transport.isPlaying() && blocks < 10000; ++blocks)
    {
        player.render (block, 2, 512);
        peak = std::max (peak, block.getMagnitude (0, 512));
    }

    EXPECT_FALSE (player.transport.isPlaying());
    EXPECT_EQ (player.takeReadFailure(), "");

    if (c.length > 1000)
    {
        EXPECT_GT (peak, 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryCase, ReaderCases, ::testing::ValuesIn (readerCases),
                          [] (const ::testing::TestParamInfo<ReaderCase>& testCase)
                          {
                              return juce::String (testCase.param.file).fromLastOccurrenceOf ("/", false, false)
                                  .replaceCharacters (".-", "__")
                                  .toStdString();
                          });

// The Info frame's count is the only change: the file reads exactly as the untouched one.
TEST (ReaderCases, AnInfoFrameThatCountsTooFewFramesReadsAsTheUntouchedFile)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    auto untouched = AudioFileOpener::open (formats, test::fixture ("tone-mono-44k.mp3"));
    auto changed = AudioFileOpener::open (formats, test::fixture ("info-counts-too-few-frames.mp3"));
    ASSERT_NE (untouched.reader, nullptr);
    ASSERT_NE (changed.reader, nullptr) << changed.reason;
    ASSERT_EQ (changed.reader->lengthInSamples, untouched.reader->lengthInSamples);

    const auto length = (int) untouched.reader->lengthInSamples;
    juce::AudioBuffer<float> a (1, length), b (1, length);
    ASSERT_TRUE (untouched.reader->read (&a, 0, length, 0, true, true));
    ASSERT_TRUE (changed.reader->read (&b, 0, length, 0, true, true));
    EXPECT_EQ (std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * (size_t) length), 0);
}

// An unfinished WAV holds what was written before the kill: its samples, and nothing of the
// half frame after them.
TEST (ReaderCases, AnUnfinishedWavReadsTheSamplesItsWriterWrote)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    for (const auto* name : { "unfinished-data-size-0.wav", "unfinished-data-size-ffffffff.wav", "unfinished-rf64-size-0.wav" })
    {
        SCOPED_TRACE (name);
        auto opened = AudioFileOpener::open (formats, test::fixture (name));
        ASSERT_NE (opened.reader, nullptr) << opened.reason;
        juce::AudioBuffer<float> audio (2, 600);
        ASSERT_TRUE (opened.reader->read (&audio, 0, 600, 0, true, true));

        // The tone the fixture was written with, to the 24-bit step.
        for (int i = 0; i < 600; i += 37)
        {
            const auto expected = 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0);
            EXPECT_NEAR (audio.getSample (0, i), expected, 2.0e-7) << "sample " << i;
        }
    }
}
// Past 4 GB, where a RIFF size field cannot say how long it is, an unfinished recording of
// JUCE's writer (a JUNK chunk kept for a ds64 one before its format chunk) still reads to the
// end. The file is sparse: only its header and its last frames take room on the disk.
TEST (ReaderCases, AnUnfinishedWavPastFourGigabytesReadsToItsEnd)
{
    test::TempFolder temp;
    const auto file = temp.file ("long take.wav");
    juce::MemoryOutputStream header;
    const auto text = [&] (const char* t) { header.write (t, 4); };
    text ("RIFF");
    header.writeInt (0);
    text ("WAVE");
    text ("JUNK");
    header.writeInt (52);
    header.writeRepeatedByte (0, 52);
    text ("fmt ");
    header.writeInt (16);
    header.writeShort (1);
    header.writeShort (2);
    header.writeInt (48000);
    header.writeInt (48000 * 4);
    header.writeShort (4);
    header.writeShort (16);
    text ("data");
    header.writeInt (0);
    const auto dataStart = (juce::int64) header.getDataSize();

    // 4.5 GB of 16-bit stereo, the last four frames counting up.
    const juce::int64 frames = ((juce::int64) 9 << 29) / 4;
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.write (header.getData(), header.getDataSize());
        ASSERT_TRUE (out.setPosition (dataStart + (frames - 4) * 4));

        for (short i = 1; i <= 8; ++i)
            out.writeShort ((short) (i * 1000));
    }
    ASSERT_EQ (file.getSize(), dataStart + frames * 4);

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    auto opened = AudioFileOpener::open (formats, file);
    ASSERT_NE (opened.reader, nullptr) << opened.reason;
    EXPECT_EQ (opened.reader->lengthInSamples, frames);

    juce::AudioBuffer<float> last (2, 4);
    ASSERT_TRUE (opened.reader->read (&last, 0, 4, frames - 4, true, true)) << AudioFileOpener::getReadFailure (*opened.reader);

    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (last.getSample (c, i), (float) ((2 * i + c + 1) * 1000) / 32768.0f) << "frame " << i << " channel " << c;
}
} // namespace
} // namespace keldaro

#include "engine/export/OfflineRenderer.h"
#include "engine/files/AudioFileOpener.h"
#include "engine/files/AudioFormats.h"
#include "engine/files/DescriptorInputStream.h"
#include "engine/files/FilePlayer.h"
#include "engine/processor/KeldaroAudioProcessor.h"

#include "tests/engine/files/FileTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <opusfile.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

// A file that changes while the program reads it: moved, renamed, deleted or replaced, it reads
// whole (what was opened is read, never the path); cut short, the read that reaches the cut fails
// with where the audio now ends.

namespace keldaro
{
namespace
{
struct Source
{
    const char* name;
    std::function<bool (const juce::File&)> make;
    juce::int64 endTolerance; // MP3's end is known to the frame, less the decoder's trimming
};

bool copyFixture (const juce::File& target, const char* name)
{
    return test::fixture (name).copyFileTo (target);
}

const Source sources[] = {
    { "source.wav", [] (const juce::File& f) { return test::writeToneFile (f, 48000.0, 2, 2.0); }, 0 },
    { "source.aiff", [] (const juce::File& f) { return test::writeToneFile (f, 44100.0, 1, 2.0); }, 0 },
    { "source.flac", [] (const juce::File& f) { return test::writeToneFile (f, 48000.0, 2, 2.0); }, 0 },
    // Pages of about a second.
    { "source.ogg", [] (const juce::File& f) { return test::writeToneFile (f, 48000.0, 2, 5.0); }, 0 },
    // Pages of 0.1 s.
    { "source.opus", [] (const juce::File& f) { return copyFixture (f, "unfinished-no-last-page.opus"); }, 0 },
    { "source.mp3", [] (const juce::File& f) { return copyFixture (f, "tone-mono-44k.mp3"); }, 1152 },
};

// What other decoders make of the file as it is: the frames that decode from its start, read
// straight through (libsndfile, and opusfile for Opus).
juce::int64 framesThatDecode (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    juce::int64 frames = 0;

    if (file.hasFileExtension ("opus"))
    {
        int error = 0;
        auto* opus = op_open_file (path.c_str(), &error);

        if (opus == nullptr)
            return -1;

        std::vector<float> pcm (5760 * 8);

        for (int got; (got = op_read_float (opus, pcm.data(), (int) pcm.size(), nullptr)) != 0;)
            if (got > 0)
                frames += got;
            else if (got != OP_HOLE)
                break;

        op_free (opus);
        return frames;
    }

    SF_INFO info {};
    auto* sndfile = sf_open (path.c_str(), SFM_READ, &info);

    if (sndfile == nullptr)
        return -1;

    std::vector<float> pcm ((size_t) 4096 * (size_t) info.channels);

    for (sf_count_t got; (got = sf_readf_float (sndfile, pcm.data(), 4096)) > 0;)
        frames += got;

    sf_close (sndfile);
    return frames;
}

juce::String cutWhileRead (juce::int64 end, juce::int64 length)
{
    return "the file was cut short while it was read: its audio now ends at sample " + juce::String (end) + " of "
           + juce::String (length);
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

class ChangedSources : public ::testing::TestWithParam<Source>
{
protected:
    ChangedSources()
    {
        registerAudioFormats (formats);
        EXPECT_TRUE (GetParam().make (file));
    }

    test::TempFolder temp;
    const juce::File file = temp.file (GetParam().name);
    juce::AudioFormatManager formats;
};

TEST_P (ChangedSources, AMovedOrDeletedFileReadsWholeFromWhereItWasOpened)
{
    ASSERT_TRUE (file.copyFileTo (temp.file ("copy").withFileExtension (file.getFileExtension())));
    auto untouched = AudioFileOpener::open (formats, temp.file ("copy").withFileExtension (file.getFileExtension()));
    auto reader = AudioFileOpener::open (formats, file);
    ASSERT_NE (reader.reader, nullptr) << reader.reason;
    ASSERT_NE (untouched.reader, nullptr);

    const auto length = (int) reader.reader->lengthInSamples;
    const auto channels = (int) reader.reader->numChannels;
    juce::AudioBuffer<float> first (channels, 512), expected (channels, length), got (channels, length);
    ASSERT_TRUE (reader.reader->read (&first, 0, 512, 0, true, true));

    // Moved, then deleted: the open file is all that is left of it.
    const auto moved = temp.file ("moved");
    ASSERT_TRUE (file.moveFileTo (moved));
    ASSERT_TRUE (moved.deleteFile());
    ASSERT_FALSE (file.exists());

    ASSERT_TRUE (untouched.reader->read (&expected, 0, length, 0, true, true));
    ASSERT_TRUE (reader.reader->read (&got, 0, length, 0, true, true)) << AudioFileOpener::getReadFailure (*reader.reader);
    EXPECT_TRUE (sameSamples (got, expected));
}

TEST_P (ChangedSources, AReadPastACutMadeWhileReadingSaysWhereTheAudioNowEnds)
{
    auto opened = AudioFileOpener::open (formats, file);
    ASSERT_NE (opened.reader, nullptr) << opened.reason;
    auto& reader = *opened.reader;
    const auto length = reader.lengthInSamples;
    juce::AudioBuffer<float> block ((int) reader.numChannels, 512);
    ASSERT_TRUE (reader.read (&block, 0, 512, 0, true, true));

    // Cut to 60 % of its bytes, in the middle of a frame, a packet or a page.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), file.getSize() * 3 / 5 + 1), 0);
    const auto end = framesThatDecode (file);
    ASSERT_GT (end, 0);
    ASSERT_LT (end, length * 3 / 4);

    // Past the cut, from where a reader that has gone further would read on.
    EXPECT_FALSE (reader.read (&block, 0, 512, length * 4 / 5, true, true));
    const auto failure = AudioFileOpener::getReadFailure (reader);
    const auto prefix = juce::String ("the file was cut short while it was read: its audio now ends at sample ");
    ASSERT_TRUE (failure.startsWith (prefix)) << failure;
    const auto said = failure.fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
    EXPECT_NEAR ((double) said, (double) end, (double) GetParam().endTolerance) << failure;
    EXPECT_TRUE (failure.endsWith (" of " + juce::String (length))) << failure;

    // What is left still reads.
    EXPECT_TRUE (reader.read (&block, 0, 512, 0, true, true)) << AudioFileOpener::getReadFailure (reader);
}

INSTANTIATE_TEST_SUITE_P (EveryFamily, ChangedSources, ::testing::ValuesIn (sources),
                          [] (const ::testing::TestParamInfo<Source>& testCase)
                          { return juce::File::createLegalFileName (testCase.param.name).replaceCharacters (".", "_").toStdString(); });

// ---------------------------------------------------------------------------------------------
// The same while an export runs: the change is made from the export's own thread, before a block
// halfway through, while the read-ahead may be anywhere.

struct ExportChange
{
    const char* name;
    std::function<void (const juce::File& source, const test::TempFolder& temp)> act;
    bool cut; // the source was cut to its first second
};

// The byte where the audio of a plain RIFF file at 24-bit stereo reaches `frames`.
juce::int64 byteOfFrame (const juce::File& wav, juce::int64 frames)
{
    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
            return (juce::int64) i + 8 + frames * 6;

    return -1;
}

const ExportChange exportChanges[] = {
    { "moved", [] (const juce::File& s, const test::TempFolder& t) { EXPECT_TRUE (s.moveFileTo (t.file ("elsewhere.wav"))); }, false },
    { "deleted", [] (const juce::File& s, const test::TempFolder&) { EXPECT_TRUE (s.deleteFile()); }, false },
    { "replacedByAPipe", [] (const juce::File& s, const test::TempFolder& t)
      {
          const auto pipe = t.file ("pipe");
          EXPECT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
          EXPECT_EQ (::rename (pipe.getFullPathName().toRawUTF8(), s.getFullPathName().toRawUTF8()), 0);
      }, false },
    { "cutToOneSecond", [] (const juce::File& s, const test::TempFolder&)
      { EXPECT_EQ (::truncate (s.getFullPathName().toRawUTF8(), byteOfFrame (s, 48000)), 0); }, true },
};

class ExportOfAChangingSource : public ::testing::TestWithParam<ExportChange>
{
};

TEST_P (ExportOfAChangingSource, ReadsWholeOrFailsAtTheCutWithWhereTheAudioNowEnds)
{
    const auto& change = GetParam();
    test::TempFolder sourceFolder, targetFolder, referenceFolder;
    const auto source = sourceFolder.file ("src.wav");
    ASSERT_TRUE (test::writeToneFile (source, 48000.0, 2, 3.0));
    ASSERT_TRUE (source.copyFileTo (referenceFolder.file ("src.wav")));

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    // What the untouched file exports to.
    {
        KeldaroAudioProcessor processor (false);
        juce::String message;
        ASSERT_TRUE (OfflineRenderer::render ({ referenceFolder.file ("src.wav"), referenceFolder.file ("out.wav"), {} },
                                              processor, formats, nullptr, {}, message)) << message;
    }

    KeldaroAudioProcessor processor (false);
    juce::String message;
    int blocks = 0;
    const auto target = targetFolder.file ("out.wav");
    const auto ok = OfflineRenderer::render ({ source, target, {} }, processor, formats, nullptr,
                                             [&]
                                             {
                                                 if (++blocks == 140)
                                                     change.act (source, sourceFolder);
                                                 return false;
                                             },
                                             message);
    ASSERT_GE (blocks, 140);

    if (change.cut)
    {
        EXPECT_FALSE (ok);
        EXPECT_EQ (message, "Could not read src.wav: " + cutWhileRead (48000, 144000));
        EXPECT_EQ (targetFolder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        return;
    }

    ASSERT_TRUE (ok) << message;
    EXPECT_EQ (message, "Exported out.wav");
    juce::MemoryBlock exported, reference;
    ASSERT_TRUE (target.loadFileAsData (exported));
    ASSERT_TRUE (referenceFolder.file ("out.wav").loadFileAsData (reference));
    EXPECT_TRUE (exported == reference);
}

INSTANTIATE_TEST_SUITE_P (EveryChange, ExportOfAChangingSource, ::testing::ValuesIn (exportChanges),
                          [] (const ::testing::TestParamInfo<ExportChange>& testCase) { return std::string (testCase.param.name); });

// ---------------------------------------------------------------------------------------------

// The descriptor is checked after it is opened: a pipe put where the file was a moment before is
// refused, and opening it does not wait for a writer.
TEST (DescriptorInputStream, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    test::TempFolder temp;
    const auto pipe = temp.file ("take.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto outcome = std::async (std::launch::async, [&]
    {
        juce::String reason;
        bool notAFile = false;
        const auto stream = DescriptorInputStream::open (pipe, reason, &notAFile);
        return std::make_tuple (stream == nullptr, reason, notAFile);
    });

    if (outcome.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        auto writer = pipe.createOutputStream();
        FAIL() << "the open waited";
    }

    const auto [refused, reason, notAFile] = outcome.get();
    EXPECT_TRUE (refused);
    EXPECT_EQ (reason, "it is a pipe, not a file");
    EXPECT_TRUE (notAFile);
}

// ---------------------------------------------------------------------------------------------
// The player.

TEST (ChangingSourceWhilePlaying, AMovedAndDeletedFilePlaysOnToItsEnd)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    ASSERT_TRUE (test::writeToneFile (file, 48000.0, 2, 1.0));

    // Read as the blocks come, so that what is heard does not depend on a read-ahead thread.
    FilePlayer player;
    player.useReadAhead = false;
    player.prepareToPlay (256, 48000.0);
    player.setLooping (false);
    ASSERT_TRUE (player.load (file, nullptr));
    ASSERT_TRUE (file.moveFileTo (temp.file ("moved.wav")));
    ASSERT_TRUE (temp.file ("moved.wav").deleteFile());
    player.play();

    // Block by block as a device would, watching the last tenth of the file go by.
    juce::AudioBuffer<float> block (2, 256);
    float peakNearTheEnd = 0.0f;

    for (int blocks = 0; player.transport.isPlaying() && blocks < 1000; ++blocks)
    {
        player.render (block, 2, 256);

        if (player.transport.getCurrentPosition() > 0.9)
            peakNearTheEnd = std::max (peakNearTheEnd, block.getMagnitude (0, 256));
    }

    EXPECT_FALSE (player.transport.isPlaying());
    EXPECT_GT (peakNearTheEnd, 0.4f);
    EXPECT_EQ (player.takeReadFailure(), "");
}

TEST (ChangingSourceWhilePlaying, AFileCutWhileItPlaysIsReported)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    ASSERT_TRUE (test::writeToneFile (file, 48000.0, 2, 2.0));

    FilePlayer player;
    player.prepareToPlay (256, 48000.0);
    ASSERT_TRUE (player.load (file, nullptr));
    player.play();
    EXPECT_EQ (player.takeReadFailure(), "");

    // The first failure of the read-ahead thread, whenever it comes.
    juce::String failure;
    {
        test::RenderPump pump (player);
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), byteOfFrame (file, 24000)), 0);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (failure.isEmpty() && juce::Time::getMillisecondCounter() < deadline)
        {
            failure = player.takeReadFailure();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    EXPECT_EQ (failure, "Could not read take.wav: " + cutWhileRead (24000, 96000));
}

// Once a read has failed the file is not read again (each read would fail the same, and work its
// reason out anew): the failure is told once, and the file is read again only once it is played
// again.
TEST (ChangingSourceWhilePlaying, ACutFileIsToldOnceAndReadAgainWhenPlayedAgain)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    ASSERT_TRUE (test::writeToneFile (file, 48000.0, 2, 2.0));

    FilePlayer player;
    player.useReadAhead = false;
    player.prepareToPlay (256, 48000.0);
    player.setLooping (false);
    ASSERT_TRUE (player.load (file, nullptr));
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), byteOfFrame (file, 24000)), 0);
    player.play();

    juce::AudioBuffer<float> block (2, 256);
    const auto playUntilTheCut = [&]
    {
        for (int blocks = 0; ! player.hasReadFailure() && blocks < 1000; ++blocks)
            player.render (block, 2, 256);

        return player.takeReadFailure();
    };

    EXPECT_EQ (playUntilTheCut(), "Could not read take.wav: " + cutWhileRead (24000, 96000));

    // Played on past the cut: silence, and nothing more to tell.
    for (int blocks = 0; blocks < 20; ++blocks)
    {
        player.render (block, 2, 256);
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f) << blocks;
    }

    EXPECT_FALSE (player.hasReadFailure());
    EXPECT_EQ (player.takeReadFailure(), "");

    // Played again from the start: what is left is read, and the cut told again.
    player.stop();
    player.transport.setPosition (0.0);
    player.play();
    player.render (block, 2, 256);
    EXPECT_GT (block.getMagnitude (0, 256), 0.1f);
    EXPECT_EQ (playUntilTheCut(), "Could not read take.wav: " + cutWhileRead (24000, 96000));
}
} // namespace
} // namespace keldaro

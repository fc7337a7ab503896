/*
 * Drives a Recorder with real files in temporary folders and reads the results back. The usual
 * path is start, a known signal sent by recordFrames, stop, and then openRecording to compare
 * length, channels and samples; a file is read back once a stop or a second start has finished it.
 * Other tests cover refused starts, dropped blocks, names already taken and a limit on file size.
 * The samplesWritten counter is both a result under test and the sign by which recordFrames knows
 * that a block was accepted.
 */
#include "engine/files/Recorder.h"

#include "engine/files/AudioFormats.h"
#include "tests/engine/files/FileTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>


#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace keldaro
{
namespace
{
// 10 ms at 48 kHz, so 100 blocks make 48000 frames, or one second. The expected lengths below are
// multiples of this number.
constexpr int blockSize = 480;

// Two channels of a block: a rising ramp on the left, its negative on the right, so that a
// read-back can tell the channels and the blocks apart.
struct StereoBlock
{
    explicit StereoBlock (int frames = blockSize) : left ((size_t) frames), right ((size_t) frames) {}

    // The level depends on the frame's position in the whole recording, not in the block, so
    // successive blocks join without a jump and a lost or swapped block shows up as wrong levels.
    void fill (int64_t firstFrame)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = levelAt (firstFrame + (int64_t) i);
            right[i] = -left[i];
        }
    }

    // A sine with a peak of 0.5 and a period of about 628 frames, longer than one block. Tests
    // call this directly to work out the level expected at any frame of the file.
    static float levelAt (int64_t frame) { return 0.5f * std::sin ((float) frame * 0.01f); }

    // Fetches the addresses again on each call, so they stay right if the block has been copied or
    // moved. They are valid as long as the block lives.
    const float* const* pointers() { ptrs[0] = left.data(); ptrs[1] = right.data(); return ptrs; }

    std::vector<float> left, right;
    const float* ptrs[2] {};
};

// Offers blocks as the audio thread would, but repeats a block the queue had no room for, so
// that every frame is recorded; a real device never repeats.
void recordFrames (Recorder& recorder, int numBlocks, bool mono = false)
{
    StereoBlock block;

    for (int b = 0; b < numBlocks; ++b)
    {
        block.fill ((int64_t) b * blockSize);
        const float* monoPointers[2] = { block.left.data(), block.left.data() };
        // The counter is the only sign of success used here: it moves when a block is accepted and
        // stays put when the block is dropped, in which case the same block is offered again.
        const auto before = recorder.samplesWritten.load();

        for (;;)
        {
            recorder.write (mono ? monoPointers : block.pointers(), blockSize);

            if (recorder.samplesWritten.load() != before)
                break;

            // Leaves the queue time to empty before the next try.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
}

// The manager is destroyed on return while the reader lives on, so a reader must not depend on the
// manager that made it. The result is null if no registered format can read the file.
std::unique_ptr<juce::AudioFormatReader> openRecording (const juce::File& file)
{
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);
    return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file));
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Asks libvorbisfile directly for the nominal bitrate stated in the stream's header. A file that
// cannot be opened gives -1, which fails the lower bound in the test that uses it.
long oggNominalBitrate (const juce::File& file)
{
    OggVorbis_File vf;

    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vf) != 0)
        return -1;

    const auto rate = ov_info (&vf, -1)->bitrate_nominal;
    ov_clear (&vf);
    return rate;
}
} // namespace

TEST (Recorder, RefusesToStartWithoutARunningDevice)
{
    test::TempFolder temp;
    const auto file = temp.file ("not yet/KELDARO take.wav");

    // NaN needs its own case because every ordered comparison with it is false: a check written as
    // rate <= 0 would let it through.
    for (const auto rate : { 0.0, -48000.0, std::nan ("") })
    {
        Recorder recorder;
        juce::String error;
        EXPECT_FALSE (recorder.start (file, rate, Recorder::wav24, &error)) << rate;
        EXPECT_EQ (error, "The audio device is not running.");
        EXPECT_FALSE (recorder.isRecording());
        // The rate has to be checked before the folder is made, so that a refused start leaves
        // nothing behind on the disk.
        EXPECT_FALSE (file.getParentDirectory().exists()) << rate;
    }
}

TEST (Recorder, CreatesAMissingFolder)
{
    test::TempFolder temp;
    const auto file = temp.file ("Music/KELDARO/take.wav");

    Recorder recorder;
    juce::String error;
    ASSERT_TRUE (recorder.start (file, 48000.0, Recorder::wav24, &error)) << error;
    EXPECT_TRUE (recorder.isRecording());
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_EQ (recorder.file, file);
    EXPECT_TRUE (recorder.stop());
    // No block was written between start and stop, so a recording without any audio still leaves a
    // file.
    EXPECT_TRUE (file.existsAsFile());
}

TEST (Recorder, ReportsAFolderThatCannotBeMade)
{
    test::TempFolder temp;

    // A regular file stands where the folder would have to be (root may write anywhere else).
    const auto blocker = temp.file ("Music");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    const auto file = blocker.getChildFile ("KELDARO/take.flac");

    Recorder recorder;
    juce::String error;
    EXPECT_FALSE (recorder.start (file, 48000.0, Recorder::flac24, &error));
    // The message names the folder that could not be made, not the file, and the blocking file
    // keeps its contents.
    EXPECT_EQ (error, "Could not write to " + file.getParentDirectory().getFullPathName());
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_EQ (blocker.loadFileAsString(), "in the way");
}

TEST (Recorder, ReportsARateTheFormatRefuses)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.ogg");

    Recorder recorder;
    juce::String error;
    EXPECT_FALSE (recorder.start (file, 500000.0, Recorder::oggVorbis, &error));
    EXPECT_EQ (error, "This format cannot record at 500000 Hz.");
    EXPECT_FALSE (recorder.isRecording());

    // The recorder is idle and can record again.
    StereoBlock block;
    block.fill (0);
    recorder.write (block.pointers(), blockSize);
    // A refused start must not leave a half-made recording that would take this block. The same
    // recorder and the same file name then work at a valid rate.
    EXPECT_EQ (recorder.samplesWritten.load(), 0);
    ASSERT_TRUE (recorder.start (file, 48000.0, Recorder::oggVorbis, &error)) << error;
    EXPECT_TRUE (recorder.stop());
}

struct FormatCase
{
    int format;
    const char* extension;
    int bits;           // 0: not checked (compressed)
    // One step of 24-bit audio is about 1.2e-7, so 1.0e-6 allows a few steps of rounding. Vorbis
    // is lossy and gets 0.02, still small against the signal's peak of 0.5.
    float tolerance;    // of the read-back samples
};

class RecorderFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (RecorderFormats, RecordsStereoThatReadsBack)
{
    const auto& c = GetParam();
    test::TempFolder temp;
    const auto file = temp.file (juce::String ("take") + c.extension);
    EXPECT_EQ (Recorder::getFileExtension (c.format), c.extension);

    Recorder recorder;
    juce::String error;
    ASSERT_TRUE (recorder.start (file, 48000.0, c.format, &error)) << error;
    recordFrames (recorder, 100);
    EXPECT_EQ (recorder.samplesWritten.load(), 48000);
    // The stop must come before the file is opened: blocks may still be waiting in the queue, and
    // stop reports whether all of them reached the file.
    EXPECT_TRUE (recorder.stop (&error)) << error;

    auto reader = openRecording (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 48000);

    if (c.bits > 0)
    {
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
    }

    juce::AudioBuffer<float> audio (2, 48000);
    reader->read (&audio, 0, 48000, 0, true, true);

    // 7 and 480 have no common factor, so the checked frames fall at different offsets from block
    // to block instead of always at the same ones.
    for (int i = 0; i < 48000; i += 7)
    {
        ASSERT_NEAR (audio.getSample (0, i), StereoBlock::levelAt (i), c.tolerance) << i;
        // The right channel is the left one negated, so swapped channels fail here, as would a
        // mono mix copied to both.
        ASSERT_NEAR (audio.getSample (1, i), -StereoBlock::levelAt (i), c.tolerance) << i;
    }
}

// Each test is named after the extension without its dot, as in wav, because GoogleTest does not
// accept a dot in a name.
INSTANTIATE_TEST_SUITE_P (
    EveryFormat, RecorderFormats,
    ::testing::Values (FormatCase { Recorder::wav24, ".wav", 24, 1.0e-6f },
                       FormatCase { Recorder::flac24, ".flac", 24, 1.0e-6f },
                       FormatCase { Recorder::oggVorbis, ".ogg", 0, 0.02f }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.extension).substring (1).toStdString(); });

TEST (Recorder, OggUsesTheQualityOf256kbps)
{
    test::TempFolder temp;
    Recorder recorder;

    // No audio is needed, as the nominal bitrate is already in the header of an empty recording.
    ASSERT_TRUE (recorder.start (temp.file ("take.ogg"), 48000.0, Recorder::oggVorbis, nullptr));
    ASSERT_TRUE (recorder.stop());

    // What libvorbis states for quality 0.8 (index 8) in stereo; 0.7 and 0.9 are about 224 and
    // 320 kbps.
    const auto nominal = oggNominalBitrate (temp.file ("take.ogg"));
    EXPECT_GT (nominal, 240000);
    EXPECT_LT (nominal, 290000);
}

TEST (Recorder, AnyOtherFormatNumberRecordsWav)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    // Numbers above and below the known formats must choose the same extension as wav24, and start
    // must agree with it, or a file's name would not match its contents.
    EXPECT_EQ (Recorder::getFileExtension (7), ".wav");
    EXPECT_EQ (Recorder::getFileExtension (-1), ".wav");

    Recorder recorder;
    ASSERT_TRUE (recorder.start (file, 44100.0, 7, nullptr));
    recordFrames (recorder, 10);
    ASSERT_TRUE (recorder.stop());

    auto reader = openRecording (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "WAV file");
    EXPECT_EQ (reader->bitsPerSample, 24u);
}

TEST (Recorder, AMonoOutputRecordsIdenticalChannels)
{
    test::TempFolder temp;
    const auto file = temp.file ("mono.flac");

    Recorder recorder;
    ASSERT_TRUE (recorder.start (file, 48000.0, Recorder::flac24, nullptr));
    recordFrames (recorder, 20, true);
    ASSERT_TRUE (recorder.stop());

    auto reader = openRecording (file);
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    juce::AudioBuffer<float> audio (2, 9600);
    reader->read (&audio, 0, 9600, 0, true, true);
    // Silence would also have identical channels, so this first makes sure that the signal, with
    // its peak of 0.5, was recorded.
    EXPECT_GT (audio.getMagnitude (0, 0, 9600), 0.4f);

    // Exact equality is right here because FLAC is lossless: equal input channels must come back
    // equal to the last bit.
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (audio.getSample (0, i), audio.getSample (1, i)) << i;
}

TEST (Recorder, CountsTenSecondsAt48kHz)
{
    test::TempFolder temp;
    const auto file = temp.file ("ten seconds.wav");

    Recorder recorder;
    ASSERT_TRUE (recorder.start (file, 48000.0, Recorder::wav24, nullptr));
    // 1000 blocks of 480 frames are 480000 frames, and divided by 48000 Hz that gives exactly 10
    // seconds.
    recordFrames (recorder, 1000);
    EXPECT_EQ (recorder.samplesWritten.load(), 480000);
    EXPECT_DOUBLE_EQ (recorder.getLengthInSeconds(), 10.0);
    ASSERT_TRUE (recorder.stop());

    // After the stop the figures still describe the finished recording.
    EXPECT_EQ (recorder.samplesWritten.load(), 480000);
    EXPECT_DOUBLE_EQ (recorder.getLengthInSeconds(), 10.0);
    EXPECT_EQ (recorder.file, file);
    EXPECT_EQ (openRecording (file)->lengthInSamples, 480000);
}

TEST (Recorder, DropsABlockWhileTheLockIsHeldOrWhenTheQueueCannotHoldIt)
{
    test::TempFolder temp;
    Recorder recorder;
    ASSERT_TRUE (recorder.start (temp.file ("take.wav"), 48000.0, Recorder::wav24, nullptr));

    StereoBlock block;
    block.fill (0);

    {
        // A start or stop in progress. The lock is not recursive: a write that waited would hang.
        const juce::SpinLock::ScopedLockType lock (recorder.writerLock);
        recorder.write (block.pointers(), blockSize);
        EXPECT_EQ (recorder.samplesWritten.load(), 0);
    }

    recorder.write (block.pointers(), blockSize);
    EXPECT_EQ (recorder.samplesWritten.load(), blockSize);

    // One frame more than the queue's stated size, so it can never fit, however empty the queue
    // is.
    StereoBlock huge (Recorder::queueFrames + 1);
    huge.fill (0);
    recorder.write (huge.pointers(), Recorder::queueFrames + 1);
    // The count has not moved at all, so a block that does not fit is dropped whole, not cut to
    // the room available.
    EXPECT_EQ (recorder.samplesWritten.load(), blockSize);

    // Nothing is written when idle, and nonsense sizes are ignored.
    recorder.write (block.pointers(), 0);
    recorder.write (block.pointers(), -5);
    recorder.write (nullptr, blockSize);
    EXPECT_EQ (recorder.samplesWritten.load(), blockSize);

    ASSERT_TRUE (recorder.stop());
    recorder.write (block.pointers(), blockSize);
    EXPECT_EQ (recorder.samplesWritten.load(), blockSize);
    // The file holds the one accepted block. Dropped blocks add neither frames nor silence in
    // their place.
    EXPECT_EQ (openRecording (recorder.file)->lengthInSamples, blockSize);
}

TEST (Recorder, WriteAllocatesNothing)
{
    test::TempFolder temp;
    Recorder recorder;
    ASSERT_TRUE (recorder.start (temp.file ("take.wav"), 48000.0, Recorder::wav24, nullptr));

    StereoBlock block;
    block.fill (0);
    // Made after the start and the block, whose allocations are allowed, so that it counts from
    // the first write on.
    test::AllocationCounter counter;

    for (int k = 0; k < 50; ++k)
        recorder.write (block.pointers(), blockSize);

    EXPECT_EQ (counter.count(), 0);
}

TEST (Recorder, StoppingTwiceOrWhenIdleIsHarmless)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");

    Recorder recorder;
    // A stop with nothing to finish counts as success, and the file stays empty until a recording
    // has been started.
    EXPECT_TRUE (recorder.stop());
    EXPECT_EQ (recorder.file, juce::File());

    ASSERT_TRUE (recorder.start (file, 48000.0, Recorder::wav24, nullptr));
    recordFrames (recorder, 10);
    EXPECT_TRUE (recorder.stop());
    EXPECT_TRUE (recorder.stop());
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_EQ (recorder.file, file);
    EXPECT_EQ (recorder.samplesWritten.load(), 4800);
    EXPECT_EQ (openRecording (file)->lengthInSamples, 4800);
}

TEST (Recorder, NeverDestroysAnEarlierRecording)
{
    test::TempFolder temp;
    const auto name = temp.file ("KELDARO 2026-01-01 10-00-00.wav");

    Recorder recorder;

    // Two recordings started within the same second get the same name.
    ASSERT_TRUE (recorder.start (name, 48000.0, Recorder::wav24, nullptr));
    recordFrames (recorder, 10);
    ASSERT_TRUE (recorder.stop());
    // The bytes are kept, not just the length, so that any change to the first file by the second
    // recording is noticed.
    const auto first = contentsOf (name);

    ASSERT_TRUE (recorder.start (name, 48000.0, Recorder::wav24, nullptr));
    recordFrames (recorder, 20);
    ASSERT_TRUE (recorder.stop());

    EXPECT_EQ (contentsOf (name), first);
    // The number goes before the extension, and the recorder's file becomes the name really used,
    // so callers must read it there and not assume the name they asked for.
    EXPECT_EQ (recorder.file, temp.file ("KELDARO 2026-01-01 10-00-00 (2).wav"));
    EXPECT_EQ (openRecording (name)->lengthInSamples, 4800);
    EXPECT_EQ (openRecording (recorder.file)->lengthInSamples, 9600);

    // Nor any other file of that name, nor a folder.
    const auto other = temp.file ("notes.ogg");
    ASSERT_TRUE (other.replaceWithText ("keep me"));
    ASSERT_TRUE (recorder.start (other, 48000.0, Recorder::oggVorbis, nullptr));
    ASSERT_TRUE (recorder.stop());
    EXPECT_EQ (other.loadFileAsString(), "keep me");
    EXPECT_EQ (recorder.file, temp.file ("notes (2).ogg"));

    // A folder can hold the wanted name too, so a check for regular files alone would not be
    // enough to find a free one.
    const auto folder = temp.file ("take.flac");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (recorder.start (folder, 48000.0, Recorder::flac24, nullptr));
    ASSERT_TRUE (recorder.stop());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (recorder.file, temp.file ("take (2).flac"));
}

TEST (Recorder, ASecondStartFinishesTheFirstRecording)
{
    test::TempFolder temp;
    const auto first = temp.file ("first.flac");
    const auto second = temp.file ("second.wav");

    Recorder recorder;
    ASSERT_TRUE (recorder.start (first, 48000.0, Recorder::flac24, nullptr));
    recordFrames (recorder, 10);
    // Started without a stop in between, with another format and rate. The first file must be
    // finished, and the count and the rate must then describe the second recording alone.
    ASSERT_TRUE (recorder.start (second, 44100.0, Recorder::wav24, nullptr));

    // The first file is complete while the second records.
    EXPECT_EQ (openRecording (first)->lengthInSamples, 4800);
    EXPECT_EQ (recorder.file, second);
    EXPECT_EQ (recorder.sampleRate, 44100.0);
    EXPECT_EQ (recorder.samplesWritten.load(), 0);

    recordFrames (recorder, 5);
    ASSERT_TRUE (recorder.stop());
    EXPECT_EQ (openRecording (second)->lengthInSamples, 2400);
}

TEST (Recorder, ReportsARecordingCutShortByAFullDisk)
{
    test::TempFolder temp;

    for (const auto format : { (int) Recorder::wav24, (int) Recorder::flac24 })
    {
        const auto file = temp.file ("full" + Recorder::getFileExtension (format));
        Recorder recorder;
        juce::String error;

        {
            const test::FileSizeLimit limit (64 * 1024);
            ASSERT_TRUE (recorder.start (file, 48000.0, format, &error)) << error;
            recordFrames (recorder, 200); // 2 s: far more than 64 kB
            // The stop belongs inside the limit's scope, because audio still in the queue is
            // written during it. It has to return false although the start succeeded.
            EXPECT_FALSE (recorder.stop (&error)) << format;
        }

        EXPECT_EQ (error, "Could not write the whole recording to " + file.getFullPathName() + ". The disk may be full.");
        // Counts the frames accepted, not those that reached the disk: 200 blocks of 480 are 96000
        // even though the file was cut short.
        EXPECT_EQ (recorder.samplesWritten.load(), 96000);
        EXPECT_FALSE (recorder.isRecording());
    }

    // Once there is room again, the next recording is fine.
    Recorder recorder;
    ASSERT_TRUE (recorder.start (temp.file ("room.wav"), 48000.0, Recorder::wav24, nullptr));
    recordFrames (recorder, 200);
    juce::String error;
    EXPECT_TRUE (recorder.stop (&error)) << error;
}
} // namespace keldaro

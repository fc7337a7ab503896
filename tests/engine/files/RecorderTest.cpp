/*
 * Drives a Recorder the way the program does: start opens a file in a temporary folder, blocks of
 * a known signal go in through write, and stop closes the file, which is then opened again and
 * compared with what went in. Since the expected level of a frame follows from its number alone, a
 * lost, repeated or swapped block shows up as a wrong sample. Writing to the disk happens on the
 * recorder's own thread, so the tests wait for its effects instead of expecting them right after a
 * write. Two parameterised suites repeat the main checks for WAV, FLAC and Ogg Vorbis, and a
 * file-size limit stands in for a full disk.
 */
#include "engine/files/Recorder.h"

#include "engine/files/AudioFormats.h"
#include "tests/engine/files/FileTestSupport.h"
#include "tests/engine/files/ReadWholeFile.h"
#include "tests/engine/files/TakeChecks.h"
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
// 10 ms at 48 kHz, so 100 blocks make one second; the frame counts expected below are multiples of
// this.
constexpr int blockSize = 480;

// Two channels of a block: a rising ramp on the left, its negative on the right, so that a
// read-back can tell the channels and the blocks apart.
struct StereoBlock
{
    explicit StereoBlock (int frames = blockSize) : left ((size_t) frames), right ((size_t) frames) {}

    // firstFrame is the position in the whole take, not in the block, so that consecutive blocks
    // join into one unbroken signal.
    void fill (int64_t firstFrame)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = levelAt (firstFrame + (int64_t) i);
            right[i] = -left[i];
        }
    }

    // A sine of 0.01 radians a frame with a peak of 0.5. Its period of about 628 frames is longer
    // than a block of 480, so neighbouring blocks differ. The read-back checks call this with the
    // frame's index in the file.
    static float levelAt (int64_t frame) { return 0.5f * std::sin ((float) frame * 0.01f); }

    // The pointers are set anew at each call, so a copied StereoBlock never hands out those of the
    // original. The array belongs to the struct and is valid only as long as it lives.
    const float* const* pointers() { ptrs[0] = left.data(); ptrs[1] = right.data(); return ptrs; }

    std::vector<float> left, right;
    const float* ptrs[2] {};
};

// Offers blocks as the audio thread would, but repeats a block the queue had no room for, so
// that every frame is recorded; a real device never repeats. A take that failed takes nothing
// more, so the offers end there.
void recordFrames (Recorder& recorder, int numBlocks, bool mono = false)
{
    // Each call starts the signal again at frame 0, so a take that is to be compared with levelAt
    // has to come from a single call.
    StereoBlock block;

    for (int b = 0; b < numBlocks; ++b)
    {
        block.fill ((int64_t) b * blockSize);
        // Both channels point at the left data, as when a device has one output.
        const float* monoPointers[2] = { block.left.data(), block.left.data() };
        // The counter tells whether the block was taken: it rises when write queues the block and
        // stays put when the block is dropped.
        const auto before = recorder.samplesWritten.load();

        for (;;)
        {
            recorder.write (mono ? monoPointers : block.pointers(), blockSize);

            // Without the check for a failure this loop would never end on a full disk, since the
            // counter then stands still for good.
            if (recorder.samplesWritten.load() != before || recorder.hasFailed())
                break;

            // Gives the recorder's thread time to empty the queue before the same block is offered
            // again.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
}

// Gives null when no registered format can open the file. The caller owns the reader, which is
// used after the manager here is gone.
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

// The nominal bitrate from the Vorbis header in bits per second, or -1 when the file does not open
// as Ogg Vorbis.
long oggNominalBitrate (const juce::File& file)
{
    OggVorbis_File vf;

    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vf) != 0)
        return -1;

    // Copied out before ov_clear, because the info belongs to vf and is freed with it.
    const auto rate = ov_info (&vf, -1)->bitrate_nominal;
    ov_clear (&vf);
    return rate;
}
} // namespace

TEST (Recorder, RefusesToStartWithoutARunningDevice)
{
    test::TempFolder temp;
    const auto file = temp.file ("not yet/KELDARO take.wav");

    // NaN needs its own case: it compares false with everything, so a check for a rate of zero or
    // less would let it through.
    for (const auto rate : { 0.0, -48000.0, std::nan ("") })
    {
        Recorder recorder;
        juce::String error;
        EXPECT_FALSE (recorder.start (file, rate, Recorder::wav24, &error)) << rate;
        EXPECT_EQ (error, "The audio device is not running.");
        EXPECT_FALSE (recorder.isRecording());
        // The refusal has to come before anything touches the disk: not even the missing folder
        // may be left behind.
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
    // The message names the folder that was wanted, not the file and not the blocker in its path.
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
    // A refused start must leave no half-open take that would accept this block.
    recorder.write (block.pointers(), blockSize);
    EXPECT_EQ (recorder.samplesWritten.load(), 0);
    ASSERT_TRUE (recorder.start (file, 48000.0, Recorder::oggVorbis, &error)) << error;
    EXPECT_TRUE (recorder.stop());
}

// One format and what to expect of it. The tolerance of 1.0e-6 leaves room for a few steps of
// 24-bit audio, each about 1.2e-7, while Vorbis is lossy and gets 0.02.
struct FormatCase
{
    int format;
    const char* extension;
    int bits;           // 0: not checked (compressed)
    float tolerance;    // of the read-back samples
    // Only the RecorderTakes suite reads this, so the cases of RecorderFormats leave it at 0.
    int fullDiskBytes = 0; // a file-size limit that a few seconds of the test signal reach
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
    // 100 blocks of 480 frames are 48000 frames, one second.
    recordFrames (recorder, 100);
    EXPECT_EQ (recorder.samplesWritten.load(), 48000);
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

    // 7 shares no factor with the block size of 480, so the samples checked fall on different
    // places in successive blocks, the edges included.
    for (int i = 0; i < 48000; i += 7)
    {
        ASSERT_NEAR (audio.getSample (0, i), StereoBlock::levelAt (i), c.tolerance) << i;
        ASSERT_NEAR (audio.getSample (1, i), -StereoBlock::levelAt (i), c.tolerance) << i;
    }
}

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

    // No audio is needed: the nominal bitrate stands in the stream's header, which is written even
    // for an empty take.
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
    EXPECT_EQ (Recorder::getFileExtension (7), ".wav");
    EXPECT_EQ (Recorder::getFileExtension (-1), ".wav");

    Recorder recorder;
    // 7 is none of the known formats; start has to make the same choice as getFileExtension, or
    // the name and the contents would disagree.
    ASSERT_TRUE (recorder.start (file, 44100.0, 7, nullptr));
    recordFrames (recorder, 10);
    ASSERT_TRUE (recorder.stop());

    auto reader = openRecording (file);
    ASSERT_NE (reader, nullptr);
    // Asks the reader which format it is, since the extension alone would not prove what was
    // written.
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
    // Two silent channels would be identical too, so first make sure that the signal, with its
    // peak of 0.5, is there.
    EXPECT_GT (audio.getMagnitude (0, 0, 9600), 0.4f);

    // Exact equality is right here: both channels were given the same floats and FLAC is lossless.
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (audio.getSample (0, i), audio.getSample (1, i)) << i;
}

TEST (Recorder, CountsTenSecondsAt48kHz)
{
    test::TempFolder temp;
    const auto file = temp.file ("ten seconds.wav");

    Recorder recorder;
    ASSERT_TRUE (recorder.start (file, 48000.0, Recorder::wav24, nullptr));
    // 1000 blocks of 480 frames are 480000 frames, which is 10 s at 48 kHz.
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
        // This same thread holds the lock, so write can only try for it and drop the block when it
        // fails.
        recorder.write (block.pointers(), blockSize);
        EXPECT_EQ (recorder.samplesWritten.load(), 0);
    }

    recorder.write (block.pointers(), blockSize);
    EXPECT_EQ (recorder.samplesWritten.load(), blockSize);

    // One frame more than the queue's whole capacity at 48 kHz: it could not fit even in an empty
    // queue, and must be dropped whole rather than in part.
    StereoBlock huge (Recorder::queueFrames + 1);
    huge.fill (0);
    recorder.write (huge.pointers(), Recorder::queueFrames + 1);
    EXPECT_EQ (recorder.samplesWritten.load(), blockSize);

    // Nothing is written when idle, and nonsense sizes are ignored.
    recorder.write (block.pointers(), 0);
    recorder.write (block.pointers(), -5);
    recorder.write (nullptr, blockSize);
    EXPECT_EQ (recorder.samplesWritten.load(), blockSize);

    ASSERT_TRUE (recorder.stop());
    recorder.write (block.pointers(), blockSize);
    EXPECT_EQ (recorder.samplesWritten.load(), blockSize);
    // The file agrees with the counter: of the offers above, the single accepted block is what it
    // holds.
    EXPECT_EQ (openRecording (recorder.file)->lengthInSamples, blockSize);
}

TEST (Recorder, AtHigherRatesTheQueueHoldsAsLongATimeAsAt48kHz)
{
    // 44.1 kHz gets the full size as well; the queue grows above 48 kHz but does not shrink below
    // it. 192 kHz is four times 48 kHz, hence four times the frames.
    EXPECT_EQ (Recorder::queueFramesAt (44100.0), Recorder::queueFrames);
    EXPECT_EQ (Recorder::queueFramesAt (48000.0), Recorder::queueFrames);
    EXPECT_EQ (Recorder::queueFramesAt (192000.0), 4 * Recorder::queueFrames);

    test::TempFolder temp;
    Recorder recorder;
    ASSERT_TRUE (recorder.start (temp.file ("take.wav"), 192000.0, Recorder::wav24, nullptr));

    // A second of blocks at once, more than 65536 frames: the queue takes them all.
    StereoBlock block (4800);
    block.fill (0);

    // 40 blocks of 4800 frames are 192000. They are offered without a pause or a repeat, unlike in
    // recordFrames, so a single dropped block would leave the counter short.
    for (int b = 0; b < 40; ++b)
        recorder.write (block.pointers(), 4800);

    EXPECT_EQ (recorder.samplesWritten.load(), 192000);
    ASSERT_TRUE (recorder.stop());
    EXPECT_EQ (test::checkTake (recorder.file).headerFrames, 192000);
}

TEST (Recorder, WriteAllocatesNothing)
{
    test::TempFolder temp;
    Recorder recorder;
    ASSERT_TRUE (recorder.start (temp.file ("take.wav"), 48000.0, Recorder::wav24, nullptr));

    StereoBlock block;
    block.fill (0);
    // Begins after the start and the filling of the block, which may allocate; what is measured is
    // write, which runs on the audio thread.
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
    // A recorder that never started has nothing to lose, so its stop succeeds and its file stays
    // empty.
    EXPECT_TRUE (recorder.stop());
    EXPECT_EQ (recorder.file, juce::File());

    ASSERT_TRUE (recorder.start (file, 48000.0, Recorder::wav24, nullptr));
    recordFrames (recorder, 10);
    EXPECT_TRUE (recorder.stop());
    // The second stop must neither report a failure nor clear the file and the count of the
    // finished take.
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
    // Taken after the stop, when the file is final, so that any later change to it shows in the
    // comparison.
    const auto first = contentsOf (name);

    ASSERT_TRUE (recorder.start (name, 48000.0, Recorder::wav24, nullptr));
    // Twice as long as the first take, so that the two files cannot be mistaken for each other:
    // 9600 frames against 4800.
    recordFrames (recorder, 20);
    ASSERT_TRUE (recorder.stop());

    EXPECT_EQ (contentsOf (name), first);
    // The name asked for is not always the name used, so callers must take the path from
    // recorder.file after a start.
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
    // There is no stop in between: start itself has to finish the running take before it opens the
    // next one.
    ASSERT_TRUE (recorder.start (second, 44100.0, Recorder::wav24, nullptr));

    // The first file is complete while the second records.
    EXPECT_EQ (openRecording (first)->lengthInSamples, 4800);
    EXPECT_EQ (recorder.file, second);
    EXPECT_EQ (recorder.sampleRate, 44100.0);
    // The counter belongs to the current take and begins again at 0.
    EXPECT_EQ (recorder.samplesWritten.load(), 0);

    recordFrames (recorder, 5);
    ASSERT_TRUE (recorder.stop());
    EXPECT_EQ (openRecording (second)->lengthInSamples, 2400);
}

TEST (Recorder, ADiskWithNoRoomRefusesTheRecordingAndLeavesNoFile)
{
    test::TempFolder temp;

    for (const auto format : { (int) Recorder::wav24, (int) Recorder::flac24, (int) Recorder::oggVorbis })
    {
        const auto file = temp.file ("no room" + Recorder::getFileExtension (format));
        Recorder recorder;
        juce::String error;

        {
            // Not even the header fits.
            const test::FileSizeLimit limit (40);
            EXPECT_FALSE (recorder.start (file, 48000.0, format, &error)) << format;
        }

        EXPECT_EQ (error, "Could not write to " + temp.get().getFullPathName() + ". The file reached the largest size this system allows.");
        EXPECT_FALSE (recorder.isRecording());
        // A refused start is not a failed take: it is reported through the return value and the
        // error, and leaves no failure behind.
        EXPECT_FALSE (recorder.hasFailed());
        EXPECT_FALSE (file.exists()) << format;
    }
}

TEST (Recorder, OnceThereIsRoomAgainTheNextRecordingIsWhole)
{
    test::TempFolder temp;
    Recorder recorder;

    {
        const test::FileSizeLimit limit (16 * 1024);
        // The header fits within 16 KB, so the start succeeds. At 6 bytes a frame the audio runs
        // out of room in the sixth block.
        ASSERT_TRUE (recorder.start (temp.file ("full.wav"), 48000.0, Recorder::wav24, nullptr));
        recordFrames (recorder, 100);
        // The failure arises on the recorder's thread when it writes the queued audio, so it can
        // come later than the last write call.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return recorder.hasFailed(); }, 10000));
        EXPECT_FALSE (recorder.stop());
    }

    ASSERT_TRUE (recorder.start (temp.file ("room.wav"), 48000.0, Recorder::wav24, nullptr));
    // A new start clears the failure of the take before it; otherwise recordFrames would give up
    // after its first offer.
    EXPECT_FALSE (recorder.hasFailed());
    recordFrames (recorder, 200);
    juce::String error;
    EXPECT_TRUE (recorder.stop (&error)) << error;
    EXPECT_EQ (recorder.getFailure(), Recorder::Failure::none);
    EXPECT_EQ (test::checkTake (recorder.file).headerFrames, 96000);
}

// Every format: what a kill leaves while the take records, and what a full disk leaves.
class RecorderTakes : public ::testing::TestWithParam<FormatCase>
{
protected:
    // The take's frames read back as the program reads them, against what was recorded.
    void expectReadsBack (const juce::File& file, juce::int64 frames)
    {
        // An ASSERT that fails in this helper returns from the helper only; the calling test
        // carries on.
        juce::AudioFormatManager formats;
        registerAudioFormats (formats);
        const auto read = test::readWholeFile (formats, file);
        ASSERT_TRUE (read.opened) << read.reason;
        EXPECT_FALSE (read.readFailed) << read.reason;
        EXPECT_EQ (read.length, frames);

        // readWholeFile reports lengths and failures but no samples, so a second reader fetches
        // the audio to compare.
        auto reader = openRecording (file);
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> audio (2, (int) frames);
        reader->read (&audio, 0, (int) frames, 0, true, true);

        for (int i = 0; i < (int) frames; i += 5)
        {
            ASSERT_NEAR (audio.getSample (0, i), StereoBlock::levelAt (i), GetParam().tolerance) << i;
            ASSERT_NEAR (audio.getSample (1, i), -StereoBlock::levelAt (i), GetParam().tolerance) << i;
        }
    }
};

TEST_P (RecorderTakes, WhileItRecordsTheFileOnTheDiskIsAWholeTake)
{
    test::TempFolder temp;
    const auto file = temp.file (juce::String ("take") + GetParam().extension);
    Recorder recorder;
    ASSERT_TRUE (recorder.start (file, 48000.0, GetParam().format, nullptr));

    // Three quarters of a second: one commit, after which the file stays as it is until the
    // stop, so that a copy of it is what a kill at that moment would leave.
    recordFrames (recorder, 75);
    // A value above 0 means the first commit has reached the disk; copying earlier could catch a
    // file without audio.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return recorder.getSecondsOnDisk() > 0.0; }, 10000));
    const auto killed = temp.file (juce::String ("killed") + GetParam().extension);
    ASSERT_TRUE (file.copyFileTo (killed));
    // Rounding undoes the division by the rate, which may leave a value just beside the whole
    // frame count.
    const auto onDisk = juce::roundToInt (recorder.getSecondsOnDisk() * 48000.0);

    const auto check = test::checkTake (killed);
    EXPECT_EQ (check.problem, "");
    // The header's count and the decoded count must both match, so that the header promises
    // neither more nor less than the file holds.
    EXPECT_EQ (check.headerFrames, onDisk);
    EXPECT_EQ (check.decodedFrames, onDisk);

    // All but the last half second at most, and the sound as it was recorded.
    EXPECT_GE (onDisk, 36000 - 24000);
    // 75 blocks are 36000 frames and half a second is 24000, so between 12000 and 36000 frames
    // must be on the disk.
    EXPECT_LE (onDisk, 36000);
    expectReadsBack (killed, onDisk);

    // The finished take holds everything, its header whole (a FLAC stream's MD5 included).
    ASSERT_TRUE (recorder.stop());
    const auto finished = test::checkTake (file);
    EXPECT_EQ (finished.problem, "");
    EXPECT_EQ (finished.headerFrames, 36000);
    EXPECT_EQ (finished.decodedFrames, 36000);
    // 36000 frames at 48 kHz: after the stop the figure covers the whole take, not just the last
    // commit.
    EXPECT_DOUBLE_EQ (recorder.getSecondsOnDisk(), 0.75);
}

TEST_P (RecorderTakes, AFullDiskEndsTheTakeWithAHeaderThatMatchesWhatTheFileHolds)
{
    test::TempFolder temp;
    const auto file = temp.file (juce::String ("full") + GetParam().extension);
    const auto limitBytes = GetParam().fullDiskBytes;
    Recorder recorder;
    juce::String error;

    {
        const test::FileSizeLimit limit ((rlim_t) limitBytes);
        ASSERT_TRUE (recorder.start (file, 48000.0, GetParam().format, &error)) << error;
        recordFrames (recorder, 400); // 4 s: far more than the limit

        // The recorder's thread ends the take on its own; the audio thread then offers in vain.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return recorder.hasFailed(); }, 10000));
        // Read once the failure is known, so the count is final: the ten further offers must not
        // move it.
        const auto queued = recorder.samplesWritten.load();
        recordFrames (recorder, 10);
        EXPECT_EQ (recorder.samplesWritten.load(), queued);
        // The offers ended early: had the 400 blocks all been taken, this would be 192000.
        EXPECT_LT (queued, 400 * blockSize);
        EXPECT_EQ (recorder.getFailure(), Recorder::Failure::fileTooLarge);
        // The failed take stays open until stop is called, and it is stop that closes it and hands
        // over the reason.
        EXPECT_TRUE (recorder.isRecording());

        EXPECT_FALSE (recorder.stop (&error));
    }

    EXPECT_EQ (error, "Could not write the whole recording to " + file.getFullPathName()
                          + ". The file reached the largest size this system allows.");
    EXPECT_FALSE (recorder.isRecording());
    // Bringing the header up to date must not make the file grow past the limit.
    EXPECT_LE (file.getSize(), limitBytes);

    const auto onDisk = juce::roundToInt (recorder.getSecondsOnDisk() * 48000.0);
    EXPECT_GT (onDisk, 0);

    const auto check = test::checkTake (file);
    EXPECT_EQ (check.problem, "");
    EXPECT_EQ (check.headerFrames, onDisk);
    EXPECT_EQ (check.decodedFrames, onDisk);
    expectReadsBack (file, onDisk);

    // A WAV keeps every whole frame that fitted.
    if (GetParam().format == Recorder::wav24)
    {
        // 104 bytes come before the audio and a stereo frame of 24 bits takes 6. With 40960 bytes
        // that is 40856 / 6 = 6809 whole frames; the 2 bytes left over hold no full frame and must
        // not be counted.
        EXPECT_EQ (onDisk, (limitBytes - 104) / 6);
    }
}

// The compressed formats get smaller limits because they need fewer bytes for the same time; each
// limit has to be reached within the 4 s that the full-disk test offers.
INSTANTIATE_TEST_SUITE_P (
    EveryFormat, RecorderTakes,
    ::testing::Values (FormatCase { Recorder::wav24, ".wav", 24, 1.0e-6f, 40 * 1024 },
                       FormatCase { Recorder::flac24, ".flac", 24, 1.0e-6f, 24 * 1024 },
                       FormatCase { Recorder::oggVorbis, ".ogg", 0, 0.02f, 8 * 1024 }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.extension).substring (1).toStdString(); });
} // namespace keldaro

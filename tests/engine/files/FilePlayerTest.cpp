/*
 * Checks the player by loading small audio files, starting the transport and rendering blocks,
 * then comparing the position, the transport state and the samples that come out. Some tests call
 * render on the test thread, so time advances just by the samples asked for; others let a
 * RenderPump render on its own thread while the test runs the message loop. Read-ahead is switched
 * off where the output must not hang on the reader thread's progress, and stays on elsewhere. The
 * usual order is prepare, load, play, render; tests that depart from it look at the silence or
 * zero length that follows.
 */
#include "engine/files/FilePlayer.h"

#include "tests/engine/files/FileTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace keldaro
{
namespace
{
constexpr double deviceRate = 48000.0;
constexpr int blockSize = 512;

// Renders the given number of samples block by block and returns what came out.
juce::AudioBuffer<float> renderFor (FilePlayer& player, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> out (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int done = 0; done < numSamples; done += blockSize)
    {
        // The last block may be short: 4800 samples are nine blocks of 512 and one of 192, so the
        // copy never runs past the end of out.
        const auto n = std::min (blockSize, numSamples - done);
        player.render (block, numChannels, n);

        for (int c = 0; c < numChannels; ++c)
            out.copyFrom (c, done, block, c, 0, n);
    }

    return out;
}

// Renders until the transport stops by itself; returns how many samples that took.
int renderUntilStopped (FilePlayer& player, int limit)
{
    juce::AudioBuffer<float> block (2, blockSize);
    int done = 0;

    // The limit ends the loop when the transport fails to stop, so callers check isPlaying
    // afterwards. The count is in whole blocks and can pass the limit: 96000 is 187.5 blocks, so
    // 96256 comes back at most.
    while (player.transport.isPlaying() && done < limit)
    {
        player.render (block, 2, blockSize);
        done += blockSize;
    }

    return done;
}

// A player that reads the file directly, so that what comes out does not depend on how far the
// read-ahead thread has got.
struct DirectPlayer
{
    DirectPlayer()
    {
        // Set ahead of prepareToPlay and of any load, so that both already see it.
        player.useReadAhead = false;
        player.prepareToPlay (blockSize, deviceRate);
    }

    FilePlayer player;
};
} // namespace

// A refused load must be free of side effects: the earlier file, its position and the running
// transport all stay as they were, whether or not the caller asks for the error text.
TEST (FilePlayer, LoadFailuresNameTheProblemAndKeepWhatPlays)
{
    test::TempFolder temp;
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (test::writeToneFile (good, deviceRate, 2, 1.0));

    // The folder carries an audio extension, so it has to be refused for being a folder and not
    // for its name.
    const auto folder = temp.file ("a folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    const auto textFile = temp.file ("notes.wav");
    ASSERT_TRUE (textFile.replaceWithText ("These are notes, not audio."));
    const auto missing = temp.file ("missing.flac");
    const auto cut = temp.file ("cut.wav");
    {
        // A second of 24-bit stereo at 48 kHz, cut after half of its samples.
        ASSERT_TRUE (test::writeToneFile (cut, deviceRate, 2, 1.0));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (cut.loadFileAsData (bytes));
        // A 24-bit stereo frame takes 6 bytes, so this removes 24000 frames, or 144000 bytes, from
        // the end. The header is untouched and still announces 48000 frames, which is the mismatch
        // the error message reports.
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() - 24000 * 6));
    }
    const auto pipe = temp.file ("pipe.wav");
    // Opening a named pipe for reading blocks until something opens it for writing. A load that
    // tried it would hang the test rather than fail it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    DirectPlayer d;
    auto& player = d.player;
    ASSERT_TRUE (player.load (good, nullptr));
    player.play();
    renderFor (player, 4800);
    const auto position = player.transport.getCurrentPosition();
    // 4800 samples at 48 kHz are 0.1 s. The tolerance is just over one block, as 512 samples last
    // 0.0107 s.
    ASSERT_NEAR (position, 0.1, 0.011);

    // Built the way the message shows it, with two spaces for each semicolon, so the expected text
    // follows the registered formats. The checks after the loop make sure the list itself is not
    // empty or incomplete.
    const auto supported = player.formatManager.getWildcardForAllFormats().replace (";", "  ");

    struct Case
    {
        const char* what;
        juce::File file;
        juce::String expected;
    };

    const Case cases[] = {
        { "a folder", folder, "File not found: " + folder.getFullPathName() },
        { "an empty path", juce::File(), "File not found: " },
        { "a missing file", missing, "File not found: " + missing.getFullPathName() },
        { "a text file named .wav", textFile, "\"notes.wav\" is not a supported audio file.\nSupported: " + supported },
        { "a file cut short", cut, "Could not read cut.wav: the file is cut short: its header promises 48000 samples, it holds 24000" },
        { "a pipe (never opened: it would wait)", pipe, "Could not read pipe.wav: it is a pipe, not a file" },
        { "a device", juce::File ("/dev/zero"), "Could not read zero: it is a device, not a file" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (player.load (c.file, &error)) << c.what;
        EXPECT_EQ (error, c.expected) << c.what;
        // The same failure again without an error string: a null pointer must be accepted on the
        // failing path too.
        EXPECT_FALSE (player.load (c.file, nullptr)) << c.what;

        EXPECT_EQ (player.loadedFile, good) << c.what;
        EXPECT_TRUE (player.transport.isPlaying()) << c.what;
        // Nothing renders inside this loop, so the position must be the very value read before it.
        // Any difference would mean that a failed load touched the transport.
        EXPECT_DOUBLE_EQ (player.transport.getCurrentPosition(), position) << c.what;
    }

    // The list of patterns comes from the registered formats.
    for (const auto* pattern : { "*.wav  ", "*.aiff", "*.flac", "*.ogg", "*.opus", "*.mp3" })
        EXPECT_TRUE (supported.contains (pattern)) << pattern;

    EXPECT_FALSE (supported.contains (";"));

    // And the file goes on playing.
    EXPECT_GT (renderFor (player, blockSize).getMagnitude (0, 0, blockSize), 0.4f);
}

struct PlayCase
{
    // Also becomes the test's name, where GoogleTest takes only letters, digits and underscores:
    // "tone.wav" turns into "tone_wav".
    const char* name;
    // When false, the name is looked up among the fixtures in the data folder, and the remaining
    // fields must describe what that file already holds.
    bool writtenByTest;
    double fileRate;
    int channels;
    // In seconds.
    double length;
    // The peak level of the tone. It sets the level of a file written here and is the measure for
    // the rendered peak in both cases.
    float amplitude;
};

class FilePlayerFormats : public ::testing::TestWithParam<PlayCase>
{
};

// The real configuration: read-ahead on its thread, the file resampled to the device's rate.
TEST_P (FilePlayerFormats, LoadsAndPlaysWithReadAhead)
{
    const auto& c = GetParam();
    test::TempFolder temp;
    auto file = c.writtenByTest ? temp.file (c.name) : test::fixture (c.name);

    if (c.writtenByTest)
    {
        ASSERT_TRUE (test::writeToneFile (file, c.fileRate, c.channels, c.length, 1000.0, c.amplitude));
    }

    FilePlayer player;
    player.prepareToPlay (blockSize, deviceRate);

    juce::String error;
    ASSERT_TRUE (player.load (file, &error)) << error;
    EXPECT_EQ (player.loadedFile, file);
    EXPECT_EQ (player.fileChannels.load(), c.channels);
    // The 0.06 s leave room for lossy formats, whose encoders work in whole frames and may pad the
    // signal.
    EXPECT_NEAR (player.getLengthInSeconds(), c.length, 0.06);
    EXPECT_FALSE (player.transport.isPlaying());

    player.play();
    EXPECT_TRUE (player.transport.isPlaying());

    // The first blocks may come before the read-ahead thread has filled its buffer.
    juce::AudioBuffer<float> block (2, blockSize);
    float peak = 0.0f;
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;

    // Ends at the first block that reaches 80 % of the level, 0.4 for a tone of 0.5. After 3 s
    // without one it gives up, and the checks below fail on the last peak. A fresh player loops,
    // so a half-second file does not run out while this waits.
    while (peak < 0.8f * c.amplitude && juce::Time::getMillisecondCounter() < deadline)
    {
        player.render (block, 2, blockSize);
        peak = block.getMagnitude (0, 0, blockSize);
        // Without a pause this loop would ask for blocks much faster than a device does and leave
        // the reader thread little time to fill its buffer.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_GE (peak, 0.8f * c.amplitude);
    EXPECT_LE (peak, 1.2f * c.amplitude);
    // The block still holds the audio that ended the loop. For the mono files this also shows that
    // the right channel is fed.
    EXPECT_GE (block.getMagnitude (1, 0, blockSize), 0.8f * c.amplitude);
}

INSTANTIATE_TEST_SUITE_P (
    EveryFormat, FilePlayerFormats,
    ::testing::Values (PlayCase { "tone.wav", true, 44100.0, 2, 0.5, 0.5f },
                       PlayCase { "tone.aiff", true, 48000.0, 1, 0.5, 0.5f },
                       PlayCase { "tone.flac", true, 96000.0, 2, 0.5, 0.5f },
                       PlayCase { "tone.ogg", true, 44100.0, 2, 0.5, 0.5f },
                       PlayCase { "tone-stereo-48k.opus", false, 48000.0, 2, 0.5, 0.25f },
                       PlayCase { "tone-mono-44k.mp3", false, 44100.0, 1, 0.5, 0.25f }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.name).replaceCharacters (".-", "__").toStdString(); });

TEST (FilePlayer, MonoPlaysOnBothChannelsAndSixChannelsPlayTheirFirstTwo)
{
    test::TempFolder temp;
    const auto mono = temp.file ("mono.wav");
    ASSERT_TRUE (test::writeToneFile (mono, deviceRate, 1, 0.5));

    // Channel c holds the constant level 0.1 (c + 1).
    const auto six = temp.file ("six.wav");
    // Six different levels tell the channels apart: the outputs must show 0.1 and 0.2, and a mix
    // with any of the other four would shift them.
    ASSERT_TRUE (test::writeTestFile (six, deviceRate, 6, 24000, [] (int c, int) { return 0.1f * (float) (c + 1); }));

    {
        DirectPlayer d;
        ASSERT_TRUE (d.player.load (mono, nullptr));
        d.player.play();
        const auto out = renderFor (d.player, 4096);

        // Rules out silence first, since two silent channels would pass the comparison below as
        // well.
        EXPECT_GT (out.getMagnitude (0, 0, 4096), 0.4f);

        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
    }

    {
        DirectPlayer d;
        ASSERT_TRUE (d.player.load (six, nullptr));
        d.player.play();
        const auto out = renderFor (d.player, 4096);

        // Past the resampler's first few samples the levels are steady.
        for (int i = 64; i < 4096; ++i)
        {
            ASSERT_NEAR (out.getSample (0, i), 0.1f, 1.0e-4f) << i;
            ASSERT_NEAR (out.getSample (1, i), 0.2f, 1.0e-4f) << i;
        }
    }
}

// A buffer may have more channels than render is told to fill; those beyond the count must keep
// their content.
TEST (FilePlayer, RenderReplacesOnlyTheChannelsItIsGiven)
{
    test::TempFolder temp;
    const auto mono = temp.file ("mono.wav");
    ASSERT_TRUE (test::writeToneFile (mono, deviceRate, 1, 0.5));

    DirectPlayer d;
    ASSERT_TRUE (d.player.load (mono, nullptr));
    d.player.play();

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    buffer.applyGain (0.0f);

    for (int i = 0; i < blockSize; ++i)
        buffer.setSample (1, i, 0.75f);

    for (int k = 0; k < 4; ++k)
        d.player.render (buffer, 1, blockSize);

    EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 0.4f);
    // Minimum and maximum both at 0.75 mean that not one sample of the second channel was written.
    EXPECT_EQ (buffer.findMinMax (1, 0, blockSize), juce::Range<float> (0.75f, 0.75f));
}

// Played without resampling, the 1000 Hz tone would come out at 1000 * 48000 / 44100, about 1088
// Hz, and end after 44100 device samples instead of 48000.
TEST (FilePlayer, A44kFileOnA48kDeviceKeepsItsPitchAndLength)
{
    test::TempFolder temp;
    const auto file = temp.file ("tone44.wav");
    ASSERT_TRUE (test::writeToneFile (file, 44100.0, 2, 1.0, 1000.0, 0.5f));

    DirectPlayer d;
    // A looping file would never stop by itself, and the length check at the end needs it to.
    d.player.setLooping (false);
    ASSERT_TRUE (d.player.load (file, nullptr));
    EXPECT_NEAR (d.player.getLengthInSeconds(), 1.0, 1.0e-3);

    d.player.play();
    const auto out = renderFor (d.player, 24000);
    // Skips the first 1000 samples, where the resampler starts up. The 22000 that follow hold
    // about 458 periods, enough for a 2 Hz tolerance.
    EXPECT_NEAR (test::estimateFrequency (out.getReadPointer (0, 1000), 22000, deviceRate), 1000.0, 2.0);

    // It plays for one second of device samples, then stops by itself.
    const auto rest = renderUntilStopped (d.player, 96000);
    EXPECT_FALSE (d.player.transport.isPlaying());
    // The rest is counted in whole blocks, and the stop is seen only between blocks, hence the two
    // blocks of tolerance.
    EXPECT_NEAR (24000 + rest, 48000, 2 * blockSize);
}

struct RestartCase
{
    const char* what;
    bool looping;
    double secondsBeforeEnd; // where play is called; negative: play the file to its end first
    bool startsOver;
};

class FilePlayerRestart : public ::testing::TestWithParam<RestartCase>
{
};

// The rule under test: without looping, play within the last 10 ms goes back to the start;
// anywhere earlier, or with looping on, it carries on from where it is.
TEST_P (FilePlayerRestart, PlayStartsAFinishedFileOverAndResumesOtherwise)
{
    const auto& c = GetParam();
    test::TempFolder temp;
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (test::writeToneFile (file, deviceRate, 2, 1.0));

    DirectPlayer d;
    auto& player = d.player;
    player.setLooping (c.looping);
    ASSERT_TRUE (player.load (file, nullptr));
    const auto length = player.getLengthInSeconds();

    if (c.secondsBeforeEnd < 0.0)
    {
        player.play();
        // The limit is twice the file's 48000 samples, so the assertion below fails, rather than
        // the test hanging, if the end is never noticed.
        renderUntilStopped (player, 96000);
        ASSERT_FALSE (player.transport.isPlaying());
    }
    else
    {
        player.setPosition (length - c.secondsBeforeEnd);
    }

    // Taken before play, which may move the position. No block is rendered in between, so a
    // resumed position must match almost exactly.
    const auto before = player.transport.getCurrentPosition();
    player.play();

    EXPECT_TRUE (player.transport.isPlaying());
    EXPECT_NEAR (player.transport.getCurrentPosition(), c.startsOver ? 0.0 : before, 1.0e-9);
}

// The cases lie on both sides of the 10 ms limit: 9 ms before the end starts over, 20 ms before it
// resumes.
INSTANTIATE_TEST_SUITE_P (
    Rule, FilePlayerRestart,
    ::testing::Values (RestartCase { "playedToTheEnd", false, -1.0, true },
                       RestartCase { "atTheEnd", false, 0.0, true },
                       RestartCase { "withinTheLast10ms", false, 0.009, true },
                       RestartCase { "earlier", false, 0.5, false },
                       RestartCase { "justBeforeTheLast10ms", false, 0.02, false },
                       RestartCase { "loopingAtTheEnd", true, 0.0, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.what); });

TEST (FilePlayer, SetPositionClampsToTheFile)
{
    test::TempFolder temp;
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (test::writeToneFile (file, 44100.0, 2, 2.0));

    // With no device rate yet, the length reads as 0 although a file is loaded, and a request for
    // 1 s must leave the position at 0.
    FilePlayer unprepared;
    ASSERT_TRUE (unprepared.load (file, nullptr));
    unprepared.setPosition (1.0);
    EXPECT_EQ (unprepared.getLengthInSeconds(), 0.0);
    EXPECT_EQ (unprepared.transport.getCurrentPosition(), 0.0);

    // Not looping: the end of a looping file is its start.
    DirectPlayer d;
    d.player.setLooping (false);
    ASSERT_TRUE (d.player.load (file, nullptr));
    const auto length = d.player.getLengthInSeconds();
    ASSERT_NEAR (length, 2.0, 1.0e-3);

    struct Case
    {
        double seconds, expected;
    };

    const auto infinity = std::numeric_limits<double>::infinity();

    for (const auto& c : { Case { -5.0, 0.0 }, Case { 0.75, 0.75 }, Case { 99.0, length },
                           Case { infinity, length }, Case { -infinity, 0.0 } })
    {
        d.player.setPosition (c.seconds);
        EXPECT_NEAR (d.player.transport.getCurrentPosition(), c.expected, 1.0e-4) << c.seconds;
    }

    // NaN compares false with everything, so clamping by comparison cannot place it; the request
    // must be ignored. Starting from 0.5 makes a fall back to 0 or a jump to the end visible.
    d.player.setPosition (0.5);
    d.player.setPosition (std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR (d.player.transport.getCurrentPosition(), 0.5, 1.0e-4);
}

TEST (FilePlayer, LoopingChangesTakeEffectOnThePlayingFile)
{
    test::TempFolder temp;
    const auto file = temp.file ("short.wav");
    ASSERT_TRUE (test::writeToneFile (file, deviceRate, 2, 0.1));

    DirectPlayer d;
    auto& player = d.player;
    ASSERT_TRUE (player.load (file, nullptr));
    // The default. Other tests rely on it when they render past the end of a file without calling
    // setLooping.
    ASSERT_TRUE (player.looping);
    player.play();

    // Three times the file's length: still playing, and still sounding.
    const auto looped = renderFor (player, 14400);
    EXPECT_TRUE (player.transport.isPlaying());
    // The file is 4800 samples long, so samples 13000 to 14399 lie in its third pass.
    EXPECT_GT (looped.getMagnitude (0, 13000, 1400), 0.4f);

    player.setLooping (false);
    EXPECT_FALSE (player.readerSource->isLooping());
    EXPECT_FALSE (player.transport.isLooping());
    // At most one pass is left once looping is off, plus a block for the rounding. If the
    // transport never stopped, this would count to 48128 and fail.
    EXPECT_LE (renderUntilStopped (player, 48000), 4800 + blockSize);
    EXPECT_FALSE (player.transport.isPlaying());

    player.setLooping (true);
    EXPECT_TRUE (player.readerSource->isLooping());

    // A new file takes the current setting.
    player.setLooping (false);
    ASSERT_TRUE (player.load (file, nullptr));
    EXPECT_FALSE (player.readerSource->isLooping());
}

TEST (FilePlayer, LoadingWhilePlayingStopsAndWaitsAtTheNewStart)
{
    test::TempFolder temp;
    const auto first = temp.file ("first.wav");
    const auto second = temp.file ("second.flac");
    ASSERT_TRUE (test::writeToneFile (first, deviceRate, 2, 2.0));
    ASSERT_TRUE (test::writeToneFile (second, 44100.0, 1, 1.0));

    FilePlayer player;
    // The same block size as RenderPump uses by default, so the pump never asks for more than was
    // prepared.
    player.prepareToPlay (256, deviceRate);
    ASSERT_TRUE (player.load (first, nullptr));
    player.play();

    {
        // The pump's thread uses the player by reference, so it must be gone before the player is.
        // Its scope ends first.
        test::RenderPump pump (player);
        // Waits until the pump has really moved the transport; otherwise the load below might not
        // meet a playing file.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return player.transport.getCurrentPosition() > 0.05; }, 3000));

        const auto started = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (player.load (second, nullptr));

        // The device saw the stop at once; without it the transport waits a second.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 900u);
        EXPECT_FALSE (player.transport.isPlaying());
        EXPECT_EQ (player.loadedFile, second);
        EXPECT_EQ (player.fileChannels.load(), 1);

        // The pump goes on rendering during these 50 ms, so a transport that was still running
        // would have left 0.
        test::runMessageLoop (50);
        EXPECT_EQ (player.transport.getCurrentPosition(), 0.0);
        EXPECT_NEAR (player.getLengthInSeconds(), 1.0, 1.0e-3);
    }
}

TEST (FilePlayer, StopKeepsThePositionAndStopAndRewindGoesBackToTheStart)
{
    test::TempFolder temp;
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (test::writeToneFile (file, deviceRate, 2, 2.0));

    FilePlayer player;
    player.prepareToPlay (256, deviceRate);
    ASSERT_TRUE (player.load (file, nullptr));

    // Declared after the player and so destroyed before it, which ends the rendering while the
    // player still exists.
    test::RenderPump pump (player);
    player.play();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return player.transport.getCurrentPosition() > 0.05; }, 3000));

    player.stop();
    EXPECT_FALSE (player.transport.isPlaying());
    const auto stoppedAt = player.transport.getCurrentPosition();
    EXPECT_GT (stoppedAt, 0.05);
    test::runMessageLoop (20);
    // Blocks kept coming for 20 ms, yet the position must be exactly the same: a stopped transport
    // does not advance.
    EXPECT_EQ (player.transport.getCurrentPosition(), stoppedAt);

    player.play();
    EXPECT_TRUE (player.transport.isPlaying());
    // Not an equality: the pump may render a block between play and this line.
    EXPECT_GE (player.transport.getCurrentPosition(), stoppedAt);

    player.stopAndRewind();
    EXPECT_FALSE (player.transport.isPlaying());
    EXPECT_EQ (player.transport.getCurrentPosition(), 0.0);
}

TEST (FilePlayer, IsSilentUntilPreparedAndAfterRelease)
{
    test::TempFolder temp;
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (test::writeToneFile (file, deviceRate, 1, 1.0));

    FilePlayer player;
    player.useReadAhead = false;
    EXPECT_EQ (player.getSampleRate(), 0.0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    // Fills the buffer with ones first, so a peak of 0 proves that render wrote silence and did
    // not just return. Gives the larger peak of the two channels.
    const auto renderOnes = [&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

        player.render (buffer, 2, blockSize);
        return std::max (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    };

    EXPECT_EQ (renderOnes(), 0.0f); // nothing loaded, not prepared

    ASSERT_TRUE (player.load (file, nullptr));
    player.play();
    EXPECT_EQ (renderOnes(), 0.0f); // loaded and started, not prepared

    player.prepareToPlay (blockSize, deviceRate);
    EXPECT_EQ (player.getSampleRate(), deviceRate);
    renderOnes();
    // The block before this one is rendered without a check; only the second after preparing has
    // to reach the tone's level.
    EXPECT_GT (renderOnes(), 0.4f);

    player.releaseResources();
    EXPECT_EQ (renderOnes(), 0.0f);
}

TEST (FilePlayer, RenderAllocatesNothing)
{
    test::TempFolder temp;
    const auto file = temp.file ("tone.wav");
    // Mono at 44.1 kHz, so both the resampling and the copy to a second channel run while
    // allocations are counted.
    ASSERT_TRUE (test::writeToneFile (file, 44100.0, 1, 1.0));

    FilePlayer player;
    player.prepareToPlay (blockSize, deviceRate);
    ASSERT_TRUE (player.load (file, nullptr));
    player.play();

    juce::AudioBuffer<float> buffer (2, blockSize);
    // One block before the counter exists, so that anything set up on first use is not counted.
    player.render (buffer, 2, blockSize);

    test::AllocationCounter counter;

    // 200 blocks are 102400 samples, about 2.1 s, so the looping one-second file also passes its
    // end while being counted.
    for (int k = 0; k < 200; ++k)
        player.render (buffer, 2, blockSize);

    EXPECT_EQ (counter.count(), 0);
}
} // namespace keldaro

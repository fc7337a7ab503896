#include "tests/editor/source/SourceBarFixture.h"
#include "tests/support/TestSupport.h"

#include "engine/files/AudioFormats.h"
#include "engine/files/FilePlayer.h"
#include "engine/files/Recorder.h"
#include "ui/kit/UiSettings.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace keldaro
{
namespace
{
    // Sets an environment variable for the life of the object.
    class ScopedEnvironment
    {
    public:
        // Keeps the pointer to the variable's name and not a copy, so the name has to outlive the
        // object; the tests pass literals.
        ScopedEnvironment (const char* variableName, const juce::String& value) : name (variableName)
        {
            // The old value is copied, because the pointer from getenv may no longer be valid
            // after the setenv below.
            if (const char* old = std::getenv (name))
                previous = juce::String (juce::CharPointer_UTF8 (old));
            else
                wasSet = false;

            ::setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedEnvironment()
        {
            // A variable that was not set is removed again instead of being left empty, since a
            // program can tell the two apart.
            if (wasSet)
                ::setenv (name, previous.toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }

    private:
        const char* name;
        juce::String previous;
        bool wasSet = true;
    };

    // The caller owns the reader, which does not need the local manager once it is made. The
    // result is null when none of the registered formats can read the file.
    std::unique_ptr<juce::AudioFormatReader> openRecording (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerAudioFormats (formats);
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }
} // namespace

class SourceBarRecording : public test::SourceBarTest
{
protected:
    // Member initialisers run before this body, so home is ready to use. A leftover user-dirs.dirs
    // could lead the recordings to another folder, and a leftover recording could push a new one
    // to a name ending in (2).
    SourceBarRecording()
    {
        // No Music folder and nothing of an earlier test in the way.
        home.getChildFile ("Music").deleteRecursively();
        home.getChildFile (".config/user-dirs.dirs").deleteFile();
    }

    ~SourceBarRecording() override
    {
        // The bar goes before the folders it writes to. Left to the base class it would still be
        // alive here, because the derived destructor runs first.
        destroyBar();
        home.getChildFile ("Music").deleteRecursively();
        home.getChildFile ("Sounds").deleteRecursively();
        home.getChildFile (".config/user-dirs.dirs").deleteFile();
    }

    // Blocks of a 440 Hz tone through the processor, as the device would deliver them.
    void play (int blocks)
    {
        // processBlock works in place and overwrites the buffer, so the tone is written anew for
        // each block, the same in both channels.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0
                                                                       * (double) (played + i) / 48000.0));
            processor->processBlock (buffer, midi);
            played += 512;
        }
    }

    const juce::File home = test::testHome();
    // The name for the time at which log.now starts; tests add the extension, or a (2) and the
    // extension.
    const juce::String firstName = "KELDARO 2026-03-02 14-03-09";
    // Counts the samples over all calls of play() in a test, so the tone's phase runs on without a
    // jump between blocks or calls.
    juce::int64 played = 0;
};

TEST_F (SourceBarRecording, PressingRTwiceRecordsWhatIsHeardAndNamesTheFile)
{
    auto& b = build();
    const auto folder = home.getChildFile ("Music/KELDARO");
    // Asking for the folder does not create it, as the next check shows; it is made when a
    // recording starts.
    ASSERT_EQ (SourceBar::getRecordingsFolder(), folder);
    ASSERT_FALSE (folder.exists());

    b.toggleRecording();
    ASSERT_TRUE (processor->recorder->isRecording()) << (log.messages.empty() ? "" : log.messages[0].text);
    EXPECT_TRUE (b.recordButton.highlighted);
    play (50);
    b.toggleRecording();

    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_FALSE (b.recordButton.highlighted);
    EXPECT_TRUE (log.messages.empty());

    const auto file = folder.getChildFile (firstName + ".wav");
    ASSERT_TRUE (file.existsAsFile());
    auto reader = openRecording (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    // All 25600 samples have to be in the file, with none lost at the start or at the stop.
    EXPECT_EQ (reader->lengthInSamples, 50 * 512);

    juce::AudioBuffer<float> heard (2, 50 * 512);
    reader->read (&heard, 0, heard.getNumSamples(), 0, true, true);
    // Looks at the second half alone, samples 12800 to 25599, so a quiet beginning does not
    // matter. The tone goes in with a peak of 0.25.
    EXPECT_GT (heard.getMagnitude (0, 25 * 512, 25 * 512), 0.1f);

    // The saved message, with the file's name and extension, for 150 ticks.
    const auto saved = "Saved to Music/KELDARO: " + firstName + ".wav";
    EXPECT_EQ (b.getStatusMessage(), saved);
    // After 149 ticks the message is still up, and the 150th takes it away.
    ticks (SourceBar::savedMessageTicks - 1);
    EXPECT_EQ (b.getStatusMessage(), saved);
    ticks (1);
    EXPECT_EQ (b.getStatusMessage(), "");
}

// The clock still says the same second: the second recording gets a name of its own, the
// message shows that name, and the first recording is left whole.
TEST_F (SourceBarRecording, ASecondRecordingInTheSameSecondKeepsTheFirstAndShowsItsOwnName)
{
    auto& b = build();
    b.toggleRecording();
    play (20);
    b.toggleRecording();
    const auto first = SourceBar::getRecordingsFolder().getChildFile (firstName + ".wav");
    ASSERT_TRUE (first.existsAsFile());
    // Taken after the stop, when the first file is complete, so that any later change to it shows.
    const auto firstSize = first.getSize();

    b.toggleRecording();
    play (10);
    b.toggleRecording();

    const auto second = SourceBar::getRecordingsFolder().getChildFile (firstName + " (2).wav");
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_EQ (processor->recorder->file, second);
    EXPECT_EQ (b.getStatusMessage(), "Saved to Music/KELDARO: " + firstName + " (2).wav");
    EXPECT_EQ (first.getSize(), firstSize);
    // The lengths are 10240 and 5120 samples: neither file holds blocks of the other.
    EXPECT_EQ (openRecording (first)->lengthInSamples, 20 * 512);
    EXPECT_EQ (openRecording (second)->lengthInSamples, 10 * 512);
}

TEST_F (SourceBarRecording, TheRecordFormatSettingChoosesTheExtensionAndTheWriter)
{
    // The stored 5 is clamped to 2 and -1 to 0, which is why they give Ogg and WAV.
    const struct { int stored; const char* extension; const char* formatName; } cases[] = {
        { 1, ".flac", "FLAC file" }, { 5, ".ogg", "Ogg-Vorbis file" }, { -1, ".wav", "WAV file" },
    };

    auto& b = build();

    for (const auto& c : cases)
    {
        // The bar is built once, before the loop, so these rows pass only if the format is read
        // again at each start.
        UiSettings::getShared()->setRecordFormat (c.stored);
        // Gives each recording a second of its own, so its name is plainly the one for log.now:
        // the first row is stamped 14-03-10.
        log.now = log.now + juce::RelativeTime::seconds (1.0);
        b.toggleRecording();
        play (10);
        b.toggleRecording();

        const auto file = processor->recorder->file;
        EXPECT_EQ (file.getFileName(), SourceBar::recordingFileName (log.now, c.stored)) << c.stored;
        EXPECT_EQ (file.getFileExtension(), c.extension);
        juce::AudioFormatManager formats;
        registerAudioFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr) << c.stored;
        EXPECT_EQ (reader->getFormatName(), c.formatName);
        EXPECT_EQ (reader->numChannels, 2u);
    }
}

TEST_F (SourceBarRecording, WithoutARunningDeviceTheRecordBoxSaysSoAndTheButtonStaysDark)
{
    processor = test::makeLiveProcessor (0.0);
    auto& b = build();
    b.toggleRecording();

    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_FALSE (b.recordButton.highlighted);
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].title, "Record");
    EXPECT_EQ (log.messages[0].text, "The audio device is not running.");
    EXPECT_EQ (b.getStatusMessage(), "");
    // The refusal comes before any folder is made, so a failed start leaves nothing behind.
    EXPECT_FALSE (SourceBar::getRecordingsFolder().exists());
}

// The wrapper gives the processor a rate of 44.1 kHz before any device has run, so the rate
// alone cannot tell: with no device running, neither R nor the button starts anything.
TEST_F (SourceBarRecording, WithTheWrappersDefaultRateButNoRunningDeviceNothingIsRecordedOrCreated)
{
    processor = test::makeLiveProcessor (44100.0);
    log.deviceRunning = false;
    auto& b = build();

    b.toggleRecording();
    b.recordButton.onClick();

    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_FALSE (b.recordButton.highlighted);
    ASSERT_EQ (log.messages.size(), 2u);

    for (const auto& message : log.messages)
    {
        EXPECT_EQ (message.title, "Record");
        EXPECT_EQ (message.text, "The audio device is not running.");
    }

    EXPECT_FALSE (SourceBar::getRecordingsFolder().exists());
}

// The processor records nothing while the sound passes unchanged: the box says why instead of
// an empty take being saved.
TEST_F (SourceBarRecording, AtARateWhereTheSoundPassesUnchangedNothingIsRecordedOrCreated)
{
    const struct { double rate; bool records; } cases[] = {
        { 22050.0, false }, { 32000.0, false }, { 384000.0, false }, { 44100.0, true }, { 192000.0, true },
    };

    for (const auto& c : cases)
    {
        destroyBar();
        processor = test::makeLiveProcessor (c.rate);
        log.messages.clear();
        log.now = log.now + juce::RelativeTime::seconds (1.0);
        auto& b = build();

        b.toggleRecording();
        EXPECT_EQ (processor->recorder->isRecording(), c.records) << c.rate;

        if (c.records)
        {
            EXPECT_TRUE (log.messages.empty()) << c.rate;
            b.toggleRecording();
            continue;
        }

        ASSERT_EQ (log.messages.size(), 1u) << c.rate;
        EXPECT_EQ (log.messages[0].title, "Record");
        EXPECT_EQ (log.messages[0].text, "KELDARO works from 44.1 to 192 kHz. The audio device runs at "
                                             + juce::String (juce::roundToInt (c.rate)) + " Hz, so nothing would be recorded.");
        EXPECT_FALSE (b.recordButton.highlighted);
        EXPECT_FALSE (SourceBar::getRecordingsFolder().getChildFile (SourceBar::recordingFileName (log.now, 0)).exists())
            << c.rate;
    }
}

// A device that stops (its JACK server gone) delivers nothing more: the take is closed with what
// it holds and named as after R, the badge goes, and R refuses until a device runs again.
TEST_F (SourceBarRecording, ARecordingWhoseDeviceStopsIsClosedWithWhatItHoldsAndNamed)
{
    auto& b = build();
    ticks (1);
    b.toggleRecording();
    ASSERT_TRUE (processor->recorder->isRecording());
    play (40);

    log.deviceRunning = false;
    log.device = "No audio device: open Audio Settings";
    ticks (SourceBar::deviceRefreshTicks - 1);
    EXPECT_TRUE (processor->recorder->isRecording());
    ticks (1);
    EXPECT_FALSE (b.isDeviceShownRunning()) << "noticed at the next refresh of the device line";
    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_FALSE (b.recordButton.highlighted);
    EXPECT_EQ (b.getDeviceText(), log.device);
    EXPECT_TRUE (log.messages.empty());

    const auto file = SourceBar::getRecordingsFolder().getChildFile (firstName + ".wav");
    EXPECT_EQ (b.getStatusMessage(), "Saved to Music/KELDARO: " + firstName + ".wav");
    EXPECT_EQ (b.getMessageTicks(), SourceBar::savedMessageTicks);
    auto reader = openRecording (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 40 * 512);
    reader.reset();

    b.toggleRecording();
    EXPECT_FALSE (processor->recorder->isRecording());
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].text, "The audio device is not running.");

    // A device chosen again in Audio Settings: the bar records again, without a new bar.
    log.deviceRunning = true;
    log.now = log.now + juce::RelativeTime::seconds (1.0);
    ticks (SourceBar::deviceRefreshTicks);
    EXPECT_TRUE (b.isDeviceShownRunning());
    b.toggleRecording();
    EXPECT_TRUE (processor->recorder->isRecording());
    play (10);
    b.toggleRecording();
    EXPECT_EQ (openRecording (processor->recorder->file)->lengthInSamples, 10 * 512);
}

TEST_F (SourceBarRecording, TheRecordButtonBlinksWhileRecordingAlsoOnARebuiltBar)
{
    auto& b = build();
    b.toggleRecording();
    ASSERT_TRUE (b.recordButton.highlighted);

    juce::String pattern;
    // The start has already lit the button before the first tick. From there the pattern repeats
    // every 30 ticks: 1 to 19 lit, 20 to 29 dark, 30 lit again, hence the single x after each dark
    // stretch.
    for (int i = 1; i <= 60; ++i)
    {
        b.tick();
        pattern << (b.recordButton.highlighted ? "x" : ".");
    }

    const auto lit = juce::String::repeatedString ("x", 19);
    const auto dark = juce::String::repeatedString (".", 10);
    EXPECT_EQ (pattern, lit + dark + "x" + lit + dark + "x");

    // A new bar finds the recording running, blinks, and stops it.
    auto& rebuilt = build();
    // The recording belongs to the processor's recorder and goes on without the first bar. The new
    // bar's button stays dark until its first tick finds the recorder running.
    EXPECT_FALSE (rebuilt.recordButton.highlighted);
    rebuilt.tick();
    EXPECT_TRUE (rebuilt.recordButton.highlighted);
    rebuilt.toggleRecording();
    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_FALSE (rebuilt.recordButton.highlighted);
    EXPECT_TRUE (rebuilt.getStatusMessage().startsWith ("Saved to Music/KELDARO: "));
}

TEST_F (SourceBarRecording, StartingARecordingStartsAPausedFileButChangesNothingElse)
{
    const auto voice = home.getChildFile ("Music/voice.wav");
    ASSERT_TRUE (test::writeToneFile (voice, 48000.0, 1, 2.0));
    auto& b = build();
    test::ProcessorPump pump (*processor);
    open (voice);
    auto& transport = processor->filePlayer->transport;

    // The rows build on each other: the file that the first row leaves playing is the starting
    // state of the second, and the third has to pause it. In the file view a paused file starts
    // along with the recording; in the live view it stays paused.
    const struct { bool fileView; bool playingBefore; bool playingAfter; } cases[] = {
        { true, false, true }, { true, true, true }, { false, false, false },
    };

    for (const auto& c : cases)
    {
        // The file view comes first so that playback is toggled there; the live view, if wanted,
        // is chosen last, just before the starting state is asserted.
        b.fileButton.setToggleState (true, juce::sendNotification);
        if (transport.isPlaying() != c.playingBefore)
            b.togglePlayback();
        if (! c.fileView)
            b.liveButton.setToggleState (true, juce::sendNotification);
        ASSERT_EQ (transport.isPlaying(), c.playingBefore);

        log.now = log.now + juce::RelativeTime::seconds (1.0);
        b.toggleRecording();
        ASSERT_TRUE (processor->recorder->isRecording());
        EXPECT_EQ (transport.isPlaying(), c.playingAfter) << c.fileView << c.playingBefore;
        b.toggleRecording();
    }
}

TEST_F (SourceBarRecording, ARecordingStartClearsTheMessageButLeavesItsCountdown)
{
    auto& b = build();
    // Two toggles with no blocks between them still leave a status message, and its countdown
    // begins here.
    b.toggleRecording();
    b.toggleRecording();
    ticks (10);
    ASSERT_TRUE (b.getStatusMessage().isNotEmpty());

    log.now = log.now + juce::RelativeTime::seconds (1.0);
    b.toggleRecording();
    EXPECT_EQ (b.getStatusMessage(), "");
    // The counter stands at 150 - 10 = 140: the start empties the text but neither resets nor
    // stops the count.
    EXPECT_EQ (b.getMessageTicks(), SourceBar::savedMessageTicks - 10);
    b.toggleRecording();
}

TEST_F (SourceBarRecording, TheRecordingsFolderIsInTheMusicFolderOrMadeInTheHomeFolder)
{
    const auto music = home.getChildFile ("Music");
    const auto sounds = home.getChildFile ("Sounds");
    const auto userDirs = home.getChildFile (".config/user-dirs.dirs");

    // No Music folder: one to be made in the home folder.
    EXPECT_EQ (SourceBar::getRecordingsFolder(), music.getChildFile ("KELDARO"));
    EXPECT_FALSE (music.exists());

    ASSERT_TRUE (music.createDirectory());
    EXPECT_EQ (SourceBar::getRecordingsFolder(), music.getChildFile ("KELDARO"));

    // The user's own Music folder.
    ASSERT_TRUE (sounds.createDirectory());
    ASSERT_TRUE (userDirs.replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Sounds\"\n"));
    // Music exists at this point too, so this shows that the folder named in user-dirs.dirs goes
    // before it.
    EXPECT_EQ (SourceBar::getRecordingsFolder(), sounds.getChildFile ("KELDARO"));
    // With the entry left in place the next check would still be led to Sounds.
    userDirs.deleteFile();

    // A "Music" that is a file cannot hold recordings.
    music.deleteRecursively();
    ASSERT_TRUE (music.replaceWithText ("not a folder"));
    // An empty juce::File is the sign that there is no usable folder.
    EXPECT_EQ (SourceBar::getRecordingsFolder(), juce::File());
    music.deleteFile();

    // No home folder, or the top of the disk: never a folder at the top of the disk.
    for (const auto* homeValue : { "", "/", "/no/such/home" })
    {
        // Lives for one pass of the loop, so HOME has its old value back before the next pass and
        // before the fixture cleans up.
        ScopedEnvironment noHome ("HOME", homeValue);
        EXPECT_EQ (SourceBar::getRecordingsFolder(), juce::File()) << homeValue;
    }
}

TEST_F (SourceBarRecording, WithNoFolderForRecordingsTheStartIsRefusedWithAMessage)
{
    auto& b = build();
    const auto music = home.getChildFile ("Music");
    ASSERT_TRUE (music.replaceWithText ("not a folder"));

    for (const auto* homeValue : { (const char*) nullptr, "" })
    {
        // Keeps the count of one message below about this pass alone.
        log.messages.clear();
        // Stays null in the first pass, where HOME is left alone and the file called Music is the
        // obstacle; in the second pass HOME is replaced as well. Declared inside the loop, it
        // restores HOME at the end of the pass.
        std::unique_ptr<ScopedEnvironment> noHome;
        if (homeValue != nullptr)
            noHome = std::make_unique<ScopedEnvironment> ("HOME", homeValue);

        b.toggleRecording();
        EXPECT_FALSE (processor->recorder->isRecording());
        EXPECT_FALSE (b.recordButton.highlighted);
        ASSERT_EQ (log.messages.size(), 1u);
        EXPECT_EQ (log.messages[0].title, "Record");
        EXPECT_EQ (log.messages[0].text, "There is no Music folder to record into, and none can be made in the home folder.");
    }

    // A refused start must not fall back to the top of the disk, nor replace the file called Music
    // with a folder.
    EXPECT_FALSE (juce::File ("/KELDARO").exists());
    EXPECT_FALSE (juce::File ("/Music/KELDARO").exists());
    EXPECT_TRUE (music.existsAsFile());
}

// What a full disk does to a take, with the file-size limit standing in for the disk: the
// recorder's thread ends the take, and the next tick stops the recording and says where it is.
TEST_F (SourceBarRecording, AFailedWriteStopsTheRecordingAtTheNextTickAndSaysWhereTheTakeIs)
{
    auto& b = build();
    auto& recorder = *processor->recorder;
    const auto file = home.getChildFile ("Music/KELDARO").getChildFile (firstName + ".wav");

    {
        // 1.4 s of 24-bit stereo at 48 kHz fit.
        const test::FileSizeLimit limit (400 * 1024);
        b.toggleRecording();
        ASSERT_TRUE (recorder.isRecording());

        // 2.1 s, played about as fast as the recorder's thread writes.
        for (int block = 0; block < 200 && ! recorder.hasFailed(); ++block)
        {
            play (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return recorder.hasFailed(); }, 10000));
    }

    // Until the tick the badge stands still at what the file holds.
    EXPECT_TRUE (recorder.isRecording());
    EXPECT_TRUE (log.messages.empty());
    ticks (1);

    EXPECT_FALSE (recorder.isRecording());
    EXPECT_FALSE (b.recordButton.highlighted);
    EXPECT_EQ (b.getStatusMessage(), "");
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].title, "Record");
    EXPECT_EQ (log.messages[0].text, "The recording reached the largest file this system allows, so it stopped. The take so far (0:01) is saved in "
                                         + file.getFullPathName());

    // The take is there, every whole frame that fitted, and says so.
    EXPECT_EQ (openRecording (file)->lengthInSamples, (400 * 1024 - 104) / 6);

    // More ticks say nothing more; the next R records normally.
    ticks (5);
    EXPECT_EQ (log.messages.size(), 1u);

    log.now = log.now + juce::RelativeTime::seconds (1.0);
    b.toggleRecording();
    ASSERT_TRUE (recorder.isRecording());
    EXPECT_FALSE (recorder.hasFailed());
    play (20);
    b.toggleRecording();
    EXPECT_EQ (log.messages.size(), 1u);
    EXPECT_TRUE (b.getStatusMessage().startsWith ("Saved to Music/KELDARO: ")) << b.getStatusMessage();
    EXPECT_EQ (openRecording (recorder.file)->lengthInSamples, 20 * 512);
}

TEST_F (SourceBarRecording, AWriteThatFailsAtTheStopIsReportedInsteadOfSaved)
{
    auto& b = build();

    {
        // The stop drains more than fits: no commit has failed before it.
        const test::FileSizeLimit limit (64 * 1024);
        b.toggleRecording();
        ASSERT_TRUE (processor->recorder->isRecording());
        play (40); // 120 kB of 24-bit stereo, less than a commit's half second
        b.toggleRecording();
    }

    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_FALSE (b.recordButton.highlighted);
    EXPECT_EQ (b.getStatusMessage(), "");
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].title, "Record");
    EXPECT_TRUE (log.messages[0].text.startsWith ("The recording reached the largest file this system allows, so it stopped."))
        << log.messages[0].text;
}
} // namespace keldaro

#include "tests/editor/source/SourceBarFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include "engine/files/FilePlayer.h"
#include "platform/KnownFolders.h"
#include "ui/kit/UiSettings.h"

#include <cstring>
#include <unistd.h>

namespace keldaro
{
namespace
{
    // inputSource is compared as a plain int, so the two enum values are cast once here.
    constexpr auto live = (int) KeldaroAudioProcessor::InputSource::liveInput;
    constexpr auto fromFile = (int) KeldaroAudioProcessor::InputSource::audioFile;

    // Clicks a button as the mouse does, through the message loop.
    void click (juce::Button& button)
    {
        // triggerClick() only posts the click, so nothing has happened until the message loop
        // runs. Calling onClick() directly, as some tests do, skips this wait and also the
        // button's own click handling.
        button.triggerClick();
        test::runMessageLoop (30);
    }
} // namespace

class SourceBarTransport : public test::SourceBarTest
{
protected:
    SourceBarTransport()
    {
        // Two seconds at 48 kHz: the thumbnail length, the seek targets and the one-sample
        // tolerance in the tests below rest on these numbers.
        test::writeToneFile (voice, 48000.0, 2, 2.0);
    }

    double position() const { return processor->filePlayer->transport.getCurrentPosition(); }
    bool playing() const { return processor->filePlayer->transport.isPlaying(); }

    // Must stay declared before voice: members are initialised in declaration order, and voice's
    // initialiser calls temp.file().
    test::TempFolder temp;
    const juce::File voice = temp.file ("voice.wav");
};

TEST_F (SourceBarTransport, AnOpenedFileBecomesTheSourceAndStartsPlaying)
{
    // The first-run hint, so that there is a message to clear.
    UiSettings::getShared()->file->setValue ("microphoneHintShown", false);
    auto& b = build();
    ASSERT_EQ (processor->inputSource.load(), live);
    ASSERT_TRUE (b.getStatusMessage().isNotEmpty());
    ASSERT_TRUE (b.liveButton.getToggleState());

    test::ProcessorPump pump (*processor);
    open (voice);

    EXPECT_EQ (processor->inputSource.load(), fromFile);
    EXPECT_TRUE (b.fileButton.getToggleState());
    EXPECT_FALSE (b.liveButton.getToggleState());
    EXPECT_TRUE (playing());
    EXPECT_EQ (processor->filePlayer->loadedFile, voice);
    EXPECT_NEAR (b.getThumbnail()->getTotalLength(), 2.0, 1.0e-6);
    // The message goes; its countdown is left as it was.
    EXPECT_EQ (b.getStatusMessage(), "");
    EXPECT_EQ (b.getMessageTicks(), SourceBar::hintTicks);
    EXPECT_TRUE (log.messages.empty());

    // A new bar over the same processor shows the same file.
    auto& rebuilt = build();
    // Nothing is opened on the new bar, so its thumbnail and lit file button must come from what
    // the processor already holds.
    EXPECT_NEAR (rebuilt.getThumbnail()->getTotalLength(), 2.0, 1.0e-6);
    EXPECT_TRUE (rebuilt.fileButton.getToggleState());
    EXPECT_TRUE (playing());
}

// Before any device has run the transport has no rate: the file view still shows how long the
// file is, standing at its start; with a device it is the transport's length, at any rate.
TEST_F (SourceBarTransport, TheFileViewShowsTheFilesLengthWithOrWithoutADevice)
{
    const struct { double deviceRate; } cases[] = { { 0.0 }, { 44100.0 }, { 96000.0 } };
    const auto threeSeconds = temp.file ("three seconds.wav");
    ASSERT_TRUE (test::writeToneFile (threeSeconds, 32000.0, 1, 3.0));

    for (const auto& c : cases)
    {
        destroyBar();
        processor = test::makeLiveProcessor (c.deviceRate);
        auto& b = build();
        EXPECT_EQ (b.getFileTimes().length, 0.0) << "no file yet";

        open (threeSeconds);
        const auto times = b.getFileTimes();
        EXPECT_NEAR (times.length, 3.0, 0.001) << c.deviceRate;
        EXPECT_EQ (times.position, 0.0) << c.deviceRate;
    }
}

TEST_F (SourceBarTransport, AFileThatCannotBeOpenedIsReportedAndTheOpenedOneStays)
{
    auto& b = build();
    test::ProcessorPump pump (*processor);
    open (voice);

    // The name ends in .wav but the content is text, so the refusal has to come from reading the
    // file and not from its extension.
    const auto notAudio = temp.file ("notes.wav");
    notAudio.replaceWithText ("not audio");
    const auto missing = temp.file ("gone.flac");

    // Only the start of each text is given, so the pattern list after *.wav can grow without
    // breaking the test. The last case is a folder that does exist, yet it gets the same text as a
    // missing file.
    const struct { juce::File file; juce::String start; } cases[] = {
        { notAudio, "\"notes.wav\" is not a supported audio file.\nSupported: *.wav" },
        { missing, "File not found: " + missing.getFullPathName() },
        { temp.get(), "File not found: " + temp.get().getFullPathName() },
    };

    for (const auto& c : cases)
    {
        log.messages.clear();
        EXPECT_FALSE (b.openFile (c.file));
        ASSERT_EQ (log.messages.size(), 1u);
        EXPECT_EQ (log.messages[0].title, "Cannot open file");
        EXPECT_TRUE (log.messages[0].text.startsWith (c.start)) << log.messages[0].text;
        EXPECT_EQ (processor->filePlayer->loadedFile, voice);
        EXPECT_TRUE (playing());
    }
}

TEST_F (SourceBarTransport, PlayWithoutAFileOpensTheChooserWhoseAnswerOpensTheFile)
{
    auto& b = build();
    b.togglePlayback();

    ASSERT_EQ (log.choosers.size(), 1u);
    const auto& request = log.choosers[0];
    EXPECT_EQ (request.title, "Open an audio file");
    EXPECT_EQ (request.initialLocation, platform::musicFolder());
    EXPECT_EQ (request.patterns, processor->filePlayer->formatManager.getWildcardForAllFormats());
    EXPECT_EQ (request.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);

    // Cancelled: nothing.
    log.choose (juce::File());
    // An empty juce::File is what JUCE's chooser gives on cancel. It must not reach the player as
    // a file to open.
    EXPECT_EQ (processor->filePlayer->readerSource, nullptr);
    EXPECT_EQ (processor->inputSource.load(), live);

    test::ProcessorPump pump (*processor);
    processor->filePlayer->useReadAhead = false;
    b.playButton.onClick();
    // The log keeps the earlier requests, so the count rises by one with each chooser: 1, 2, then
    // 3.
    ASSERT_EQ (log.choosers.size(), 2u);
    log.choose (voice);
    EXPECT_EQ (processor->filePlayer->loadedFile, voice);
    EXPECT_EQ (processor->inputSource.load(), fromFile);
    EXPECT_TRUE (playing());

    // With a file, the open button starts in its folder.
    b.openButton.onClick();
    ASSERT_EQ (log.choosers.size(), 3u);
    EXPECT_EQ (log.choosers[2].initialLocation, temp.get());
}

TEST_F (SourceBarTransport, AChooserAnsweredAfterTheBarWentDoesNothing)
{
    build().togglePlayback();
    ASSERT_EQ (log.choosers.size(), 1u);
    destroyBar();

    // The answer comes back after the bar is destroyed, so the chooser's callback must notice that
    // before it uses the bar.
    log.choose (voice);
    EXPECT_EQ (processor->filePlayer->readerSource, nullptr);
    EXPECT_EQ (processor->inputSource.load(), live);
}

TEST_F (SourceBarTransport, PlayPausesWithoutRewindingAndStopRewindsWithThePlayGlyphFollowing)
{
    auto& b = build();
    test::ProcessorPump pump (*processor);
    open (voice);

    // The glyph is refreshed by the bar's tick, not by the press itself: 16 while playing, 15
    // while not. After the stop below it still reads 16 until the next tick.
    ticks (1);
    EXPECT_EQ (b.playButton.glyph, 16);

    b.togglePlayback();
    EXPECT_FALSE (playing());
    const auto paused = position();
    EXPECT_GT (paused, 0.0);
    test::runMessageLoop (30);
    EXPECT_EQ (position(), paused);
    ticks (1);
    EXPECT_EQ (b.playButton.glyph, 15);

    b.togglePlayback();
    EXPECT_TRUE (playing());
    // The pump may or may not have run a block since the restart, so the paused position is only a
    // lower bound. A rewind to 0 would fail here.
    EXPECT_GE (position(), paused);
    ticks (1);
    EXPECT_EQ (b.playButton.glyph, 16);

    b.stopButton.onClick();
    EXPECT_FALSE (playing());
    EXPECT_EQ (position(), 0.0);
    EXPECT_EQ (b.playButton.glyph, 16);
    ticks (1);
    EXPECT_EQ (b.playButton.glyph, 15);
}

TEST_F (SourceBarTransport, LiveInputStopsTheFileAndPlayGoesBackToTheFile)
{
    auto& b = build();
    test::ProcessorPump pump (*processor);
    open (voice);

    // The stop is seen by the next block, not after the transport's second of waiting for one.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    click (b.liveButton);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 500.0);
    EXPECT_EQ (processor->inputSource.load(), live);
    EXPECT_TRUE (b.liveButton.getToggleState());
    EXPECT_FALSE (playing());
    EXPECT_EQ (processor->filePlayer->loadedFile, voice);

    // Back to the file: it stays where it stopped.
    const auto stoppedAt = position();
    click (b.fileButton);
    EXPECT_EQ (processor->inputSource.load(), fromFile);
    EXPECT_FALSE (playing());
    EXPECT_EQ (position(), stoppedAt);

    // A click on the source that is already on runs its switch again.
    click (b.fileButton);
    EXPECT_EQ (processor->inputSource.load(), fromFile);

    click (b.liveButton);
    // From live input, one toggle both selects the file again and starts it, unlike the click on
    // the file button above, which leaves it stopped.
    b.togglePlayback();
    EXPECT_EQ (processor->inputSource.load(), fromFile);
    EXPECT_TRUE (b.fileButton.getToggleState());
    EXPECT_TRUE (playing());

    b.togglePlayback();
    EXPECT_FALSE (playing());
}

TEST_F (SourceBarTransport, PressesAndDragsInTheFileAreaSeekAlongTheWaveform)
{
    auto& b = build();
    test::ProcessorPump pump (*processor);
    open (voice);
    b.togglePlayback(); // paused, so that positions stay put
    b.loopButton.onClick(); // not looping, so that the end reads as the end
    ASSERT_FALSE (processor->filePlayer->looping);
    EXPECT_FALSE (b.loopButton.highlighted);

    const auto area = b.getFileArea().toFloat();
    const auto waveRight = area.getRight() - (float) SourceBar::textColumnWidth;
    const auto y = area.getCentreY();
    const auto oneSample = 1.0 / 48000.0;

    // The waveform spans from the area's left edge to waveRight, and a press maps that width
    // linearly to the two seconds: a quarter of the way gives 0.25 * 2.0 = 0.5. Presses further
    // right, in the text column, are held at the end.
    const struct { float x; double seconds; } presses[] = {
        { area.getX(), 0.0 },
        { area.getX() + (waveRight - area.getX()) * 0.5f, 1.0 },
        { area.getX() + (waveRight - area.getX()) * 0.25f, 0.5 },
        { waveRight, 2.0 },
        { area.getRight() - 10.0f, 2.0 }, // in the text column
    };

    for (const auto& p : presses)
    {
        b.mouseDown (test::mouseEvent (b, { p.x, y }));
        EXPECT_NEAR (position(), p.seconds, oneSample) << p.x;
    }

    // Outside the area: nothing.
    b.mouseDown (test::mouseEvent (b, { area.getX() - 2.0f, y }));
    // The position was at the end before this press. Had the press been taken and held at the left
    // edge, it would now read 0.
    EXPECT_NEAR (position(), 2.0, oneSample);

    // A drag that began inside keeps seeking, even outside the area.
    const juce::Point<float> inside (area.getX() + 40.0f, y);
    // The third argument is where the press began and decides whether the drag may seek; the
    // second is where the mouse is now and gives the target.
    b.mouseDrag (test::mouseEvent (b, { area.getX() + (waveRight - area.getX()) * 0.5f, y }, inside, {}));
    EXPECT_NEAR (position(), 1.0, oneSample);
    b.mouseDrag (test::mouseEvent (b, { 5.0f, y }, inside, {}));
    EXPECT_NEAR (position(), 0.0, oneSample);

    // A drag that began on a button never seeks.
    b.mouseDrag (test::mouseEvent (b, { area.getX() + 100.0f, y }, b.playButton.getBounds().getCentre().toFloat(), {}));
    EXPECT_NEAR (position(), 0.0, oneSample);

    // In the live view the area is not a waveform.
    click (b.liveButton);
    b.mouseDown (test::mouseEvent (b, { waveRight, y }));
    b.mouseDrag (test::mouseEvent (b, { waveRight, y }, inside, {}));
    // Both events point at the end of the waveform, so a seek would have moved the position from 0
    // to 2 seconds.
    EXPECT_NEAR (position(), 0.0, oneSample);
    EXPECT_TRUE (log.choosers.empty());

    b.loopButton.onClick();
    EXPECT_TRUE (processor->filePlayer->looping);
    EXPECT_TRUE (b.loopButton.highlighted);
}

TEST_F (SourceBarTransport, APressInTheEmptyFileViewOpensTheChooserAndInTheLiveViewNothing)
{
    auto& b = build();
    const auto centre = b.getFileArea().getCentre().toFloat();

    b.mouseDown (test::mouseEvent (b, centre));
    EXPECT_TRUE (log.choosers.empty());

    // Only the view changes here, with no file loaded, so the same press that did nothing in the
    // live view now asks for a file.
    click (b.fileButton);
    b.mouseDown (test::mouseEvent (b, centre));
    EXPECT_EQ (log.choosers.size(), 1u);

    b.mouseDown (test::mouseEvent (b, b.getDeviceArea().getCentre().toFloat()));
    EXPECT_EQ (log.choosers.size(), 1u);
}

TEST_F (SourceBarTransport, TheSettingsButtonOpensTheWrappersDialog)
{
    auto& b = build();
    click (b.audioSettingsButton);
    EXPECT_EQ (log.settingsOpened, 1);
}
// The playing file cut short behind the program's back: the bar says so, in a box as for a file
// that cannot be opened, and the transport stops instead of playing on in silence.
TEST_F (SourceBarTransport, AFileThatCanNoLongerBeReadIsReportedOnceAndStops)
{
    build();
    test::ProcessorPump pump (*processor);
    open (voice);
    ASSERT_TRUE (playing());

    // Half a second of the two: the bytes of 24000 frames of 24-bit stereo after the header.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (voice.loadFileAsData (bytes));
    size_t header = 12;

    while (header + 8 < bytes.getSize() && std::memcmp (static_cast<const char*> (bytes.getData()) + header, "data", 4) != 0)
        ++header;

    header += 8;
    ASSERT_LT (header, (size_t) 200);
    ASSERT_EQ (::truncate (voice.getFullPathName().toRawUTF8(), (off_t) header + 24000 * 6), 0);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { ticks (1); return ! log.messages.empty(); }, 20000));
    EXPECT_EQ (log.messages[0].title, "Cannot play file");
    EXPECT_EQ (log.messages[0].text,
               "Could not read voice.wav: the file was cut short while it was read: its audio now ends at sample 24000 of 96000");
    EXPECT_FALSE (playing());

    test::runMessageLoop (100);
    ticks (30);
    EXPECT_EQ (log.messages.size(), 1u);
    EXPECT_FALSE (playing());
}
} // namespace keldaro

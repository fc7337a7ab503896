/*
 * Checks the source bar's geometry, its buttons' names, glyphs and drawing flags, its translated
 * texts, and the static helpers that format times and name files. Tests that need a special
 * condition, such as log.standalone, the language or a processor without a file player, set it
 * first and then call build(), since they look at the bar that comes out of it. The last three
 * tests call SourceBar functions directly and need no bar. Expected values are written out as
 * literal numbers and strings, so a change to a margin, a clamp or a file name shows up as a
 * failing row.
 */
#include "tests/editor/source/SourceBarFixture.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include "engine/files/FilePlayer.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <cmath>

namespace keldaro
{
using test::SourceBarTest;

namespace
{
    struct Box
    {
        int x, y, w, h;
    };

    // EXPECT_EQ does not end the test, so one misplaced item still lets the rest of that width be
    // compared.
    void expectBounds (juce::Rectangle<int> actual, Box expected, const char* what, int width)
    {
        EXPECT_EQ (actual, juce::Rectangle<int> (expected.x, expected.y, expected.w, expected.h))
            << what << " in a bar " << width << " wide";
    }
} // namespace

// Every item of the bar, in window units, for three widths of the bar: the usual one, one where
// the device line gives way, and one where only the source switch keeps its room.
TEST_F (SourceBarTest, LaysOutItsItemsFromBothEndsAndShrinksFromTheInsideOut)
{
    struct Layout
    {
        int width;
        // The boxes are filled by position, so a new item needs its box at the same place in all
        // three rows of the table.
        Box live, file, mic, open, play, stop, loop, record, fileArea, exportBox, device, settings;
    };

    // At 1392 the settings button ends at 1248 + 132 = 1380, 12 short of the right edge, and the
    // file area fills the room up to export: 418 + 532 = 950, then a gap of 10. At 700 the file
    // area and export have width 0 and the device line keeps 130 of its 240. At 100 the two switch
    // halves shrink to 34 each and the other items collapse to width 0 at x = 88, again 12 from
    // the edge.
    const Layout layouts[] = {
        { 1392, { 15, 10, 82, 26 }, { 99, 10, 82, 26 }, { 194, 7, 32, 32 }, { 230, 7, 32, 32 }, { 266, 7, 32, 32 },
          { 302, 7, 32, 32 }, { 338, 7, 32, 32 }, { 374, 7, 32, 32 }, { 418, 7, 532, 32 }, { 960, 7, 32, 32 },
          { 1000, 7, 240, 32 }, { 1248, 7, 132, 32 } },
        { 700, { 15, 10, 82, 26 }, { 99, 10, 82, 26 }, { 194, 7, 32, 32 }, { 230, 7, 32, 32 }, { 266, 7, 32, 32 },
          { 302, 7, 32, 32 }, { 338, 7, 32, 32 }, { 374, 7, 32, 32 }, { 418, 7, 0, 32 }, { 418, 7, 0, 32 },
          { 418, 7, 130, 32 }, { 556, 7, 132, 32 } },
        { 100, { 15, 10, 34, 26 }, { 51, 10, 34, 26 }, { 88, 7, 0, 32 }, { 88, 7, 0, 32 }, { 88, 7, 0, 32 },
          { 88, 7, 0, 32 }, { 88, 7, 0, 32 }, { 88, 7, 0, 32 }, { 88, 7, 0, 32 }, { 88, 7, 0, 32 },
          { 88, 7, 0, 32 }, { 88, 7, 0, 32 } },
    };

    auto& b = build();

    for (const auto& l : layouts)
    {
        // A changed size makes JUCE call resized() at once, so the bounds can be read without a
        // tick or a message loop.
        b.setSize (l.width, 46);
        expectBounds (b.liveButton.getBounds(), l.live, "live", l.width);
        expectBounds (b.fileButton.getBounds(), l.file, "file", l.width);
        expectBounds (b.micButton.getBounds(), l.mic, "microphone", l.width);
        expectBounds (b.openButton.getBounds(), l.open, "open", l.width);
        expectBounds (b.playButton.getBounds(), l.play, "play", l.width);
        expectBounds (b.stopButton.getBounds(), l.stop, "stop", l.width);
        expectBounds (b.loopButton.getBounds(), l.loop, "loop", l.width);
        expectBounds (b.recordButton.getBounds(), l.record, "record", l.width);
        expectBounds (b.getFileArea(), l.fileArea, "file area", l.width);
        expectBounds (b.exportButton.getBounds(), l.exportBox, "export", l.width);
        expectBounds (b.getDeviceArea(), l.device, "device line", l.width);
        expectBounds (b.audioSettingsButton.getBounds(), l.settings, "audio settings", l.width);
    }
}

TEST_F (SourceBarTest, WithoutTheWrapperTheMicrophoneButtonIsHiddenAndItsRoomGoesToTheFileArea)
{
    log.standalone = false;
    auto& b = build();

    EXPECT_FALSE (b.micButton.isVisible());
    // Open moves into the microphone's place at 194, 36 units to the left: a button of 32 and its
    // gap of 4. The file area gains exactly that, 532 + 36 = 568, and still ends at 950, so export
    // stays at 960.
    EXPECT_EQ (b.openButton.getBounds(), juce::Rectangle<int> (194, 7, 32, 32));
    EXPECT_EQ (b.recordButton.getBounds(), juce::Rectangle<int> (338, 7, 32, 32));
    EXPECT_EQ (b.getFileArea(), juce::Rectangle<int> (382, 7, 568, 32));
    EXPECT_EQ (b.exportButton.getBounds(), juce::Rectangle<int> (960, 7, 32, 32));
}

TEST_F (SourceBarTest, ItsButtonsCarryTheirNamesGlyphsAndDrawingOptions)
{
    auto& b = build();

    EXPECT_EQ (b.liveButton.getName(), "Live input");
    EXPECT_EQ (b.fileButton.getName(), "Audio file");
    EXPECT_EQ (b.audioSettingsButton.getName(), "Audio Settings");
    EXPECT_EQ (b.liveButton.getRadioGroupId(), b.fileButton.getRadioGroupId());
    // Group 0 means no radio group in JUCE, so two ungrouped buttons would pass the equality check
    // above without switching each other off.
    EXPECT_NE (b.liveButton.getRadioGroupId(), 0);

    for (auto* segment : { &b.liveButton, &b.fileButton })
    {
        // A property that was never set reads as a void var, which casts to false, so a missing
        // flag fails here as well.
        EXPECT_TRUE ((bool) segment->getProperties()[properties::segment]);
        EXPECT_TRUE ((bool) segment->getProperties()[properties::bright]);
        EXPECT_EQ (findAccentColour (segment, {}), palette::positive);
    }

    EXPECT_TRUE ((bool) b.audioSettingsButton.getProperties()[properties::pill]);
    EXPECT_TRUE ((bool) b.audioSettingsButton.getProperties()[properties::plain]);

    // Export is the one icon here that is not round. The glyph number also serves as the failure
    // text in the loop below, as it differs from row to row.
    const struct { IconButton* button; int glyph; bool round; } icons[] = {
        { &b.openButton, 14, true }, { &b.playButton, 15, true }, { &b.stopButton, 17, true },
        { &b.loopButton, 18, true }, { &b.micButton, 21, true }, { &b.recordButton, 20, true },
        { &b.exportButton, 19, false },
    };

    for (const auto& icon : icons)
    {
        EXPECT_EQ (icon.button->glyph, icon.glyph);
        EXPECT_EQ (icon.button->round, icon.round) << icon.glyph;
        EXPECT_FALSE (icon.button->flat) << icon.glyph;
        EXPECT_EQ (icon.button->getParentComponent(), &b) << icon.glyph;
    }

    EXPECT_EQ (b.recordButton.highlightColour, palette::alert);
    EXPECT_EQ (b.playButton.highlightColour, palette::accentLight);
    EXPECT_EQ (b.recordButton.getName(), "Record (R): what you hear goes straight into a new file in Music/KELDARO");
}

TEST_F (SourceBarTest, TheTextsFollowTheInterfaceLanguageAndTheNamesStayEnglish)
{
    // The language set here would outlast the test, so the destructor puts English back at the end
    // of the scope, for tests that compare English texts.
    struct EnglishAgain { ~EnglishAgain() { setLanguage ("en"); } } restore;
    setLanguage ("ru");
    auto& b = build();

    EXPECT_EQ (b.liveButton.getButtonText(), tr ("Live input"));
    // Without this check the line above would also pass if tr() handed the English text back
    // unchanged.
    EXPECT_NE (b.liveButton.getButtonText(), "Live input");
    EXPECT_EQ (b.fileButton.getTooltip(), tr ("Process an audio file: a voice track or a song"));
    EXPECT_EQ (b.audioSettingsButton.getButtonText(), tr ("Audio Settings"));
    EXPECT_EQ (b.liveButton.getName(), "Live input");

    // The drop zone lists the formats that really open, in the language's own sentence.
    const auto drop = b.dropZoneText();
    // Just the part before the bracket is compared, because the sentence used as the key lists WMA
    // and lacks OPUS, while the bar puts in a list of its own.
    EXPECT_TRUE (drop.startsWith (tr ("Drop a voice track here, or click to open one (WAV, MP3, FLAC, OGG, AIFF, WMA)")
                                      .upToFirstOccurrenceOf ("(", false, false)))
        << drop;
    EXPECT_TRUE (drop.endsWith ("(WAV, AIFF, FLAC, OGG, OPUS, MP3)")) << drop;
    EXPECT_FALSE (drop.contains ("WMA"));
}

TEST_F (SourceBarTest, ABarWithoutAFilePlayerIsInert)
{
    // Replaces the processor before build(), so that the bar is made for one whose filePlayer is
    // null.
    processor = test::makeProcessorWithoutFiles (0.0);
    ASSERT_EQ (processor->filePlayer, nullptr);
    auto& b = build();

    EXPECT_EQ (b.getNumChildComponents(), 0);
    // Both start as true, so a false afterwards can only come from the bar's own setting.
    bool clicks = true, childClicks = true;
    b.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_TRUE (b.getFileArea().isEmpty());
    EXPECT_TRUE (b.liveButton.getBounds().isEmpty());
    EXPECT_FALSE (b.isSupportedFile (juce::File ("/tmp/voice.wav")));

    // Nothing it is asked to do reaches a dialog, the wrapper or the processor.
    b.mouseDown (test::mouseEvent (b, { 500.0f, 20.0f }));
    b.togglePlayback();
    b.toggleRecording();
    ticks (20);

    EXPECT_TRUE (log.choosers.empty());
    EXPECT_TRUE (log.inputStatesSet.empty());
    EXPECT_EQ (processor->inputSource.load(), 0);
    EXPECT_EQ (b.getStatusMessage(), "");
    // Not even a background is drawn: the count covers the whole of the bar.
    EXPECT_EQ (test::paintedPixels (test::renderComponent (b), b.getLocalBounds()), 0);

    // A file can still not be opened: the failure says so, with nothing to add.
    EXPECT_FALSE (b.openFile (juce::File ("/tmp/voice.wav")));
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].title, "Cannot open file");
    EXPECT_EQ (log.messages[0].text, "");
}

TEST_F (SourceBarTest, FormatsTimesAsMinutesAndSeconds)
{
    // Fractions are cut off, not rounded, so 59.99 stays 0:59 and 75.9 gives 1:15. Minutes run on
    // past the hour: 3725 is 62 * 60 + 5, shown as 62:05. Negative times and NaN fall back to
    // 0:00.
    const struct { double seconds; const char* text; } cases[] = {
        { 0.0, "0:00" }, { -5.0, "0:00" }, { 0.99, "0:00" }, { 59.99, "0:59" }, { 60.0, "1:00" },
        { 75.9, "1:15" }, { 3725.0, "62:05" }, { 6000.0, "100:00" }, { std::nan (""), "0:00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SourceBar::formatTime (c.seconds), c.text) << c.seconds;
}

TEST_F (SourceBarTest, NamesRecordingsAfterTheTimeInTheClampedFormat)
{
    // JUCE counts months from 0, so the 2 after the year is March, as the 03 in the names shows.
    // The last argument makes it local time.
    const juce::Time start (2026, 2, 2, 14, 3, 9, 0, true);
    // Stored values outside 0 to 2 go to the nearest end: -1 becomes 0, while 3 and 5 become 2.
    // recordingFileName is given the stored value, so it has to clamp for itself.
    const struct { int stored; int format; const char* name; } cases[] = {
        { -1, 0, "KELDARO 2026-03-02 14-03-09.wav" },
        { 0, 0, "KELDARO 2026-03-02 14-03-09.wav" },
        { 1, 1, "KELDARO 2026-03-02 14-03-09.flac" },
        { 2, 2, "KELDARO 2026-03-02 14-03-09.ogg" },
        { 3, 2, "KELDARO 2026-03-02 14-03-09.ogg" },
        { 5, 2, "KELDARO 2026-03-02 14-03-09.ogg" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (SourceBar::clampRecordFormat (c.stored), c.format) << c.stored;
        EXPECT_EQ (SourceBar::recordingFileName (start, c.stored), c.name) << c.stored;
    }
}

TEST_F (SourceBarTest, TheDefaultExportTargetSitsBesideTheSource)
{
    // Just the last extension of the file name is dropped, so take.final.flac keeps take.final,
    // and the dot in the folder name takes.2026 is left alone. The target ends in .wav whatever
    // the source was.
    const struct { const char* source; const char* target; } cases[] = {
        { "/music/voice.wav", "/music/voice (KELDARO).wav" },
        { "/music/take.final.flac", "/music/take.final (KELDARO).wav" },
        { "/music/Song.MP3", "/music/Song (KELDARO).wav" },
        { "/music/no extension", "/music/no extension (KELDARO).wav" },
        { "/takes.2026/raw", "/takes.2026/raw (KELDARO).wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SourceBar::defaultExportTarget (juce::File (c.source)), juce::File (c.target)) << c.source;
}
} // namespace keldaro

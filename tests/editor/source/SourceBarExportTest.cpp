/*
 * Drives the bar's export button against a real OfflineRenderer, while the dialogs and message
 * boxes are lists in the fixture's log. A test opens a source, clicks Export and answers the save
 * dialog through log.choose, which calls the bar back directly, so the renderer's state can be
 * checked on the next line. The end of a render arrives through the message loop, so results are
 * read after waitForTheExport. The bar, the renderer and the log are shared by the steps of a
 * test, so recorded messages and questions add up until a test clears them.
 */
#include "tests/editor/source/SourceBarFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include "engine/files/AudioFormats.h"
#include "engine/files/FilePlayer.h"

#include <algorithm>
#include <vector>

namespace keldaro
{
namespace
{
    // The caller owns the reader, which does not need the local format manager after its creation.
    // A missing file or one that is not audio gives null, so tests also use this to tell a real
    // export from placeholder text.
    std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerAudioFormats (formats);
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    // The progress shown in an overlay text "Exporting... {p} %   (...)", or -1.
    int shownProgress (const juce::String& overlay)
    {
        // Both parts must match, so the plain status "Exporting..." with no percentage gives -1
        // and is not mistaken for 0 %.
        if (! overlay.startsWith ("Exporting... ") || ! overlay.contains (" %   (click Export again to cancel)"))
            return -1;

        // getIntValue stops at the first character that is no digit: "42 %   (click Export again
        // to cancel)" gives 42.
        return overlay.fromFirstOccurrenceOf ("Exporting... ", false, false).getIntValue();
    }
} // namespace

// Adds a temporary folder, two source paths that each test fills itself, and a pump for the
// processor. The base constructor has already made the processor when the pump is initialised, and
// the pump is destroyed before it.
class SourceBarExport : public test::SourceBarTest
{
protected:
    // The bar with the file opened (and playing, as an opened file does).
    SourceBar& buildWith (const juce::File& source)
    {
        auto& b = build();
        open (source);
        return b;
    }

    // Waits until the export has ended and its completion had a chance to arrive.
    bool waitForTheExport()
    {
        // The loop has to run while waiting, and for 50 ms more, because a completion can still be
        // queued when the thread has ended. A timeout after 120 s returns false. A renderer that
        // was never started returns true, so a true result alone does not prove that an export
        // ran.
        const auto ended = test::runMessageLoopUntil ([this] { return ! renderer.isThreadRunning(); }, 120000);
        test::runMessageLoop (50);
        return ended;
    }

    bool noPartFilesLeft() const
    {
        // Looks in the top folder only. A name such as "voice (KELDARO).wav" has no ".part" in it
        // and does not match.
        return temp.get().findChildFiles (juce::File::findFiles, false, "*.part*.wav").isEmpty();
    }

    // Must stay declared before the two paths, which are built from it.
    test::TempFolder temp;
    const juce::File voice = temp.file ("voice.wav");
    const juce::File longVoice = temp.file ("long voice.wav");
    test::ProcessorPump pump { *processor };
};

TEST_F (SourceBarExport, WithoutAnOpenedFileTheBoxExplainsAndNothingElseHappens)
{
    auto& b = build();
    b.exportButton.onClick();

    // Asserted rather than expected, because the lines below index the list.
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].title, "Export");
    EXPECT_EQ (log.messages[0].text, "Open an audio file first. The export renders that file through the current settings.");
    EXPECT_TRUE (log.choosers.empty());
    EXPECT_FALSE (renderer.isThreadRunning());
}

TEST_F (SourceBarExport, TheSaveDialogProposesANameBesideTheSourceAndACancelDoesNothing)
{
    ASSERT_TRUE (test::writeToneFile (voice, 48000.0, 2, 0.5));
    auto& b = buildWith (voice);
    b.exportButton.onClick();

    EXPECT_TRUE (log.messages.empty());
    ASSERT_EQ (log.choosers.size(), 1u);
    EXPECT_EQ (log.choosers[0].title, "Export processed audio");
    EXPECT_EQ (log.choosers[0].initialLocation, temp.file ("voice (KELDARO).wav"));
    EXPECT_EQ (log.choosers[0].patterns, "*.wav");
    // The overwrite warning covers just the name as typed. A name whose extension the bar replaces
    // needs the bar's own question, tested further down.
    EXPECT_EQ (log.choosers[0].flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting);

    // An empty File is what a cancelled dialog hands back.
    log.choose (juce::File());
    EXPECT_FALSE (renderer.isThreadRunning());
    EXPECT_EQ (b.getStatusMessage(), "");
    EXPECT_TRUE (log.messages.empty());
}

TEST_F (SourceBarExport, ASourceOutsideTheSupportedRatesIsWarnedAboutAndStillExported)
{
    // Both ends of the range, 44100 and 192000, count as supported; 22050 and 8000 lie below it.
    const struct { double rate; bool warned; } cases[] = {
        { 22050.0, true }, { 44100.0, false }, { 192000.0, false }, { 8000.0, true },
    };

    for (const auto& c : cases)
    {
        // The log outlives each rebuilt bar, so without clearing, the counts below would include
        // earlier rounds.
        log.messages.clear();
        log.choosers.clear();
        const auto source = temp.file ("rate " + juce::String ((int) c.rate) + ".wav");
        ASSERT_TRUE (test::writeToneFile (source, c.rate, 1, 0.2));
        auto& b = buildWith (source);
        b.exportButton.onClick();

        ASSERT_EQ (log.messages.size(), c.warned ? 1u : 0u) << c.rate;
        if (c.warned)
        {
            EXPECT_EQ (log.messages[0].title, "Export");
            EXPECT_EQ (log.messages[0].text, "KELDARO works from 44.1 to 192 kHz. This file is " + juce::String ((int) c.rate)
                                                 + " Hz, so it would be exported unchanged.");
        }

        // The warning does not replace the dialog: it opens in all four cases.
        ASSERT_EQ (log.choosers.size(), 1u) << c.rate;
    }
}

// The whole path: the bar's state goes to the renderer, the overlay shows the progress, the
// result comes back, and the file is there.
TEST_F (SourceBarExport, ExportsTheOpenedFileWithProgressAndItsResult)
{
    ASSERT_TRUE (test::writeToneFile (voice, 44100.0, 1, 3.0));
    auto& b = buildWith (voice);
    b.exportButton.onClick();
    log.choose (temp.file ("voice (KELDARO).wav"));
    ASSERT_TRUE (renderer.isThreadRunning());
    EXPECT_EQ (b.getStatusMessage(), "Exporting...");

    std::vector<int> progress;
    // Nothing dispatches messages in this loop, so the percentage must come from the renderer's
    // state when the overlay text is asked for, not from a posted update.
    while (renderer.isThreadRunning())
    {
        const auto shown = shownProgress (b.getOverlayText());
        // Keeps changes only: readings of 0, 0, 12, 12, 40 are stored as 0, 12, 40, and a -1 is
        // skipped.
        if (shown >= 0 && (progress.empty() || progress.back() != shown))
            progress.push_back (shown);
        juce::Thread::sleep (2);
    }

    ASSERT_FALSE (progress.empty());
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
    EXPECT_GE (progress.front(), 0);
    EXPECT_LE (progress.back(), 100);

    ASSERT_TRUE (waitForTheExport());
    EXPECT_EQ (b.getStatusMessage(), "Exported voice (KELDARO).wav");
    EXPECT_EQ (b.getOverlayText(), "Exported voice (KELDARO).wav");
    EXPECT_TRUE (log.messages.empty());

    auto reader = openWav (temp.file ("voice (KELDARO).wav"));
    ASSERT_NE (reader, nullptr);
    // The source is mono, yet the export has two channels.
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // 3 s at 44100 Hz are 132300 samples: the export adds no tail and drops nothing at either end.
    EXPECT_EQ (reader->lengthInSamples, 3 * 44100);
    EXPECT_TRUE (noPartFilesLeft());

    // The result stays without a countdown, until a file is opened.
    ticks (400);
    EXPECT_EQ (b.getStatusMessage(), "Exported voice (KELDARO).wav");
    open (voice);
    EXPECT_EQ (b.getStatusMessage(), "");
}

TEST_F (SourceBarExport, ASecondClickOnExportCancelsAndTheBoxSaysSo)
{
    // Two minutes of audio, 5292000 samples, keep the renderer busy long enough for the second
    // click to find it running.
    ASSERT_TRUE (test::writeToneFile (longVoice, 44100.0, 1, 120.0));
    auto& b = buildWith (longVoice);
    const auto target = temp.file ("long voice (KELDARO).wav");

    b.exportButton.onClick();
    log.choose (target);
    ASSERT_TRUE (renderer.isThreadRunning());

    // The same button cancels while the renderer's thread runs, and the dialog is not opened
    // again.
    b.exportButton.onClick();
    EXPECT_EQ (log.choosers.size(), 1u); // no second dialog
    ASSERT_TRUE (waitForTheExport());

    EXPECT_EQ (b.getStatusMessage(), "Export cancelled");
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].title, "Export");
    EXPECT_EQ (log.messages[0].text, "Export cancelled");
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (noPartFilesLeft());
}

// The save dialog warned about the name the user typed; the ".wav" put in its place is asked
// about separately when it exists.
TEST_F (SourceBarExport, ATargetWhoseExtensionIsReplacedAsksBeforeReplacingAnExistingFile)
{
    ASSERT_TRUE (test::writeToneFile (voice, 44100.0, 1, 0.2));
    const auto mix = temp.file ("mix.wav");
    auto& b = buildWith (voice);

    // Typed "mix.mp3", nothing called mix.wav yet: written as mix.wav without a question.
    b.exportButton.onClick();
    log.choose (temp.file ("mix.mp3"));
    EXPECT_TRUE (log.questions.empty());
    ASSERT_TRUE (waitForTheExport());
    EXPECT_EQ (b.getStatusMessage(), "Exported mix.wav");
    EXPECT_TRUE (mix.existsAsFile());
    EXPECT_FALSE (temp.file ("mix.mp3").exists());

    // Now it exists: the question comes first, and "Cancel" leaves the file alone.
    ASSERT_TRUE (mix.replaceWithText ("the user's own mix"));
    // All three names differ from the "mix.wav" that would be written, if only in case, so the
    // dialog's own warning did not cover the real target.
    for (const auto* typed : { "mix.mp3", "mix", "mix.WAV" })
    {
        log.questions.clear();
        b.exportButton.onClick();
        log.choose (temp.file (typed));
        EXPECT_FALSE (renderer.isThreadRunning()) << typed;
        ASSERT_EQ (log.questions.size(), 1u) << typed;
        EXPECT_EQ (log.questions[0].title, "Export");
        EXPECT_EQ (log.questions[0].text, "mix.wav already exists. Do you want to replace it?");
        EXPECT_EQ (log.questions[0].confirmText, "Replace");

        // The last round leaves its question unanswered. The list is cleared below, and a dropped
        // question must not block the next export.
        if (juce::String (typed) == "mix.WAV")
            break;

        log.questions[0].done (false);
        EXPECT_FALSE (renderer.isThreadRunning());
        EXPECT_EQ (mix.loadFileAsString(), "the user's own mix");
    }

    // Typed exactly "mix.wav": the dialog already asked.
    log.questions.clear();
    b.exportButton.onClick();
    log.choose (mix);
    EXPECT_TRUE (log.questions.empty());
    ASSERT_TRUE (waitForTheExport());
    EXPECT_EQ (b.getStatusMessage(), "Exported mix.wav");
    auto reader = openWav (mix);
    ASSERT_NE (reader, nullptr);
    // 0.2 * 44100 gives 8820 samples, which also shows that the text in mix.wav was replaced by
    // audio.
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) (0.2 * 44100));
}

TEST_F (SourceBarExport, TheConfirmedReplacementIsExportedAndAnAnswerAfterTheBarWentIsNot)
{
    ASSERT_TRUE (test::writeToneFile (voice, 44100.0, 1, 0.2));
    const auto mix = temp.file ("mix.wav");
    ASSERT_TRUE (mix.replaceWithText ("old"));
    auto& b = buildWith (voice);

    b.exportButton.onClick();
    log.choose (temp.file ("mix.mp3"));
    ASSERT_EQ (log.questions.size(), 1u);
    log.questions[0].done (true);
    ASSERT_TRUE (waitForTheExport());
    EXPECT_EQ (b.getStatusMessage(), "Exported mix.wav");
    // The text "old" cannot be read as a WAV file, so a reader proves the replacement.
    EXPECT_NE (openWav (mix), nullptr);

    mix.replaceWithText ("old again");
    b.exportButton.onClick();
    log.choose (temp.file ("mix.mp3"));
    ASSERT_EQ (log.questions.size(), 2u);
    destroyBar();
    // The callback is still held by the log although its bar is gone. It must notice that and
    // start nothing, even though the answer was yes.
    log.questions[1].done (true);
    EXPECT_FALSE (renderer.isThreadRunning());
    EXPECT_EQ (mix.loadFileAsString(), "old again");
}

TEST_F (SourceBarExport, AnExportOntoItsOwnSourceIsRefusedBeforeTheRendererStarts)
{
    ASSERT_TRUE (test::writeToneFile (voice, 44100.0, 1, 0.2));
    const auto link = temp.file ("link to voice.wav");
    ASSERT_TRUE (voice.createSymbolicLink (link, true));
    juce::MemoryBlock original;
    ASSERT_TRUE (voice.loadFileAsData (original));
    auto& b = buildWith (voice);

    // The first is the source itself, the next two become voice.wav once the extension is
    // replaced, and the link leads to it under another name. So the check has to follow the
    // extension's replacement and resolve links.
    for (const auto& chosen : { voice, temp.file ("voice.mp3"), temp.file ("voice"), link })
    {
        log.messages.clear();
        b.exportButton.onClick();
        log.choose (chosen);

        EXPECT_FALSE (renderer.isThreadRunning()) << chosen.getFileName();
        // The refusal comes before the question about replacing, which would otherwise appear
        // because voice.wav exists.
        EXPECT_TRUE (log.questions.empty()) << chosen.getFileName();
        ASSERT_EQ (log.messages.size(), 1u) << chosen.getFileName();
        EXPECT_EQ (log.messages[0].title, "Export");
        EXPECT_EQ (log.messages[0].text, "The export cannot be written over the file it renders. Choose another name.");
        EXPECT_EQ (b.getStatusMessage(), "");
    }

    // A render that had already finished would pass the isThreadRunning check above; an empty job
    // source rules that out.
    EXPECT_EQ (renderer.job.source, juce::File()); // never started
    juce::MemoryBlock after;
    ASSERT_TRUE (voice.loadFileAsData (after));
    EXPECT_TRUE (after == original);
}

TEST_F (SourceBarExport, ARendererThatRefusesToStartLeavesNoExportingMessageBehind)
{
    ASSERT_TRUE (test::writeToneFile (voice, 44100.0, 1, 0.2));
    ASSERT_TRUE (test::writeToneFile (longVoice, 44100.0, 1, 120.0));
    auto& b = buildWith (voice);

    // The dialog is open when another export starts.
    b.exportButton.onClick();
    RenderJob other;
    other.source = longVoice;
    other.target = temp.file ("other.wav");
    // Started directly on the renderer with an empty completion, so the bar takes no part in it
    // and reports no result when it ends.
    ASSERT_TRUE (renderer.start (other, {}));

    log.choose (temp.file ("voice (KELDARO).wav"));
    EXPECT_EQ (b.getStatusMessage(), "");
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].title, "Export");
    EXPECT_EQ (log.messages[0].text, "Another export is still running. Wait for it to end, or click Export to cancel it.");
    // The status message belongs to the bar's own export, while the overlay's progress follows the
    // renderer, whoever started it.
    EXPECT_GE (shownProgress (b.getOverlayText()), 0);

    renderer.signalThreadShouldExit();
    ASSERT_TRUE (waitForTheExport());
    EXPECT_EQ (b.getOverlayText(), "");
    EXPECT_FALSE (temp.file ("voice (KELDARO).wav").exists());
}

// The window's content is rebuilt (a language change) while an export runs: the new bar shows
// the progress and cancels it, and the completion that the old bar was waiting for reaches
// nothing.
TEST_F (SourceBarExport, ARebuiltBarShowsTheRunningExportAndTheOldCompletionReachesNothing)
{
    ASSERT_TRUE (test::writeToneFile (longVoice, 44100.0, 1, 120.0));
    buildWith (longVoice).exportButton.onClick();
    log.choose (temp.file ("long voice (KELDARO).wav"));
    ASSERT_TRUE (renderer.isThreadRunning());

    // build() destroys the old bar first, but the renderer belongs to the fixture and carries on.
    auto& rebuilt = build();
    EXPECT_EQ (rebuilt.getStatusMessage(), "");
    EXPECT_GE (shownProgress (rebuilt.getOverlayText()), 0) << rebuilt.getOverlayText();

    // The live view keeps repainting while the export runs, silent as it is.
    rebuilt.liveButton.setToggleState (true, juce::sendNotification);
    {
        test::RepaintProbe probe (rebuilt);
        // No samples were pushed, so the live view is silent and would normally rest after 241
        // repaints. With 250 ticks, the last nine repaints can only come from the running export.
        ticks (250);
        ASSERT_TRUE (renderer.isThreadRunning());
        EXPECT_GT (rebuilt.getSilentTicks(), 241);
        const auto& areas = probe.areaRepaints();
        EXPECT_EQ (std::count (areas.begin(), areas.end(), rebuilt.getFileArea()), 250);
    }

    rebuilt.exportButton.onClick();
    ASSERT_TRUE (waitForTheExport());
    // The cancellation's box belongs to the completion given by the old bar, so none appears here.
    EXPECT_TRUE (log.messages.empty());
    EXPECT_EQ (rebuilt.getStatusMessage(), "");
    EXPECT_EQ (rebuilt.getOverlayText(), "");
    EXPECT_FALSE (temp.file ("long voice (KELDARO).wav").exists());

    // And when the bar is simply gone, the completion finds nothing either.
    rebuilt.fileButton.setToggleState (true, juce::sendNotification);
    // The rebuilt bar never opened a file itself: the one opened through the old bar is still
    // there to export.
    rebuilt.exportButton.onClick();
    log.choose (temp.file ("second.wav"));
    ASSERT_TRUE (renderer.isThreadRunning());
    destroyBar();
    renderer.signalThreadShouldExit();
    ASSERT_TRUE (waitForTheExport());
    EXPECT_TRUE (log.messages.empty());
}
} // namespace keldaro

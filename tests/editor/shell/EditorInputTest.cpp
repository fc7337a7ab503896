/*
 * Drives an editor window through the entry points that JUCE or a popup menu would call: settings
 * menu result ids, key presses, key state changes and file drags. The effects are read back from
 * the window, the shared UiSettings, the processor's recorder and file player, and the fixture's
 * world, which lists programs started, messages shown and file choosers asked for. build() makes
 * the window under test, and tests that need stored settings or another processor in place at the
 * start prepare them before calling it. Where a test builds a second window, it goes on through
 * editor or the new result and leaves the earlier reference alone.
 */
#include "editor/browser/PresetBrowser.h"
#include "editor/overlays/AboutOverlay.h"
#include "editor/rack/ModuleCard.h"
#include "editor/rack/ModuleRack.h"
#include "editor/source/SourceBar.h"
#include "engine/files/FilePlayer.h"
#include "engine/files/Recorder.h"
#include "engine/presets/PresetManager.h"
#include "tests/editor/shell/EditorFixture.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/ComponentProperties.h"

#include <gtest/gtest.h>

#include <set>

namespace keldaro
{
namespace
{
    using InputTest = test::EditorTest;

    // Takes the modifiers last so that plain keys can leave them out, then passes them second,
    // where the juce::KeyPress constructor expects them.
    juce::KeyPress key (int code, juce::juce_wchar character, juce::ModifierKeys modifiers = {})
    {
        return juce::KeyPress (code, modifiers, character);
    }

    // showFocusFrames is a global that outlives a window. Clearing it on entry gives the test a
    // known start whatever ran before, and clearing it on exit, even after a failed ASSERT, keeps
    // the test's own change from reaching the next one.
    struct FocusFramesOff
    {
        FocusFramesOff() { showFocusFrames = false; }
        ~FocusFramesOff() { showFocusFrames = false; }
    };
} // namespace

//==============================================================================
TEST_F (InputTest, TheSettingsMenuResultsDoWhatTheySay)
{
    auto& e = build();

    // Tooltips, off and on again: not stored, a new window starts with them on.
    e.handleSettingsMenuResult (1);
    EXPECT_EQ (e.getTooltipWindow(), nullptr);
    EXPECT_FALSE (e.getSettingsMenuState().tooltipsOn);
    e.handleSettingsMenuResult (1);
    ASSERT_NE (e.getTooltipWindow(), nullptr);
    EXPECT_EQ (e.getTooltipWindow()->getParentComponent(), &e);
    e.handleSettingsMenuResult (1);
    // The third toggle left the first window without tooltips, so a new window that has them
    // proves the choice was not carried over.
    EXPECT_NE (build().getTooltipWindow(), nullptr);

    // About.
    editor->handleSettingsMenuResult (3);
    EXPECT_TRUE (editor->getAboutOverlay()->isVisible());

    // Sizes.
    const struct { int id; int width; int height; } sizes[] = {
        { 104, 2160, 1350 }, { 100, 1080, 675 }, { 102, 1440, 900 }, { 103, 1800, 1125 }, { 101, 1296, 810 },
    };

    // Neighbouring rows differ in size, so a result that was ignored could not pass on the size
    // left by the row before. The last row, 1296 wide, is also the width a new window opens with.
    for (const auto& s : sizes)
    {
        editor->handleSettingsMenuResult (s.id);
        EXPECT_EQ (editor->getWidth(), s.width) << s.id;
        EXPECT_EQ (editor->getHeight(), s.height) << s.id;
        // The canvas is laid out 1440 wide and scaled to the window: 2160 / 1440 gives a factor of
        // 1.5.
        EXPECT_NEAR (editor->getCanvas().getTransform().mat00, (float) s.width / 1440.0f, 1.0e-6f) << s.id;
    }

    // Recording formats, and ids past their end.
    auto settings = UiSettings::getShared();
    editor->handleSettingsMenuResult (301);
    EXPECT_EQ (settings->getRecordFormat(), 1);
    editor->handleSettingsMenuResult (302);
    EXPECT_EQ (settings->getRecordFormat(), 2);
    // Format 2 was set just before, so falling back to 0 or storing 3 would both show. The 300
    // that follows returns the format to 0, which the checks at the end of the test rely on.
    editor->handleSettingsMenuResult (303);
    EXPECT_EQ (settings->getRecordFormat(), 2);
    editor->handleSettingsMenuResult (300);
    EXPECT_EQ (settings->getRecordFormat(), 0);

    // Languages, and ids past their end.
    editor->handleSettingsMenuResult (403);
    EXPECT_EQ (getLanguage(), "en");
    editor->handleSettingsMenuResult (402);
    // getLanguage() is the language in force and settings->getLanguage() the stored one; a menu
    // choice has to change both.
    EXPECT_EQ (getLanguage(), "es");
    EXPECT_EQ (settings->getLanguage(), "es");
    editor->handleSettingsMenuResult (400);
    EXPECT_EQ (getLanguage(), "en");

    // Nothing at all for a dismissed menu or an unknown id.
    const auto width = editor->getWidth();

    // JUCE reports 0 when a menu is dismissed. The others lie just outside the blocks of ids: 6
    // follows the single commands 1 to 5, 99 and 105 surround the sizes, and 299 and 399 come just
    // before the formats and the languages.
    for (const int id : { 0, 6, 99, 105, 299, 399, -1 })
        editor->handleSettingsMenuResult (id);

    EXPECT_EQ (editor->getWidth(), width);
    EXPECT_EQ (settings->getRecordFormat(), 0);
    EXPECT_EQ (getLanguage(), "en");
    EXPECT_NE (editor->getTooltipWindow(), nullptr);
    EXPECT_TRUE (world.started.empty());
}

TEST_F (InputTest, TheMenuStateFollowsTheWindow)
{
    auto& e = build();
    // Stored after the window was built, so the state has to take the format from the settings at
    // the time of the call, not from a copy made at the start.
    UiSettings::getShared()->setRecordFormat (1);
    auto state = e.getSettingsMenuState();
    EXPECT_EQ (state.editorWidth, 1296);
    EXPECT_EQ (state.languageCode, "en");
    EXPECT_TRUE (state.tooltipsOn);
    EXPECT_TRUE (state.hasFilePlayer);
    EXPECT_EQ (state.recordFormat, 1);

    // The window reads its processor when it is built, so the processor is replaced first and a
    // new window asked for its state.
    replaceProcessor (test::makeProcessorWithoutFiles());
    EXPECT_FALSE (build().getSettingsMenuState().hasFilePlayer);
}

TEST_F (InputTest, TheFoldersOpenThroughTheDesktopOpenerAndAreMadeFirst)
{
    auto& e = build();

    const auto presets = PresetManager::getUserPresetFolder();
    // With the folder gone, the menu handler has to create it before it starts the opener.
    presets.deleteRecursively();
    e.handleSettingsMenuResult (2);
    EXPECT_TRUE (presets.isDirectory()) << "made on a first run before it is shown";
    ASSERT_EQ (world.started.size(), 1u);
    // The program and the path are separate arguments, so a path with spaces needs no quoting.
    EXPECT_EQ (world.started[0], juce::StringArray (juce::String ("xdg-open"), presets.getFullPathName()));

    const auto recordings = SourceBar::getRecordingsFolder();
    // An empty File means there is no place for recordings, which the next test covers. The test
    // stops here in that case, before it deletes anything under that name.
    ASSERT_NE (recordings, juce::File());
    recordings.deleteRecursively();
    e.handleSettingsMenuResult (5);
    EXPECT_TRUE (recordings.isDirectory());
    ASSERT_EQ (world.started.size(), 2u);
    EXPECT_EQ (world.started[1], juce::StringArray (juce::String ("xdg-open"), recordings.getFullPathName()));
    EXPECT_TRUE (world.messages.empty());
}

TEST_F (InputTest, WithNoPlaceForRecordingsTheMenuSaysSoAndOpensNothing)
{
    // A file called Music in the home folder: no Music folder, and none can be made.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto music = home.getChildFile ("Music");
    const auto keptAside = home.getChildFile ("Music.kept");
    // Read before the test writes its own file called Music, after which exists() would be true in
    // either case.
    const bool hadMusic = music.exists();

    if (hadMusic)
    {
        ASSERT_TRUE (music.moveFileTo (keptAside));
    }

    ASSERT_TRUE (music.replaceWithText ("not a folder"));
    // Checks the precondition by itself, so that a failure here points at the folder lookup and
    // not at the menu.
    ASSERT_EQ (SourceBar::getRecordingsFolder(), juce::File());

    auto& e = build();
    e.handleSettingsMenuResult (5);

    EXPECT_TRUE (world.started.empty()) << "nothing is opened";
    ASSERT_EQ (world.messages.size(), 1u);
    EXPECT_EQ (world.messages[0].title, "Open Recordings Folder");
    EXPECT_EQ (world.messages[0].text, "There is no Music folder to record into, and none can be made in the home folder.");
    EXPECT_TRUE (music.existsAsFile()) << "nothing was made over it";

    // Removed whether or not there was a Music folder before, so that none of the test's own files
    // stays in the home folder.
    music.deleteFile();

    if (hadMusic)
        keptAside.moveFileTo (music);
}

TEST_F (InputTest, ResetModuleLayoutOpensBothCardsDeEssFirstAndStoresIt)
{
    // The text lists the cards in order, each with 1 for open or 0 for collapsed. It is stored
    // before build() because the window takes its layout from the settings as it opens.
    UiSettings::getShared()->setModuleLayout ("advanced:1,deess:0");
    auto& e = build();
    ASSERT_TRUE (e.getCard (0)->collapsed);

    e.handleSettingsMenuResult (4);
    EXPECT_EQ (e.getModuleRack()->getLayout(), "deess:1,advanced:1");
    EXPECT_FALSE (e.getCard (0)->collapsed);
    // getCard (0) is the de-ess card wherever it stands, while cards.front() is the card in first
    // place. Comparing the two checks the order and not just the open flags.
    EXPECT_EQ (e.getModuleRack()->cards.front(), e.getCard (0));
    EXPECT_EQ (UiSettings::getShared()->getModuleLayout(), "deess:1,advanced:1");
}

TEST_F (InputTest, TheInterfaceSizeKeepsThePosition)
{
    auto& e = build();
    // A position away from the origin, so that a resize which reset it to 0, 0 would be seen.
    e.setTopLeftPosition (30, 40);
    e.setInterfaceScale (1.25f);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (30, 40, 1800, 1125));
    e.setInterfaceScale (0.75f);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (30, 40, 1080, 675));
}

TEST_F (InputTest, TogglingThePresetPanelMovesTheContentAndRendersTheBackdrop)
{
    auto& e = build();
    // juce::Image is a handle, and == asks whether two handles share the same pixel data. Keeping
    // this one alive also means that a new image cannot reuse its memory and look equal.
    const auto before = e.getCanvas().backdrop.image;
    const auto panels = e.getCanvas().panels.size();

    e.togglePresetPanel();
    EXPECT_FALSE (e.isPresetPanelOpen());
    EXPECT_FALSE (UiSettings::getShared()->isPresetPanelOpen());
    EXPECT_FALSE (e.getPresetBrowser()->isVisible());
    // Closing the panel moves the rack from 266 to 24, the two values of contentLeft that the
    // rules give for a closed and an open panel.
    EXPECT_EQ (e.getModuleRack()->getX(), 24);
    EXPECT_EQ (e.getCanvas().panels.size(), panels - 1);
    EXPECT_FALSE (e.getCanvas().backdrop.image == before) << "the glass panels changed";

    e.togglePresetPanel();
    EXPECT_TRUE (e.isPresetPanelOpen());
    EXPECT_EQ (e.getModuleRack()->getX(), 266);

    // A new window opens it as it was left.
    e.togglePresetPanel();
    EXPECT_FALSE (build().isPresetPanelOpen());
}

//==============================================================================
TEST_F (InputTest, RecordsOncePerPressOfRWhateverTheLayout)
{
    auto& e = build();
    std::set<int> down;
    // Stands in for the real keyboard. The set is captured by reference, so changing down is
    // enough to press or release a key for the window.
    e.isKeyDown = [&down] (int code) { return down.count (code) > 0; };
    auto& recorder = *processor->recorder;

    const struct { const char* what; juce::KeyPress press; } presses[] = {
        { "r", key ('r', 'r') },
        { "Shift+R", key ('R', 'R', juce::ModifierKeys::shiftModifier) },
        { "Russian layout", key (0x043A, 0x043A) },
    };

    for (const auto& p : presses)
    {
        // Press and hold: one recording, the auto-repeat does nothing more.
        down = { p.press.getKeyCode() };
        // A key state change is passed on even while R is down; the press itself is what the
        // window uses up.
        EXPECT_FALSE (e.keyStateChanged (true)) << "never used up";
        EXPECT_TRUE (e.keyPressed (p.press)) << p.what;
        EXPECT_TRUE (recorder.isRecording()) << p.what;

        // Five is odd: if each repeat toggled the recorder, it would end up stopped and the check
        // after the loop would fail.
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_FALSE (e.keyStateChanged (true));
            EXPECT_TRUE (e.keyPressed (p.press)) << p.what << ": used, so nothing else takes it";
        }

        EXPECT_TRUE (recorder.isRecording()) << p.what;
        EXPECT_TRUE (e.isRecordKeyHeld());

        // Release, press again: it stops.
        down.clear();
        // The set is emptied first because the window asks isKeyDown during this call to decide
        // whether the record key is up.
        EXPECT_FALSE (e.keyStateChanged (false));
        EXPECT_FALSE (e.isRecordKeyHeld()) << p.what;
        down = { p.press.getKeyCode() };
        EXPECT_TRUE (e.keyPressed (p.press));
        EXPECT_FALSE (recorder.isRecording()) << p.what;
        down.clear();
        // Drops the latch again, otherwise the next row's first press would count as a repeat and
        // start nothing.
        e.keyStateChanged (false);
    }
}

TEST_F (InputTest, CtrlRAndAltRAndOtherKeysAreNotShortcuts)
{
    auto& e = build();
    e.isKeyDown = [] (int) { return false; };

    for (const auto& press : { key ('r', 'r', juce::ModifierKeys::ctrlModifier),
                               key ('r', 'r', juce::ModifierKeys::altModifier), key ('t', 't'),
                               key (juce::KeyPress::escapeKey, 0), key (juce::KeyPress::returnKey, '\r') })
    {
        // Returning false lets JUCE offer the key to other components, which matters for
        // combinations that belong to someone else.
        EXPECT_FALSE (e.keyPressed (press)) << press.getTextDescription();
    }

    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_TRUE (world.choosers.empty());
}

TEST_F (InputTest, SpaceOpensAFileWhenThereIsNoneAndPlaysAndPausesOne)
{
    auto& e = build();
    EXPECT_TRUE (e.keyPressed (key (' ', ' ')));
    ASSERT_EQ (world.choosers.size(), 1u) << "no file: the open dialog";

    test::TempFolder folder;
    const auto file = folder.file ("take.wav");
    ASSERT_TRUE (test::writeToneFile (file, 48000.0, 2, 0.5, 1000.0, 0.25f));
    processor->filePlayer->useReadAhead = false;
    // Opening a file starts playback by itself, so the first Space below pauses and the second one
    // resumes.
    ASSERT_TRUE (e.getSourceBar()->openFile (file));
    ASSERT_TRUE (processor->filePlayer->transport.isPlaying());

    // Pausing waits for the transport to be pulled: an audio-like thread does that.
    test::ProcessorPump pump (*processor);
    EXPECT_TRUE (e.keyPressed (key (' ', ' ')));
    EXPECT_FALSE (processor->filePlayer->transport.isPlaying());
    EXPECT_TRUE (e.keyPressed (key (' ', ' ')));
    EXPECT_TRUE (processor->filePlayer->transport.isPlaying());
    // Still the one dialog from the start of the test: with a file loaded, Space does not ask for
    // another.
    EXPECT_EQ (world.choosers.size(), 1u);
}

TEST_F (InputTest, WithoutAFilePlayerSpaceAndRDoNothing)
{
    replaceProcessor (test::makeProcessorWithoutFiles());
    auto& e = build();
    // The key is reported as unused, not just ignored, so it stays available to others.
    EXPECT_FALSE (e.keyPressed (key (' ', ' ')));
    EXPECT_FALSE (e.keyPressed (key ('r', 'r')));
    EXPECT_FALSE (e.isRecordKeyHeld());
    EXPECT_TRUE (world.choosers.empty());
}

TEST_F (InputTest, TabShowsTheFocusFrames)
{
    FocusFramesOff scope;
    auto& e = build();
    // JUCE drops repaints of a component that is not visible, and the probe would then count none.
    e.setVisible (true);

    {
        test::RepaintProbe probe (e);
        EXPECT_FALSE (e.keyPressed (key (juce::KeyPress::tabKey, '\t'))) << "JUCE still moves the focus";
        EXPECT_TRUE (showFocusFrames);
        // The frames can appear on any control, so the change of the flag repaints the whole
        // window. The second Tab finds the flag already set and repaints nothing.
        EXPECT_EQ (probe.wholeRepaints(), 1);
        probe.clear();
        e.keyPressed (key (juce::KeyPress::tabKey, '\t'));
        EXPECT_EQ (probe.wholeRepaints(), 0) << "already shown";
    }
}

//==============================================================================
TEST_F (InputTest, OnlyWholeExtensionsOfTheOpenableFormatsAreDragged)
{
    auto& e = build();

    // The extension has to match as a whole and in any case: "wa" and "fla" are too short and
    // "wavx" too long. A dot in a folder name does not count, a path that is not absolute is
    // refused, and in a mixed list one supported file is enough.
    const struct { juce::StringArray paths; bool interested; } cases[] = {
        { { "/home/me/take.wav" }, true },
        { { "/home/me/TAKE.MP3" }, true },
        { { "/home/me/take.final.flac" }, true },
        { { "/home/me/take.ogg" }, true },
        { { "/home/me/take.aiff" }, true },
        { { "/home/me/take.opus" }, true },
        { { "/home/me/notes.txt" }, false },
        { { "/home/me/take.wa" }, false },
        { { "/home/me/take.w" }, false },
        { { "/home/me/take.fla" }, false },
        { { "/home/me/take.wavx" }, false },
        { { "/home/me/take" }, false },
        { { "/home/me/folder.wav/take" }, false },
        { { "/home/me/take." }, false },
        { { "take.wav" }, false },
        { {}, false },
        { { "/home/me/notes.txt", "/home/me/take.flac" }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (e.isInterestedInFileDrag (c.paths), c.interested) << c.paths.joinIntoString (", ");

    replaceProcessor (test::makeProcessorWithoutFiles());
    EXPECT_FALSE (build().isInterestedInFileDrag ({ "/home/me/take.wav" })) << "no file player";
}

TEST_F (InputTest, ADropOpensTheFirstSupportedFileOfTheList)
{
    auto& e = build();
    test::TempFolder folder;
    const auto first = folder.file ("first.wav");
    const auto second = folder.file ("second.wav");
    const auto notes = folder.file ("notes.txt");
    ASSERT_TRUE (test::writeToneFile (first, 48000.0, 2, 0.5, 1000.0, 0.25f));
    ASSERT_TRUE (test::writeToneFile (second, 48000.0, 2, 0.5, 1000.0, 0.25f));
    // The text mentions .wav on purpose: the name decides, not the content.
    ASSERT_TRUE (notes.replaceWithText ("a .wav file"));
    processor->filePlayer->useReadAhead = false;

    // Called directly, without asking isInterestedInFileDrag first as JUCE would, so the highlight
    // comes on even for a text file.
    e.fileDragEnter ({ notes.getFullPathName() }, 100, 100);
    EXPECT_TRUE (e.isDropHighlighted());
    // second stands before first in the list, so opening it shows that the order of the list
    // decides and not the names. The text file ahead of both is skipped.
    e.filesDropped ({ notes.getFullPathName(), second.getFullPathName(), first.getFullPathName() }, 100, 100);
    EXPECT_FALSE (e.isDropHighlighted());
    EXPECT_EQ (processor->filePlayer->loadedFile, second);
    EXPECT_EQ (processor->inputSource.load(), (int) KeldaroAudioProcessor::InputSource::audioFile);
    EXPECT_TRUE (world.messages.empty());

    // A list without a supported file changes nothing and says nothing.
    e.fileDragEnter ({ notes.getFullPathName() }, 100, 100);
    e.filesDropped ({ notes.getFullPathName(), folder.file ("take.wa").getFullPathName() }, 100, 100);
    // The highlight has to go out on a drop that opens nothing, too.
    EXPECT_FALSE (e.isDropHighlighted());
    EXPECT_EQ (processor->filePlayer->loadedFile, second);
    EXPECT_TRUE (world.messages.empty());

    // A supported name that does not open is reported by the source bar.
    const auto broken = folder.file ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio"));
    e.filesDropped ({ broken.getFullPathName() }, 100, 100);
    ASSERT_EQ (world.messages.size(), 1u);
    EXPECT_EQ (world.messages[0].title, "Cannot open file");
    // The failed open leaves the file loaded earlier in place.
    EXPECT_EQ (processor->filePlayer->loadedFile, second);

    // Playing files wait for the transport when they are stopped: let something pull it.
    test::ProcessorPump pump (*processor);
    // Destroyed by hand while pump is still running. As a local, pump would be gone before the
    // fixture gets to its own members, and nothing would pull the transport then.
    editor.reset();
}
} // namespace keldaro

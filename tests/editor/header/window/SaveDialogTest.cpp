/*
 * Opens the header bar's save dialog in a real window, answers it with key presses and checks
 * which preset files and which current preset result. The dialog is modal but does not block: a
 * click or key returns at once, and the tests run the message loop until the next dialog appears
 * or none is left. A test thus goes from opening the dialog, through an answer, to a wait, and
 * reads the results after that. Dialogs are closed before a test ends, since the helpers look at
 * whatever modal component is on top.
 */
#include "editor/header/HeaderBar.h"
#include "engine/parameters/ParameterTable.h"
#include "tests/editor/PresetFixture.h"
#include "tests/support/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace keldaro
{
namespace
{
    using SaveDialogTest = test::PresetFixture;

    // A header bar in a window of its own.
    struct Shown
    {
        explicit Shown (KeldaroAudioProcessor& processor)
            : header (processor),
              onScreen (header, { 40, 40, 1392, 62 })
        {
        }

        // Declared before the window holder, which is given a reference to it: members are built
        // in this order and destroyed in reverse, so the header outlives the holder.
        HeaderBar header;
        test::OnScreen onScreen;
    };

    // Returns null when no modal component appears or when the top one is not an AlertWindow, so
    // callers assert on it first. The caller does not own the dialog and may use the pointer only
    // while it is open.
    juce::AlertWindow* openDialog (HeaderBar& header)
    {
        header.saveButton.onClick();
        return test::waitForModal() ? dynamic_cast<juce::AlertWindow*> (test::topModal()) : nullptr;
    }

    // Every file under the test's home folder.
    std::set<juce::String> filesAtHome()
    {
        // Holds full paths of files and folders at all depths, so that two snapshots can be
        // compared by looking up paths.
        std::set<juce::String> files;

        for (const auto& entry : juce::RangedDirectoryIterator (test::testHome(), true, "*",
                                                                juce::File::findFilesAndDirectories))
            files.insert (entry.getFile().getFullPathName());

        return files;
    }

    // A key typed while the dialog's name field has the keyboard focus, handed to the window as
    // the system hands it over, so that it travels from the field up to the dialog.
    bool typeIntoNameField (juce::AlertWindow& dialog, int keyCode)
    {
        auto* field = dialog.getTextEditor ("name");

        // Without the field or a native window there is nothing to type into; false lets the
        // calling test stop with an assertion.
        if (field == nullptr || dialog.getPeer() == nullptr)
            return false;

        // Focus may arrive some time after the request, so the message loop runs until the field
        // has it, for at most 3 seconds. A key sent earlier could go to another component and skip
        // the path being tested.
        field->grabKeyboardFocus();

        if (! test::runMessageLoopUntil ([field] { return field->hasKeyboardFocus (false); }, 3000))
            return false;

        dialog.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
        return true;
    }

    // The next dialog to open after this one (a question, or the dialog again).
    juce::AlertWindow* nextDialogAfter (juce::Component* previous)
    {
        // The previous dialog must still exist at this point. Once it is deleted the safe pointer
        // turns null, so a new dialog that happens to be allocated at the same address still
        // counts as new; a raw pointer would compare equal and wait in vain.
        const juce::Component::SafePointer<juce::Component> gone (previous);

        if (! test::runMessageLoopUntil ([&] { auto* top = test::topModal(); return top != nullptr && top != gone.getComponent(); }, 5000))
            return nullptr;

        return dynamic_cast<juce::AlertWindow*> (test::topModal());
    }

    // Keys as the system hands them to a dialog's window: to whatever has the focus there.
    void typeIntoWindow (juce::Component& window, const juce::String& text)
    {
        // Sends one key press per character, without modifiers. The character is passed as the key
        // code and again as the text character, which is what a text editor inserts.
        for (const auto c : text)
            window.getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));
    }

    // Types a name into the open dialog and presses Return.
    void answer (juce::AlertWindow& dialog, const juce::String& name)
    {
        // setText replaces the whole suggestion, so the selection does not matter here. Return
        // goes to the dialog, not through the field as in typeIntoNameField.
        dialog.getTextEditor ("name")->setText (name);
        test::pressKey (dialog, juce::KeyPress::returnKey);
    }
} // namespace

TEST_F (SaveDialogTest, AsksForANameSuggestingACopyOfTheFactoryPreset)
{
    Shown shown (*processor);
    // The suggestion is the current preset's name with " Copy" added, so loading this preset
    // decides the text expected below.
    ASSERT_TRUE (manager().loadPreset (indexOf ("Soft Ballad")));

    auto* dialog = openDialog (shown.header);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset");
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Soft Ballad Copy");
    EXPECT_EQ (test::buttonTexts (*dialog), (juce::StringArray { "Save", "Cancel" }));

    test::pressKey (*dialog, juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::waitUntilNoModal());
}

TEST_F (SaveDialogTest, OpensWithTheNameFieldFocusedAndTheSuggestionSelectedSoTypingReplacesIt)
{
    Shown shown (*processor);
    auto* dialog = openDialog (shown.header);
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);

    // Nothing here hands the field the focus: the dialog must have given it.
    ASSERT_TRUE (test::runMessageLoopUntil ([field] { return field->hasKeyboardFocus (false); }, 3000));
    // No preset was loaded, so the suggestion comes from the Init preset, and all of it must be
    // selected.
    EXPECT_EQ (field->getHighlightedText(), "Init Copy");

    // A moment for the dialog to settle, as a user's first key always has.
    test::runMessageLoop (50);
    typeIntoWindow (*dialog, "Dusk");
    // If the suggestion were not selected, the four letters would be added to "Init Copy" instead
    // of replacing it.
    EXPECT_EQ (field->getText(), "Dusk");
    dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (test::waitUntilNoModal());
    EXPECT_TRUE (PresetManager::getUserPresetFolder().getChildFile ("Dusk.kdpreset").existsAsFile());
}

TEST_F (SaveDialogTest, SavingOverAUserPresetAsksAndCancelReturnsToTheDialogWithTheName)
{
    addUserPresets ({ "Evening Voice" });
    const auto file = PresetManager::getUserPresetFolder().getChildFile ("Evening Voice.kdpreset");
    // The file's content serves as the reference: it must stay the same until Replace is chosen
    // and differ afterwards.
    const auto before = file.loadFileAsString();
    // Changes a setting, as a normalised value from 0 to 1, so that replacing the preset writes
    // different content. With the same settings the final comparison could not tell a save from no
    // save.
    processor->apvts.getParameter (ParamIDs::threshold)->setValueNotifyingHost (0.9f);

    Shown shown (*processor);
    auto* dialog = openDialog (shown.header);
    ASSERT_NE (dialog, nullptr);
    // The same file under another spelling of the name asks too.
    answer (*dialog, "  Evening Voice ");

    auto* question = nextDialogAfter (dialog);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Save Preset");
    EXPECT_EQ (question->getDescription(), "Save Preset. Evening Voice already exists. Do you want to replace it?");
    EXPECT_EQ (test::buttonTexts (*question), (juce::StringArray { "Replace", "Cancel" }));
    EXPECT_EQ (file.loadFileAsString(), before) << "nothing is written before the answer";

    // Cancel: the dialog again, with the name as it was typed, and nothing written.
    test::pressKey (*question, juce::KeyPress::escapeKey);
    auto* again = nextDialogAfter (question);
    ASSERT_NE (again, nullptr);
    ASSERT_NE (again->getTextEditor ("name"), nullptr);
    // The spaces are still there: the name is trimmed for the file and the preset, not for the
    // text the user gets back.
    EXPECT_EQ (again->getTextEditorContents ("name"), "  Evening Voice ");
    // Gives a write that comes late the time to happen before the file is compared.
    test::runMessageLoop (50);
    EXPECT_EQ (file.loadFileAsString(), before);

    // Return there asks again; Replace saves over the preset.
    test::pressKey (*again, juce::KeyPress::returnKey);
    question = nextDialogAfter (again);
    ASSERT_NE (question, nullptr);
    // Return chooses Replace, the first button of the question.
    test::pressKey (*question, juce::KeyPress::returnKey);
    ASSERT_TRUE (test::waitUntilNoModal());

    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_EQ (manager().getCurrentPresetName(), "Evening Voice");
    // The list must hold the factory presets and one user preset; a save that added an entry
    // instead of replacing it would make two.
    EXPECT_EQ (manager().presets.size(), (size_t) manager().numFactoryPresets + 1) << "one user preset, replaced";
}

TEST_F (SaveDialogTest, ANewNameOrAnotherNameSavesWithoutAQuestion)
{
    addUserPresets ({ "Evening Voice" });

    // The first name is longer than the existing one and the second differs in case alone. Neither
    // counts as the same name, so both save directly.
    for (const auto* name : { "Evening Voice 2", "evening voice" })
    {
        Shown shown (*processor);
        auto* dialog = openDialog (shown.header);
        ASSERT_NE (dialog, nullptr) << name;
        answer (*dialog, name);
        ASSERT_TRUE (test::waitUntilNoModal()) << name << ": no question";
        EXPECT_TRUE (PresetManager::getUserPresetFile (name).existsAsFile()) << name;
    }
}

TEST_F (SaveDialogTest, ReturnSavesTheTypedNameAndMakesItCurrent)
{
    Shown shown (*processor);
    auto* dialog = openDialog (shown.header);
    ASSERT_NE (dialog, nullptr);

    dialog->getTextEditor ("name")->setText ("  Evening Voice  ");
    // Sends Return through the focused field, which sees the key first, so this also shows that
    // the field lets it through to the dialog.
    ASSERT_TRUE (typeIntoNameField (*dialog, juce::KeyPress::returnKey));
    ASSERT_TRUE (test::waitUntilNoModal());

    EXPECT_TRUE (PresetManager::getUserPresetFolder().getChildFile ("Evening Voice.kdpreset").existsAsFile());
    EXPECT_EQ (manager().getCurrentPresetName(), "Evening Voice");
    // User presets come after the factory presets in the list, so the index of a saved one is at
    // least the number of factory presets.
    EXPECT_GE (manager().currentIndex.load(), manager().numFactoryPresets);

    shown.header.tick();
    EXPECT_EQ (shown.header.presetButton.getButtonText(), "Evening Voice");
}

TEST_F (SaveDialogTest, EscapeCancelsAndWritesNothing)
{
    Shown shown (*processor);
    auto* dialog = openDialog (shown.header);
    ASSERT_NE (dialog, nullptr);

    dialog->getTextEditor ("name")->setText ("Never Saved");
    ASSERT_TRUE (typeIntoNameField (*dialog, juce::KeyPress::escapeKey));
    ASSERT_TRUE (test::waitUntilNoModal());
    test::runMessageLoop (50);

    // Not even the folder may exist: cancelling must leave the disk untouched, and no earlier step
    // of this test saves a preset.
    EXPECT_FALSE (PresetManager::getUserPresetFolder().exists());
    EXPECT_EQ (manager().currentIndex.load(), 0);
}

TEST_F (SaveDialogTest, TypedNamesNeverWriteOutsideTheUserPresetFolder)
{
    const juce::String longName = juce::String::repeatedString ("abcdefghij", 30); // 300 characters

    // The name shown is the name as typed, separators included; the exception is the long one, cut
    // from 300 to 64 characters. What these names may not do is choose the place of the file.
    struct Case
    {
        juce::String typed;
        juce::String shownName;
    };

    const Case cases[] = {
        { "../x", "../x" },
        { "../../../../escape", "../../../../escape" },
        { "a/b", "a/b" },
        { "..", ".." },
        { "~/home", "~/home" },
        { "/etc/passwd", "/etc/passwd" },
        { "back\\slash", "back\\slash" },
        { longName, longName.substring (0, 64) },
    };

    const auto folder = PresetManager::getUserPresetFolder();

    for (const auto& c : cases)
    {
        Shown shown (*processor);
        // Taken anew for each case, so files saved by earlier cases are skipped and a stray path
        // is reported with the name that caused it.
        const auto before = filesAtHome();

        auto* dialog = openDialog (shown.header);
        ASSERT_NE (dialog, nullptr) << c.typed;
        answer (*dialog, c.typed);
        ASSERT_TRUE (test::waitUntilNoModal()) << c.typed;

        EXPECT_EQ (manager().getCurrentPresetName(), c.shownName) << c.typed;

        for (const auto& path : filesAtHome())
        {
            if (before.count (path) > 0)
                continue;

            const juce::File file (path);
            // Three kinds of new path are accepted: the preset folder, an entry directly inside
            // it, and a parent folder made on the way to it by the first save. For "a/b", a file b
            // inside a new folder a would fail, because its parent is not the preset folder.
            EXPECT_TRUE (file == folder || file.getParentDirectory() == folder || folder.isAChildOf (file))
                << c.typed << " wrote " << path;
        }

        // These are places where "../x", the longer climb and the absolute path could end up if
        // they were used as paths. The last lies outside the test's home, which the listing above
        // does not cover.
        EXPECT_FALSE (folder.getParentDirectory().getChildFile ("x.kdpreset").exists());
        EXPECT_FALSE (test::testHome().getChildFile ("escape.kdpreset").exists());
        EXPECT_FALSE (juce::File ("/etc/passwd.kdpreset").exists());
        // Returns to the first preset, so the name check of the next case cannot pass on a name
        // left over from this one.
        ASSERT_TRUE (manager().loadPreset (0));
    }

    // Each name that saved lies in the folder as one file.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        ADD_FAILURE() << "a folder was made in the preset folder: " << entry.getFile().getFullPathName();
}

TEST_F (SaveDialogTest, ABlankNameFailsWithTheMessageNamingTheFolder)
{
    // An empty name, spaces alone and spaces around a tab all count as blank.
    for (const auto* typed : { "", "   ", " \t " })
    {
        Shown shown (*processor);
        auto* dialog = openDialog (shown.header);
        ASSERT_NE (dialog, nullptr);
        answer (*dialog, typed);

        // The message box follows the dialog.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return test::topModal() != nullptr && test::topModal() != dialog; },
                                                5000));
        auto* message = dynamic_cast<juce::AlertWindow*> (test::topModal());
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (message->getName(), "Save Preset");
        // JUCE keeps the message for screen readers as the title, ". " and the text.
        EXPECT_EQ (message->getDescription(), "Save Preset. The preset could not be saved to\n"
                                                  + PresetManager::getUserPresetFolder().getFullPathName());
        EXPECT_EQ (message->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (test::buttonTexts (*message), (juce::StringArray { "OK" }));

        test::pressKey (*message, juce::KeyPress::returnKey);
        ASSERT_TRUE (test::waitUntilNoModal());
        // A failed save must leave the current preset as it was, by index and by name.
        EXPECT_EQ (manager().currentIndex.load(), 0);
        EXPECT_EQ (manager().getCurrentPresetName(), manager().presets[0].name);
    }
}

TEST_F (SaveDialogTest, AnAnswerAfterTheHeaderIsGoneDoesNothing)
{
    // Held by pointer so that the header and its window can be destroyed in the middle of the
    // test.
    auto shown = std::make_unique<Shown> (*processor);
    auto* dialog = openDialog (shown->header);
    ASSERT_NE (dialog, nullptr);

    answer (*dialog, "Too Late");
    // Return has been pressed, but the dialog's result is delivered later by the message loop,
    // which has not run since. The header is therefore gone when the answer arrives, and the
    // callback must notice this instead of using it.
    shown.reset();
    ASSERT_TRUE (test::waitUntilNoModal());
    // Leaves time for a late save, so that the missing file below means something.
    test::runMessageLoop (50);
    EXPECT_FALSE (PresetManager::getUserPresetFolder().getChildFile ("Too Late.kdpreset").exists());
}

TEST_F (SaveDialogTest, SaveAsFromThePresetMenuOpensTheDialog)
{
    Shown shown (*processor);
    // Passes in the menu's result directly, without opening the menu, and must lead to the same
    // dialog as the save button.
    shown.header.handlePresetMenuResult (HeaderBar::saveAsResult, {});
    ASSERT_TRUE (test::waitForModal());
    auto* dialog = dynamic_cast<juce::AlertWindow*> (test::topModal());
    ASSERT_NE (dialog, nullptr);
    EXPECT_NE (dialog->getTextEditor ("name"), nullptr);
    test::pressKey (*dialog, juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::waitUntilNoModal());
}
} // namespace keldaro

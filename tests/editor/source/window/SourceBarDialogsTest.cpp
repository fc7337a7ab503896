// The source bar's own dialogs, as JUCE opens them in a real window: its message box, its
// question before replacing a file, and JUCE's open and save dialogs (this machine has
// neither zenity nor kdialog, so they are JUCE's own).
#include "editor/source/SourceBar.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/feeds/ScopeHistory.h"
#include "engine/files/FilePlayer.h"
#include "tests/support/AudioFileFixtures.h"
#include "tests/support/ProcessorFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/window/WindowTestSupport.h"
#include "ui/kit/UiSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keldaro
{
namespace
{
    template <typename Type>
    Type* findChild (juce::Component& parent, std::function<bool (Type&)> matches = {})
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* typed = dynamic_cast<Type*> (child))
                if (! matches || matches (*typed))
                    return typed;

            if (auto* found = findChild<Type> (*child, matches))
                return found;
        }

        return nullptr;
    }

    juce::TextButton* buttonWithText (juce::Component& parent, const juce::String& text)
    {
        return findChild<juce::TextButton> (parent, [text] (juce::TextButton& b) { return b.getButtonText() == text; });
    }

    template <typename Type>
    Type* waitForModalOf()
    {
        test::runMessageLoopUntil ([] { return dynamic_cast<Type*> (test::topModal()) != nullptr; }, 5000);
        return dynamic_cast<Type*> (test::topModal());
    }

    // A bar of the live processor on screen, with JUCE's own dialogs.
    struct BarOnScreen
    {
        BarOnScreen()
        {
            UiSettings::getShared()->file->setValue ("microphoneHintShown", true);
            processor = test::makeLiveProcessor (0.0);
            bar = std::make_unique<SourceBar> (*processor, history, renderer);
            onScreen = std::make_unique<test::OnScreen> (*bar, juce::Rectangle<int> (60, 60, 1392, 46));
        }

        ~BarOnScreen()
        {
            onScreen.reset();
            bar.reset();
            test::waitUntilNoModal();
            renderer.stopThread (10000);
        }

        std::unique_ptr<KeldaroAudioProcessor> processor;
        ScopeHistory history;
        OfflineRenderer renderer;
        std::unique_ptr<SourceBar> bar;
        std::unique_ptr<test::OnScreen> onScreen;
        test::TempFolder temp;
    };
} // namespace

TEST (SourceBarDialogs, AFailedOpenIsReportedInAnInfoBoxWithOneOkButton)
{
    BarOnScreen screen;
    const auto notAudio = screen.temp.file ("notes.wav");
    notAudio.replaceWithText ("text");
    EXPECT_FALSE (screen.bar->openFile (notAudio));

    auto* box = waitForModalOf<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Cannot open file");
    EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (box->getNumButtons(), 1);
    EXPECT_NE (buttonWithText (*box, "OK"), nullptr);

    test::pressKey (*box, juce::KeyPress::returnKey);
    EXPECT_TRUE (test::waitUntilNoModal());
}

TEST (SourceBarDialogs, TheOpenDialogCanBeCancelledAndGoesWithTheBar)
{
    BarOnScreen screen;
    screen.bar->togglePlayback();

    auto* dialog = waitForModalOf<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Open an audio file");
    auto* cancel = buttonWithText (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (test::waitUntilNoModal());
    EXPECT_EQ (screen.processor->filePlayer->readerSource, nullptr);

    // Open again, then the bar goes (a rebuilt window): the dialog goes with it, unanswered.
    screen.bar->openButton.onClick();
    ASSERT_NE (waitForModalOf<juce::FileChooserDialogBox>(), nullptr);
    screen.onScreen.reset();
    screen.bar.reset();
    EXPECT_TRUE (test::waitUntilNoModal());
    EXPECT_EQ (screen.processor->filePlayer->readerSource, nullptr);
}

// The user types "mix.mp3" into JUCE's save dialog, which asks nothing, since no such file
// exists; the export would write mix.wav, which does exist, so the bar asks.
TEST (SourceBarDialogs, TheSaveDialogsNameWithItsExtensionReplacedIsAskedAboutBeforeItIsReplaced)
{
    BarOnScreen screen;
    const auto voice = screen.temp.file ("voice.wav");
    const auto mix = screen.temp.file ("mix.wav");
    ASSERT_TRUE (test::writeToneFile (voice, 44100.0, 1, 0.3));
    ASSERT_TRUE (mix.replaceWithText ("the user's own mix"));
    ASSERT_TRUE (screen.bar->openFile (voice));

    const auto typeIntoSaveDialog = [&] (const juce::String& name)
    {
        screen.bar->exportButton.onClick();
        auto* dialog = waitForModalOf<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Export processed audio");
        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getSelectedFile (0), screen.temp.file ("voice (KELDARO).wav"));
        browser->setFileName (name);
        auto* save = buttonWithText (*dialog, "Save");
        ASSERT_NE (save, nullptr);
        save->triggerClick();
    };

    // "Cancel" in the bar's question: nothing is written.
    typeIntoSaveDialog ("mix.mp3");
    auto* question = waitForModalOf<juce::AlertWindow>();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Export");
    EXPECT_EQ (question->getNumButtons(), 2);
    EXPECT_NE (buttonWithText (*question, "Replace"), nullptr);
    EXPECT_NE (buttonWithText (*question, "Cancel"), nullptr);
    test::pressKey (*question, juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::waitUntilNoModal());
    EXPECT_FALSE (screen.renderer.isThreadRunning());
    EXPECT_EQ (mix.loadFileAsString(), "the user's own mix");

    // "Replace": the export runs and replaces it.
    typeIntoSaveDialog ("mix.mp3");
    question = waitForModalOf<juce::AlertWindow>();
    ASSERT_NE (question, nullptr);
    test::pressKey (*question, juce::KeyPress::returnKey);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return screen.bar->getStatusMessage() == "Exported mix.wav"; }, 60000));
    EXPECT_NE (mix.loadFileAsString(), "the user's own mix");
    EXPECT_FALSE (screen.temp.file ("mix.mp3").exists());
}
} // namespace keldaro

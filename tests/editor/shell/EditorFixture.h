#pragma once

// What the window's tests share (with and without a display): processors as the standalone
// program and other hosts make them, a log of what the window asks of the world outside it, and
// a fixture that puts the stored settings in a known state and builds the window.
#include "editor/shell/KeldaroAudioProcessorEditor.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "platform/DesktopOpener.h"
#include "tests/support/AudioFileFixtures.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/ProcessorFixtures.h"
#include "tests/support/RecordingStarter.h"
#include "tests/support/TestSupport.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace keldaro::test
{
// What the window asked of the world: dialogs, message boxes, folders and links opened.
struct WorldLog
{
    struct Message
    {
        juce::String title;
        juce::String text;
    };

    std::vector<SourceBarServices::ChooserRequest> choosers;
    std::vector<Message> messages;
    std::vector<juce::StringArray> started;
    bool deviceRunning = true;

    SourceBarServices services()
    {
        SourceBarServices s;
        s.chooseFile = [this] (const SourceBarServices::ChooserRequest& request, SourceBarServices::ChooserDone)
        { choosers.push_back (request); };
        s.showMessage = [this] (const juce::String& title, const juce::String& text) { messages.push_back ({ title, text }); };
        s.askToConfirm = [] (const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)> done)
        { done (false); };
        s.isStandalone = [] { return false; };
        s.isAudioDeviceRunning = [this] { return deviceRunning; };
        s.hasActiveAudioInput = [] { return true; };
        s.isAudioInputEnabled = [] { return true; };
        s.setAudioInputEnabled = [] (bool) {};
        s.openAudioSettings = [] {};
        s.describeAudioDevice = [] { return juce::String ("Test Device"); };
        return s;
    }
};

// Settings as a first start leaves them, English, and a live processor.
class EditorTest : public ::testing::Test
{
protected:
    EditorTest() : starter (world.started)
    {
        resetSettings();
        processor = makeLiveProcessor();
    }

    ~EditorTest() override
    {
        editor.reset();
        processor.reset();
        resetSettings();
    }

    static void resetSettings()
    {
        auto settings = UiSettings::getShared();
        settings->setPresetPanelOpen (true);
        settings->setModuleLayout ("deess:1,advanced:1");
        settings->setRecordFormat (0);
        settings->setLanguage ("en");
        settings->setMicrophoneOn (true);
        settings->file->setValue ("microphoneHintShown", true);
        setLanguage ("en");
    }

    KeldaroAudioProcessorEditor& build()
    {
        editor.reset();
        editor = std::make_unique<KeldaroAudioProcessorEditor> (*processor, world.services());
        return *editor;
    }

    // Another processor for the next window (the current window goes first).
    void replaceProcessor (std::unique_ptr<KeldaroAudioProcessor> next)
    {
        editor.reset();
        processor = std::move (next);
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    WorldLog world;
    RecordingStarter starter;
    std::unique_ptr<KeldaroAudioProcessor> processor;
    std::unique_ptr<KeldaroAudioProcessorEditor> editor;
};
} // namespace keldaro::test

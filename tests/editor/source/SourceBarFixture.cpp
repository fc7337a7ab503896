/*
 * Builds the world a SourceBar under test lives in and drives it by hand. ServiceLog::services()
 * gives the bar callbacks that record its requests and answer from plain fields, so a test can
 * change a field at any moment and the next call sees it. SourceBarTest puts the shared settings
 * in a known state before it makes the processor, then builds bars over it and runs their clock
 * through ticks().
 */
#include "tests/editor/source/SourceBarFixture.h"

#include "engine/files/AudioFormats.h"
#include "engine/files/FilePlayer.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <chrono>
#include <cmath>

namespace keldaro::test
{
SourceBarServices ServiceLog::services()
{
    SourceBarServices s;
    s.chooseFile = [this] (const SourceBarServices::ChooserRequest& request, SourceBarServices::ChooserDone done)
    {
        choosers.push_back (request);
        chooserAnswers.push_back (std::move (done));
    };
    s.showMessage = [this] (const juce::String& title, const juce::String& text) { messages.push_back ({ title, text }); };
    s.askToConfirm = [this] (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                             std::function<void (bool)> done)
    {
        questions.push_back ({ title, text, confirmText, std::move (done) });
    };
    s.isStandalone = [this] { return standalone; };
    s.isAudioDeviceRunning = [this] { return deviceRunning; };
    s.isJackAudioDevice = [this] { return jackDevice; };
    s.hasActiveAudioInput = [this] { return activeInput; };
    s.isAudioInputEnabled = [this] { return inputEnabled; };
    s.setAudioInputEnabled = [this] (bool enabled)
    {
        inputStatesSet.push_back (enabled);
        inputEnabled = enabled;
    };
    s.openAudioSettings = [this] { ++settingsOpened; };
    s.describeAudioDevice = [this] { return device; };
    s.now = [this] { return now; };
    return s;
}

void ServiceLog::choose (const juce::File& file)
{
    ASSERT_FALSE (chooserAnswers.empty());
    // The callback is copied out before it runs: it may open another dialog, and the push_back
    // that follows could move the vector's elements.
    auto done = chooserAnswers.back();
    done (file);
}

SourceBarTest::SourceBarTest()
{
    setLanguage ("en");
    auto settings = UiSettings::getShared();
    settings->setMicrophoneOn (true);
    settings->file->setValue ("microphoneHintShown", true);
    settings->setRecordFormat (0);
    processor = makeLiveProcessor();
}

SourceBarTest::~SourceBarTest()
{
    // The bar goes first because it holds a reference to the renderer, whose thread is then given
    // up to 10000 ms to end.
    bar.reset();
    renderer.stopThread (10000);
}

SourceBar& SourceBarTest::build()
{
    // Assigning alone would construct the new bar while the old one still lived. References from
    // an earlier build() dangle from here on.
    bar.reset();
    bar = std::make_unique<SourceBar> (*processor, scope, renderer, log.services());
    bar->setBounds (0, 0, 1392, 46);
    bar->setVisible (true);
    return *bar;
}

void SourceBarTest::destroyBar()
{
    bar.reset();
}

void SourceBarTest::ticks (int count)
{
    for (int i = 0; i < count; ++i)
        bar->tick();
}

void SourceBarTest::open (const juce::File& file)
{
    processor->filePlayer->useReadAhead = false;
    ASSERT_TRUE (bar->openFile (file));
}
} // namespace keldaro::test

#pragma once

#include "editor/source/SourceBar.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/feeds/ScopeHistory.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/support/AudioFileFixtures.h"
#include "tests/support/JucePrinters.h"
#include "tests/support/ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace keldaro::test
{
// What the bar asked of the world, and what the world answers.
struct ServiceLog
{
    struct Message
    {
        juce::String title;
        juce::String text;
    };

    struct Question
    {
        juce::String title;
        juce::String text;
        juce::String confirmText;
        std::function<void (bool)> done;
    };

    std::vector<SourceBarServices::ChooserRequest> choosers;
    std::vector<SourceBarServices::ChooserDone> chooserAnswers;
    std::vector<Message> messages;
    std::vector<Question> questions;
    std::vector<bool> inputStatesSet;
    int settingsOpened = 0;

    bool standalone = true;
    bool inputEnabled = true;
    bool activeInput = true;
    bool deviceRunning = true;
    bool jackDevice = false;
    juce::String device = "Test Device  -  48.0 kHz  -  512 samples";
    // 2 March 2026, 14:03:09 local time.
    juce::Time now { 2026, 2, 2, 14, 3, 9, 0, true };

    // Services that log here (the log must outlive the bar).
    SourceBarServices services();

    // Answers the newest open or save dialog.
    void choose (const juce::File& file);
};

// The editor's parts that the bar holds references to, and the bar. The settings that change
// what a new bar shows (microphone on, hint already given) are put in a known state first.
class SourceBarTest : public ::testing::Test
{
protected:
    SourceBarTest();
    ~SourceBarTest() override;

    // A new bar over the current processor, sized as in the window (1392 x 46), visible.
    SourceBar& build();
    void destroyBar();
    void ticks (int count);

    // Loads a file through the bar with reading ahead off, so positions follow at once.
    void open (const juce::File& file);

    std::unique_ptr<KeldaroAudioProcessor> processor;
    ScopeHistory scope;
    OfflineRenderer renderer;
    ServiceLog log;
    std::unique_ptr<SourceBar> bar;
};
} // namespace keldaro::test

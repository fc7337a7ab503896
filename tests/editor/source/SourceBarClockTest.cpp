#include "tests/editor/source/SourceBarFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

#include "engine/files/FilePlayer.h"
#include "platform/SettingsFile.h"
#include "ui/kit/UiSettings.h"

#include <algorithm>
#include <vector>

namespace keldaro
{
namespace
{
    int fileAreaRepaints (const test::RepaintProbe& probe, juce::Rectangle<int> fileArea)
    {
        const auto& areas = probe.areaRepaints();
        return (int) std::count (areas.begin(), areas.end(), fileArea);
    }

    void push (ScopeHistory& scope, float value, int count)
    {
        const std::vector<float> samples ((size_t) count, value);
        scope.push (samples.data(), count);
    }
} // namespace

using SourceBarClock = test::SourceBarTest;

TEST_F (SourceBarClock, TheFirstTickShowsTheDeviceLineAndAChangeShowsWithinFifteenTicks)
{
    auto& b = build();
    EXPECT_EQ (b.getDeviceText(), "");

    test::RepaintProbe probe (b);
    ticks (1);
    EXPECT_EQ (b.getDeviceText(), log.device);
    EXPECT_EQ (probe.wholeRepaints(), 1);

    // Nothing new: no whole repaint at the next refresh.
    probe.clear();
    ticks (15);
    EXPECT_EQ (probe.wholeRepaints(), 0);

    log.device = "No audio device: open Audio Settings";
    ticks (14);
    EXPECT_NE (b.getDeviceText(), log.device);
    ticks (1);
    EXPECT_EQ (b.getDeviceText(), log.device);
    EXPECT_EQ (probe.wholeRepaints(), 1);

    // A device whose inputs were all switched off changes the live view's hint as well.
    log.activeInput = false;
    ticks (15);
    EXPECT_FALSE (b.isInputShownActive());
    EXPECT_EQ (probe.wholeRepaints(), 2);
}

TEST_F (SourceBarClock, EachBuildPutsTheStoredMicrophoneStateIntoTheWrapper)
{
    for (const auto on : { false, true })
    {
        UiSettings::getShared()->setMicrophoneOn (on);
        log.inputEnabled = ! on;
        log.inputStatesSet.clear();
        auto& b = build();

        EXPECT_EQ (log.inputStatesSet, std::vector<bool> { on });
        EXPECT_EQ (log.inputEnabled, on);
        EXPECT_EQ (b.micButton.highlighted, on);
        EXPECT_EQ (b.isMicrophoneShownOn(), on);
    }
}

TEST_F (SourceBarClock, TheMicrophoneButtonAndTheSettingFollowTheWrappersInput)
{
    auto& b = build();
    ticks (1);
    ASSERT_TRUE (b.micButton.highlighted);

    // Switched off in the wrapper's own dialog.
    test::RepaintProbe probe (b);
    log.inputEnabled = false;
    ticks (1);
    EXPECT_FALSE (b.micButton.highlighted);
    EXPECT_FALSE (b.isMicrophoneShownOn());
    EXPECT_FALSE (UiSettings::getShared()->isMicrophoneOn());
    EXPECT_EQ (probe.wholeRepaints(), 1);

    // The button inverts the wrapper's state, and the clock shows it.
    b.micButton.onClick();
    EXPECT_TRUE (log.inputEnabled);
    ticks (1);
    EXPECT_TRUE (b.micButton.highlighted);
    EXPECT_TRUE (UiSettings::getShared()->isMicrophoneOn());
    EXPECT_EQ (probe.wholeRepaints(), 2);

    ticks (5);
    EXPECT_EQ (probe.wholeRepaints(), 2);
}

TEST_F (SourceBarClock, TheMicrophoneHintIsShownOnceAndOnlyWithTheWrapperAndTheMicrophoneOn)
{
    const auto forgetHint = [] { UiSettings::getShared()->file->removeValue ("microphoneHintShown"); };
    const auto hint = juce::String ("The microphone is on. Use headphones: speakers feed back into it");

    // Not in a program without the wrapper, nor with the microphone off: the hint stays due.
    forgetHint();
    log.standalone = false;
    EXPECT_EQ (build().getStatusMessage(), "");
    log.standalone = true;
    UiSettings::getShared()->setMicrophoneOn (false);
    EXPECT_EQ (build().getStatusMessage(), "");
    UiSettings::getShared()->setMicrophoneOn (true);

    auto& b = build();
    EXPECT_EQ (b.getStatusMessage(), hint);
    EXPECT_EQ (b.getOverlayText(), hint);
    ticks (SourceBar::hintTicks - 1);
    EXPECT_EQ (b.getStatusMessage(), hint);
    ticks (1);
    EXPECT_EQ (b.getStatusMessage(), "");
    EXPECT_EQ (b.getMessageTicks(), 0);

    // A later run: the settings are read from the file again, and the hint is not shown.
    destroyBar();
    ASSERT_TRUE (platform::settingsFile().loadFileAsString().contains ("microphoneHintShown"));
    EXPECT_EQ (build().getStatusMessage(), "");
}

TEST_F (SourceBarClock, TheLevelIsThePeakOfTheNewest1470Samples)
{
    auto& b = build();

    // The loud sample is one older than the window.
    push (scope, 0.5f, 1);
    push (scope, 0.0f, SourceBar::levelWindowSamples);
    ticks (1);
    EXPECT_EQ (b.getSilentTicks(), 1);

    push (scope, -0.5f, 1);
    push (scope, 0.0f, SourceBar::levelWindowSamples - 1);
    ticks (1);
    EXPECT_EQ (b.getSilentTicks(), 0);

    // At most 0.00001 counts as silence.
    push (scope, 0.00001f, 3000);
    ticks (2);
    EXPECT_EQ (b.getSilentTicks(), 2);
    push (scope, 0.000011f, 1);
    ticks (1);
    EXPECT_EQ (b.getSilentTicks(), 0);
}

// A device that stopped leaves its last samples in the history: they are no level, and the
// live view falls silent (and comes to rest) until a device runs again.
TEST_F (SourceBarClock, WithoutARunningDeviceTheLiveViewShowsNoLevel)
{
    auto& b = build();
    push (scope, 0.5f, 2048);
    ticks (1);
    ASSERT_EQ (b.getSilentTicks(), 0);

    log.deviceRunning = false;
    ticks (SourceBar::deviceRefreshTicks);
    ASSERT_FALSE (b.isDeviceShownRunning());
    ticks (3);
    EXPECT_EQ (b.getSilentTicks(), 3);

    log.deviceRunning = true;
    ticks (SourceBar::deviceRefreshTicks);
    ticks (1);
    EXPECT_EQ (b.getSilentTicks(), 0);
}

TEST_F (SourceBarClock, ASilentLiveViewStopsRepaintingOnceItsHistoryIsSilentAndASoundWakesIt)
{
    auto& b = build();
    test::RepaintProbe probe (b);
    const auto area = b.getFileArea();

    ticks (241);
    EXPECT_EQ (fileAreaRepaints (probe, area), 241);
    ticks (60);
    EXPECT_EQ (fileAreaRepaints (probe, area), 241);

    push (scope, 0.2f, 10);
    ticks (1);
    push (scope, 0.0f, SourceBar::levelWindowSamples);
    EXPECT_EQ (fileAreaRepaints (probe, area), 242);
    EXPECT_EQ (b.getSilentTicks(), 0);

    // The whole count again before it rests.
    probe.clear();
    ticks (300);
    EXPECT_EQ (fileAreaRepaints (probe, area), 241);
}

// Silence stops only the live view at rest: a message in the overlay keeps it drawn, the tick
// that ends a message erases it, and a file view always moves.
TEST_F (SourceBarClock, AMessageOrTheFileViewKeepsRepaintingThroughSilence)
{
    UiSettings::getShared()->file->removeValue ("microphoneHintShown");
    auto& b = build();
    ASSERT_TRUE (b.getStatusMessage().isNotEmpty());
    const auto area = b.getFileArea();

    {
        test::RepaintProbe probe (b);
        ticks (SourceBar::hintTicks);
        EXPECT_EQ (b.getStatusMessage(), "");
        EXPECT_EQ (fileAreaRepaints (probe, area), SourceBar::hintTicks);

        ticks (10);
        EXPECT_EQ (fileAreaRepaints (probe, area), SourceBar::hintTicks);
    }

    b.fileButton.setToggleState (true, juce::sendNotification);
    ASSERT_EQ (processor->inputSource.load(), (int) KeldaroAudioProcessor::InputSource::audioFile);
    test::RepaintProbe probe (b);
    ticks (300);
    EXPECT_EQ (fileAreaRepaints (probe, area), 300);
}

TEST_F (SourceBarClock, AnOrdinaryTickAllocatesNothing)
{
    auto& b = build();
    test::ProcessorPump pump (*processor);
    const auto voice = test::testHome().getChildFile ("tick voice.wav");
    ASSERT_TRUE (test::writeToneFile (voice, 48000.0, 1, 1.0));
    open (voice);
    push (scope, 0.3f, 2048);

    ticks (1); // the device line's refresh builds its text

    for (int i = 0; i < SourceBar::deviceRefreshTicks - 1; ++i)
    {
        test::AllocationCounter counter;
        b.tick();
        EXPECT_EQ (counter.count(), 0) << "tick " << i + 2;
    }

    voice.deleteFile();
}
} // namespace keldaro

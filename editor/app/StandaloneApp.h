#pragma once

#include "platform/SettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace keldaro
{
class StandaloneWindow;

// The application object of the standalone program: its wrapper settings file
// (~/.config/KELDARO.settings, the audio device, the input mute and the last state; read and
// written through platform::SettingsFile, so a damaged one is set aside before JUCE's wrapper
// sees it) and its one main window.
//
// SIGINT, SIGTERM and SIGHUP end it as closing its window does: a recording under way is
// finished and closed, an export under way is cancelled and leaves nothing behind, the settings
// are saved; then the program ends by that signal.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    // juce::JUCEApplication
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    // The message loop heard of an ending signal: the program quits as if asked by the system.
    void endingSignalArrived();

    std::unique_ptr<platform::SettingsFile> settings;
    std::unique_ptr<StandaloneWindow> mainWindow;
    int signalDescriptor = -1;
    int endingSignal = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneApp)
};
} // namespace keldaro

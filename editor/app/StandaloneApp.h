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
    std::unique_ptr<platform::SettingsFile> settings;
    std::unique_ptr<StandaloneWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneApp)
};
} // namespace keldaro

#include "editor/app/StandaloneApp.h"

#include "editor/app/StandaloneWindow.h"
#include "editor/app/WrapperSettings.h"
#include "platform/EndingSignals.h"

namespace keldaro
{
StandaloneApp::StandaloneApp() = default;

StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

bool StandaloneApp::moreThanOneInstanceAllowed()
{
    return true;
}

void StandaloneApp::anotherInstanceStarted (const juce::String&) {}

void StandaloneApp::initialise (const juce::String&)
{
    // In place of JUCE's own SIGINT handler, which quits without saving anything.
    signalDescriptor = platform::EndingSignals::install();

    if (signalDescriptor >= 0)
        juce::LinuxEventLoop::registerFdCallback (signalDescriptor, [this] (int) { endingSignalArrived(); });

    settings = std::make_unique<platform::SettingsFile> (platform::wrapperSettingsFile(), WrapperSettings::options());

    mainWindow = std::make_unique<StandaloneWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        settings.get());
    mainWindow->setVisible (true);
}

void StandaloneApp::shutdown()
{
    if (signalDescriptor >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (signalDescriptor);

    // The window takes the recording, the export and the processor with it.
    mainWindow = nullptr;

    if (settings != nullptr)
        settings->saveIfNeeded();

    settings = nullptr;

    if (endingSignal != 0)
        platform::EndingSignals::endByAtExit (endingSignal);
}

void StandaloneApp::endingSignalArrived()
{
    const auto number = platform::EndingSignals::take();

    if (number == 0 || endingSignal != 0)
        return;

    endingSignal = number;
    systemRequestedQuit();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // Menus and dialogs close first; the quit is asked again once they have gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}
} // namespace keldaro

// The wrapper's entry point asks for the application object here.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new keldaro::StandaloneApp();
}

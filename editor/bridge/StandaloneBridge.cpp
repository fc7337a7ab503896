#include "editor/bridge/StandaloneBridge.h"

#include "ui/translation/Translation.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The wrapper's window and holder. This file is compiled with the standalone build's
// definitions, so the holder's instance lookup is the real one; in a program that was not
// started by the wrapper it finds no window and gives null.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace keldaro
{
namespace
{
    juce::StandalonePluginHolder* holder()
    {
        return juce::StandalonePluginHolder::getInstance();
    }
} // namespace

bool isStandalone()
{
    return holder() != nullptr;
}

bool isDeviceRunning (juce::AudioIODevice* device)
{
    return device != nullptr && device->isOpen() && device->isPlaying();
}

bool isAudioDeviceRunning()
{
    if (auto* h = holder())
        return isDeviceRunning (h->deviceManager.getCurrentAudioDevice());

    return true;
}

bool isJackAudioDevice()
{
    if (auto* h = holder())
        if (auto* device = h->deviceManager.getCurrentAudioDevice())
            return device->getTypeName() == "JACK";

    return false;
}

bool hasActiveInputChannels (juce::AudioIODevice* device)
{
    return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0;
}

bool hasActiveAudioInput()
{
    if (auto* h = holder())
        return hasActiveInputChannels (h->deviceManager.getCurrentAudioDevice());

    return false;
}

bool isAudioInputEnabled()
{
    if (auto* h = holder())
        return ! (bool) h->getMuteInputValue().getValue();

    return true;
}

void setAudioInputEnabled (bool enabled)
{
    if (auto* h = holder())
        h->getMuteInputValue().setValue (juce::var (! enabled));
}

void openAudioSettings()
{
    if (auto* h = holder())
        h->showAudioSettingsDialog();
}

juce::String describeDevice (juce::AudioIODevice* device)
{
    if (! isDeviceRunning (device))
        return tr ("No audio device: open Audio Settings");

    return device->getName()
         + "  -  " + juce::String (device->getCurrentSampleRate() / 1000.0, 1)
         + " kHz  -  " + juce::String (device->getCurrentBufferSizeSamples())
         + " " + tr ("samples");
}

juce::String describeAudioDevice()
{
    if (auto* h = holder())
        return describeDevice (h->deviceManager.getCurrentAudioDevice());

    return {};
}
} // namespace keldaro

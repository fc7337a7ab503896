/*
 * Polls the manager's current device and, once one seen open is found closed, closes it there and
 * tells listeners.
 */
#include "editor/app/DeviceWatch.h"

namespace keldaro
{
DeviceWatch::DeviceWatch (juce::AudioDeviceManager& deviceManager) : manager (deviceManager)
{
    check();
    startTimer (periodMilliseconds);
}

DeviceWatch::~DeviceWatch()
{
    stopTimer();
}

void DeviceWatch::timerCallback()
{
    check();
}

void DeviceWatch::check()
{
    auto* device = manager.getCurrentAudioDevice();

    // A device not yet seen open is left alone; seenOpen is only compared, so it may dangle.
    if (device != nullptr && device == seenOpen && ! device->isOpen())
    {
        seenOpen = nullptr;
        manager.closeAudioDevice();

        // An open settings dialog shows that there is no device now.
        manager.sendChangeMessage();
        return;
    }

    seenOpen = device != nullptr && device->isOpen() ? device : nullptr;
}
} // namespace keldaro

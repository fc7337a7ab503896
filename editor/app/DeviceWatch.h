#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace keldaro
{
// Closes the wrapper's audio device once it has stopped by itself. A JACK server that stops or
// restarts leaves JUCE's device current but closed, and while it stays current, choosing the same
// device again in Audio Settings changes nothing. Closed, the device manager has no device, the
// settings dialog shows none, and choosing one opens it anew. Looks four times a second, on the
// message thread, where JUCE's own changes of device are made whole; a device that was never
// opened (its channels all switched off) is left alone.
class DeviceWatch : private juce::Timer
{
public:
    explicit DeviceWatch (juce::AudioDeviceManager& manager);
    ~DeviceWatch() override;

    // One look, as the timer takes it.
    void check();

    static constexpr int periodMilliseconds = 250;

private:
    void timerCallback() override;

    juce::AudioDeviceManager& manager;
    juce::AudioIODevice* seenOpen = nullptr;   // the current device at the last look, if it was open

    JUCE_DECLARE_NON_COPYABLE (DeviceWatch)
};
} // namespace keldaro

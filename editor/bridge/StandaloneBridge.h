#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace keldaro
{
// The program's only way to the standalone wrapper's services: its audio device, its input
// mute and its "Audio/MIDI Settings" dialog. Every function finds the wrapper's holder first;
// when there is none (the program was not started by the wrapper) it gives the neutral value
// and does nothing else. Message thread only.

bool isStandalone();

// True when the wrapper's current device is open and playing: the window's one test of "a device
// is running", for recording, the banner, the spectrum, the latency and the device line. A JACK
// server that stops leaves its device current but closed. Without a holder (a host or a test
// drives the processor) there is nothing to tell against it: true.
bool isAudioDeviceRunning();

// True when the current device is a JACK client, whose inputs are connected in JACK.
bool isJackAudioDevice();

// True when the current device has at least one input channel switched on.
bool hasActiveAudioInput();

// The wrapper's input mute, the other way round: true when the input is heard.
bool isAudioInputEnabled();
void setAudioInputEnabled (bool enabled);

// Opens the wrapper's asynchronous "Audio/MIDI Settings" dialog.
void openAudioSettings();

// "<device>  -  48.0 kHz  -  512 samples", the no-device text when no device is running, or
// empty without a holder.
juce::String describeAudioDevice();

// The device line for a device (null when there is none); one that is not running has none.
juce::String describeDevice (juce::AudioIODevice* device);

// True when device is not null, open and playing.
bool isDeviceRunning (juce::AudioIODevice* device);

// True when device is not null and has at least one active input channel.
bool hasActiveInputChannels (juce::AudioIODevice* device);
} // namespace keldaro

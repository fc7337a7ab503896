#pragma once

#include "platform/SettingsFile.h"

namespace keldaro
{
// The standalone wrapper's settings file, ~/.config/KELDARO.settings: the audio device, the
// input mute, the window's place, the last state and the last state file.
class WrapperSettings
{
public:
    // How the file is kept: written 3 s after a change, as JUCE's own properties file was.
    static platform::SettingsFile::Options options();

    // The values JUCE's wrapper reads in ways that cannot take damage: the audio setup goes
    // through JUCE's own XML parser, and the byte count at the start of the saved state sizes
    // the block it is decoded into. A file whose values fail here is set aside.
    static bool acceptsValues (const platform::SettingsFile::Values& values);
};
} // namespace keldaro

#pragma once

#include <juce_core/juce_core.h>

namespace keldaro::platform
{
// The user's application-data folder: $HOME/.config on Linux (it follows HOME).
juce::File applicationDataFolder();

// The program's own folder inside it: QUORVENTALISMAR/KELDARO.
juce::File programDataFolder();

// The user's Music folder: XDG_MUSIC_DIR from the user's folder settings, else $HOME/Music.
juce::File musicFolder();
} // namespace keldaro::platform

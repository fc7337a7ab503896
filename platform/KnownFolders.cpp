#include "platform/KnownFolders.h"

namespace keldaro::platform
{
juce::File applicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File programDataFolder()
{
    return applicationDataFolder().getChildFile ("QUORVENTALISMAR").getChildFile ("KELDARO");
}

juce::File musicFolder()
{
    // JUCE reads XDG_MUSIC_DIR from ~/.config/user-dirs.dirs and falls back to ~/Music.
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}
} // namespace keldaro::platform

/*
 * Composes the settings path without creating anything; its folders repeat those in
 * programDataFolder, so change both together.
 */
#include "platform/SettingsFile.h"

#include "platform/KnownFolders.h"

namespace keldaro::platform
{
juce::File settingsFile()
{
    return applicationDataFolder().getChildFile ("QUORVENTALISMAR")
                                  .getChildFile ("KELDARO")
                                  .getChildFile ("KELDARO.settings");
}
} // namespace keldaro::platform

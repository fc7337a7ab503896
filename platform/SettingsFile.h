#pragma once

#include <juce_core/juce_core.h>

namespace keldaro::platform
{
// The interface's settings file: QUORVENTALISMAR/KELDARO/KELDARO.settings in the user's
// application-data folder (~/.config). JUCE's standalone wrapper keeps its own file,
// ~/.config/KELDARO.settings, beside it; the two never meet.
juce::File settingsFile();
} // namespace keldaro::platform

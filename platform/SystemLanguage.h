#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace keldaro::platform
{
// Reads one environment variable; an unset variable reads as an empty string.
using EnvironmentLookup = std::function<juce::String (const char* name)>;

// The user's interface language as a lower-case two- or three-letter code ("ru", "es", "en").
// Taken from the first non-empty of LC_ALL, LC_MESSAGES and LANG, cut at the first "_", ".",
// "@" or "-"; "C", "POSIX", unset or empty give "en".
juce::String systemLanguageCode (const EnvironmentLookup& lookup);

// The same, read from the process environment.
juce::String systemLanguageCode();
} // namespace keldaro::platform

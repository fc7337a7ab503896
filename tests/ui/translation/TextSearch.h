#pragma once

#include <juce_core/juce_core.h>

namespace keldaro::test
{
// True when word stands in text on its own: not inside a longer word or number.
bool containsWord (const juce::String& text, const juce::String& word);
} // namespace keldaro::test

#pragma once

#include <juce_core/juce_core.h>

namespace keldaro
{
// One export: the file to render, the WAV file to produce and the live processor's state
// ("VC2!" binary XML, as written by getStateInformation; may be empty).
struct RenderJob
{
    juce::File source;
    juce::File target;
    juce::MemoryBlock state;
};
} // namespace keldaro

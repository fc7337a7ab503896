#pragma once

#include <juce_core/juce_core.h>

namespace keldaro
{
// A state file of the window's "Load a saved state..." (what "Save current state..." writes:
// the processor's state blob), read through platform::GuardedXmlReader before the processor
// is given it: a FIFO, a device, a folder, a huge file, damaged XML or the state of another
// program is refused with the reason, never waited for or read into memory whole.
class StateFile
{
public:
    // Far above any state of this program (a few kilobytes).
    static constexpr size_t maxBytes = 4 * 1024 * 1024;

    // The file's bytes when they hold a state of this program; otherwise empty bytes and the
    // reason, translated, as one sentence for a message box.
    static juce::String read (const juce::File& file, juce::MemoryBlock& bytes);
};
} // namespace keldaro

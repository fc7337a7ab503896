#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace keldaro
{
// A reader of the program's own formats: it keeps why its last read failed, in words for the
// user ("the file was cut short while it was read: ..."). Written and read on the thread that
// reads.
class CheckedAudioReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    // Why the last read failed, or "" when none has.
    const juce::String& getReadFailure() const noexcept { return failure; }

protected:
    juce::String failure;
};
} // namespace keldaro

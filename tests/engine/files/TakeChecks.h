#pragma once

#include <juce_core/juce_core.h>

namespace keldaro::test
{
// What a recording's file says of its own length, and what the format's own decoder (libFLAC,
// libvorbisfile; a WAV's bytes) reads of it to its end.
struct TakeCheck
{
    juce::int64 headerFrames = -1;   // the WAV's data size, the FLAC total, the Ogg end granule
    juce::int64 decodedFrames = -1;
    juce::String problem;            // empty when the file is one whole take
};

// A WAV must be JUCE's 104-byte stereo 24-bit header with RIFF and data sizes that match the
// file to the byte; a FLAC stream must decode without an error (its MD5 checked when it has
// one) to exactly its total, or to its end when the total is unknown (0); an Ogg stream must
// decode without a hole to exactly the length its last page gives.
TakeCheck checkTake (const juce::File& file);
} // namespace keldaro::test

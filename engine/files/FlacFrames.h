#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace keldaro
{
// Where the audio of a FLAC file really ends, found from its last frames: the sample after the
// last frame that is whole (its header and its closing checksum agree). A recording stopped by a
// kill or a crash leaves the sample count of its STREAMINFO at 0 ("unknown") and may end inside
// a frame; this is how long it is.
class FlacFrames
{
public:
    // The sample after the last whole frame, or -1 when none is found near the end of the file
    // (the frames are searched in its last 16 MB). The stream's position is left where it was.
    static juce::int64 findEnd (juce::InputStream& in);

    // Offset of the 36-bit total sample count in a FLAC file (its low 4 bits of this byte and
    // the 4 bytes after it): the STREAMINFO block always comes first.
    static constexpr juce::int64 totalSamplesOffset = 21;

    // The five bytes from totalSamplesOffset on for a total of `total` samples; the high half of
    // the first byte is the sample size's, kept from `firstByte` as the file has it.
    static std::array<juce::uint8, 5> totalSamplesBytes (juce::uint8 firstByte, juce::uint64 total) noexcept;

    // A frame header that starts at data[0] and agrees with a stream of this many channels and
    // bits (its checksum included): its first sample and its length. Fixed-size streams number
    // their frames, variable-size ones their samples; nominalBlockSize turns the first into the
    // second. firstSample is -1 when there is no such header there.
    struct Frame
    {
        juce::int64 firstSample = -1;
        int blockSize = 0;
    };

    static Frame parseFrameHeader (const juce::uint8* data, size_t available, int channels, int bits,
                                   int nominalBlockSize) noexcept;
};
} // namespace keldaro

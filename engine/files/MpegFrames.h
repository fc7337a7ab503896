#pragma once

#include <juce_core/juce_core.h>

namespace keldaro
{
// The MPEG audio frames of an MP3 file, walked by their headers: what its Xing or Info frame
// says of the length, and how many frames really follow it.
class MpegFrames
{
public:
    struct Layout
    {
        bool foundFrame = false;         // a frame header that the next one confirms, or the file's last
        int samplesPerFrame = 0;
        juce::int64 infoCountOffset = -1; // where the Xing or Info frame keeps its frame count
        juce::uint32 infoFrames = 0;     // that count
        juce::int64 framesAfterInfo = 0; // whole frames from the one after it to the end of the file
        juce::int64 wholeFrames = 0;     // whole frames from the first on, the Info frame included
    };

    // Finds the first frame (after an ID3v2 tag) and its Xing or Info frame count; then, when
    // there is one or when asked, walks the frames to the first byte that is no frame of the
    // same stream (a trailing tag, or the cut). The stream's position is left where it was.
    static Layout scan (juce::InputStream& in, bool countFrames = false);
};
} // namespace keldaro

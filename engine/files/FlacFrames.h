#pragma once

#include <juce_core/juce_core.h>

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
};
} // namespace keldaro

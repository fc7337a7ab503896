#pragma once

#include <juce_core/juce_core.h>

namespace keldaro
{
// How an Ogg file (Vorbis or Opus) ends, told from the pages at its end: every page of a whole
// file is whole, one cut short ends inside a page. A recording stopped by a kill or a crash
// whose writer kept to whole pages ends at a page boundary, without the end-of-stream page, and
// is whole in this sense.
class OggPages
{
public:
    enum class Ending
    {
        whole,       // the last page ends where the file ends (or only junk follows it)
        insidePage,  // the last page runs past the end of the file
        unknown      // no whole page was found near the end (damage, or not Ogg)
    };

    struct Tail
    {
        Ending ending = Ending::unknown;
        juce::int64 wholePagesEnd = -1; // where the last whole page ends; -1 when unknown
    };

    // Looks at the last pages of the stream (the largest page is under 64 kB, so only the end
    // of the file is read). The stream's position is left where it was.
    static Tail findTail (juce::InputStream& in);

    // The CRC of an Ogg page, computed with its CRC field taken as zero.
    static juce::uint32 pageChecksum (const juce::uint8* page, size_t size);
};
} // namespace keldaro

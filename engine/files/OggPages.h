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

    // The size of the page whose header starts at page[0], header included; -1 when no page
    // header starts there. When its lacing values run past `available`, the largest size they
    // could give.
    static juce::int64 pageSize (const juce::uint8* page, size_t available) noexcept;
};
} // namespace keldaro

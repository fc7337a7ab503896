#include "engine/files/OggPages.h"

#include <array>
#include <cstring>
#include <vector>

namespace keldaro
{
namespace
{
// The largest page: a 27-byte header, 255 lacing values and 255 segments of 255 bytes.
constexpr juce::int64 maxPageSize = 27 + 255 + 255 * 255;

// Three pages' worth: the last whole page and the one cut after it both fit, wherever the cut is.
constexpr juce::int64 tailSize = 3 * maxPageSize;

const std::array<juce::uint32, 256>& crcTable()
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};

        for (juce::uint32 i = 0; i < 256; ++i)
        {
            auto r = i << 24;

            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;

            t[i] = r;
        }

        return t;
    }();

    return table;
}

juce::int64 pageSizeAt (const std::vector<juce::uint8>& bytes, size_t at)
{
    return at < bytes.size() ? OggPages::pageSize (bytes.data() + at, bytes.size() - at) : -1;
}

// The CRC of an Ogg page, computed with its CRC field taken as zero.
juce::uint32 pageChecksum (const juce::uint8* page, size_t size)
{
    const auto& table = crcTable();
    juce::uint32 crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = (i >= 22 && i < 26) ? (juce::uint8) 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    }

    return crc;
}
} // namespace

juce::int64 OggPages::pageSize (const juce::uint8* page, size_t available) noexcept
{
    if (available < 27 || std::memcmp (page, "OggS", 4) != 0 || page[4] != 0)
        return -1;

    const auto segments = (size_t) page[26];

    if (27 + segments > available)
        return (juce::int64) (27 + segments + 255 * segments); // at most this: it runs past the end

    juce::int64 size = 27 + (juce::int64) segments;

    for (size_t i = 0; i < segments; ++i)
        size += page[27 + i];

    return size;
}

OggPages::Tail OggPages::findTail (juce::InputStream& in)
{
    Tail tail;
    const auto total = in.getTotalLength();
    const auto restore = in.getPosition();

    if (total <= 0)
        return tail;

    const auto from = std::max<juce::int64> (0, total - tailSize);
    std::vector<juce::uint8> bytes ((size_t) (total - from));

    if (! in.setPosition (from) || in.read (bytes.data(), (int) bytes.size()) != (int) bytes.size())
    {
        in.setPosition (restore);
        return tail;
    }

    in.setPosition (restore);

    // Every place where a page header could start, last first. A whole page is recognised by its
    // checksum; a page that runs past the end counts only when a whole page ends right before it,
    // so that "OggS" inside a packet is never taken for a page.
    std::vector<size_t> candidates;

    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 'O' && std::memcmp (bytes.data() + i, "OggS", 4) == 0)
            candidates.push_back (i);

    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c)
    {
        const auto at = *c;
        const auto size = pageSizeAt (bytes, at);

        if (size < 0 || (juce::int64) at + size > (juce::int64) bytes.size())
            continue;

        juce::uint32 stored = 0;
        std::memcpy (&stored, bytes.data() + at + 22, 4);
        stored = juce::ByteOrder::swapIfBigEndian (stored);

        if (pageChecksum (bytes.data() + at, (size_t) size) != stored)
            continue;

        // The last whole page.
        const auto end = at + (size_t) size;
        tail.wholePagesEnd = from + (juce::int64) end;

        if (end == bytes.size())
        {
            tail.ending = Ending::whole;
            return tail;
        }

        // What follows it: the start of a page cut short, or junk that is no page at all.
        const auto next = pageSizeAt (bytes, end);
        const auto partialHeader = bytes.size() - end < 27
                                   && std::memcmp (bytes.data() + end, "OggS", std::min<size_t> (4, bytes.size() - end)) == 0;
        tail.ending = (next >= 0 && (juce::int64) end + next > (juce::int64) bytes.size()) || partialHeader
                          ? Ending::insidePage
                          : Ending::whole;
        return tail;
    }

    // No whole page near the end: a file of a single page cut short, or no Ogg at all.
    if (from == 0 && pageSizeAt (bytes, 0) > (juce::int64) bytes.size())
    {
        tail.ending = Ending::insidePage;
        tail.wholePagesEnd = 0;
    }

    return tail;
}
} // namespace keldaro

#include "engine/files/TakeLayout.h"

#include "engine/files/FlacFrames.h"
#include "engine/files/OggPages.h"
#include "engine/files/WavHeader.h"

#include <algorithm>
#include <cstring>

namespace keldaro
{
namespace
{
// FLAC's layout: "fLaC", then metadata blocks of a 4-byte header each (last-block flag, type,
// 24-bit length); STREAMINFO comes first, holding the total sample count (FlacFrames).
constexpr int flacMagicSize = 4;
constexpr int flacBlockHeaderSize = 4;
constexpr int flacStreamInfoSize = 34;
constexpr int flacStreamInfoStart = flacMagicSize + flacBlockHeaderSize;

// An Ogg page's header: "OggS", version, type, 64-bit granule position, serial, sequence,
// checksum, the number of segments, then one lacing value per segment.
constexpr int oggHeaderSize = 27;
} // namespace

TakeLayout::TakeLayout (Kind kindToUse, int channels, double rate, int bits)
    : kind (kindToUse),
      numChannels (channels),
      sampleRate (rate),
      bitsPerSample (bits),
      bytesPerFrame (channels * bits / 8)
{
}

void TakeLayout::observe (juce::int64 offset, const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return;

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    jassert (offset == unitsEnd);
    unitsEnd = offset + (juce::int64) numBytes;

    if (kind == Kind::ogg)
    {
        observeOggPage (offset, bytes, numBytes);
        return;
    }

    if (offset < headerEnd || headerEnd == 0)
    {
        observeHeader (bytes, numBytes);
        return;
    }

    if (kind == Kind::flac)
        observeFlacFrame (offset, bytes, numBytes);
}

// Collects the first bytes until the header is complete, and checks it.
void TakeLayout::observeHeader (const std::uint8_t* data, size_t numBytes)
{
    start.insert (start.end(), data, data + numBytes);

    if (kind == Kind::wav)
    {
        if (start.size() < (size_t) WavHeader::size)
            return;

        const auto expected = WavHeader::make (numChannels, sampleRate, bitsPerSample, 0);
        headerKnown = std::equal (expected.begin(), expected.end(), start.begin());
        headerEnd = WavHeader::size;
        settled = { headerEnd, 0 };
    }
    else
    {
        // Metadata blocks follow one another until the one flagged last.
        if (start.size() < (size_t) flacMagicSize)
            return;

        if (std::memcmp (start.data(), "fLaC", 4) != 0)
        {
            headerEnd = (juce::int64) start.size();
            settled = { headerEnd, 0 };
            return;
        }

        size_t at = flacMagicSize;

        for (;;)
        {
            if (start.size() < at + flacBlockHeaderSize)
                return;

            const auto last = (start[at] & 0x80) != 0;
            const auto length = ((size_t) start[at + 1] << 16) | ((size_t) start[at + 2] << 8) | start[at + 3];
            at += flacBlockHeaderSize + length;

            if (start.size() < at)
                return;

            if (last)
                break;
        }

        headerKnown = (start[flacMagicSize] & 0x7f) == 0 && start.size() >= (size_t) (flacStreamInfoStart + flacStreamInfoSize);

        if (headerKnown)
        {
            flacBitsNibble = (std::uint8_t) (start[(size_t) FlacFrames::totalSamplesOffset] & 0xf0);
            flacBlockSize = (start[flacStreamInfoStart + 2] << 8) | start[flacStreamInfoStart + 3];
        }

        headerEnd = (juce::int64) at;
        settled = { headerEnd, 0 };

        // A frame written together with the last metadata would start right after it.
        if (start.size() > at)
            observeFlacFrame (headerEnd, start.data() + at, start.size() - at);
    }

    start.clear();
    start.shrink_to_fit();
}

void TakeLayout::observeFlacFrame (juce::int64 offset, const std::uint8_t* data, size_t numBytes)
{
    const auto frame = FlacFrames::parseFrameHeader (data, numBytes, numChannels, bitsPerSample, flacBlockSize);

    if (frame.firstSample >= 0)
        units.push_back ({ offset, -1, frame.firstSample + frame.blockSize });
}

void TakeLayout::observeOggPage (juce::int64 offset, const std::uint8_t* data, size_t numBytes)
{
    if (numBytes < (size_t) oggHeaderSize || std::memcmp (data, "OggS", 4) != 0 || data[4] != 0)
        return;

    // The writer hands over each page's header, lacing values included, in one write.
    if (numBytes < oggHeaderSize + (size_t) data[26])
        return;

    std::int64_t granule = 0;

    for (int i = 7; i >= 0; --i)
        granule = (std::int64_t) (((std::uint64_t) granule << 8) | data[6 + i]);

    // A page on which no packet ends carries -1: it holds what the one before it held.
    const auto before = units.empty() ? settled.frames : units.back().framesAtEnd;
    units.push_back ({ offset, offset + OggPages::pageSize (data, numBytes), granule >= 0 ? granule : before });
}

TakeLayout::Whole TakeLayout::wholeUpTo (juce::int64 bytes) const
{
    if (kind == Kind::wav)
    {
        // A header of another kind: the file is left as long as it is, its length unknown.
        if (! headerKnown || bytesPerFrame <= 0)
            return { bytes, settled.frames };

        if (bytes < headerEnd)
            return settled;

        const auto frames = (bytes - headerEnd) / bytesPerFrame;
        return { headerEnd + frames * bytesPerFrame, frames };
    }

    auto whole = settled;

    if (headerEnd > 0 && headerEnd <= bytes && whole.bytes < headerEnd)
        whole = { headerEnd, 0 };

    for (size_t i = 0; i < units.size(); ++i)
    {
        // A FLAC frame ends where the next begins, the last one where the writing stopped.
        const auto end = units[i].end >= 0 ? units[i].end : (i + 1 < units.size() ? units[i + 1].start : unitsEnd);

        if (end > bytes)
            break;

        whole = { end, units[i].framesAtEnd };
    }

    return whole;
}

void TakeLayout::settle (const Whole& whole)
{
    settled = whole;

    units.erase (std::remove_if (units.begin(), units.end(),
                                 [&whole] (const Unit& unit) { return unit.start < whole.bytes; }),
                 units.end());
}

TakeLayout::Patch TakeLayout::headerFor (const Whole& whole) const
{
    Patch patch;

    if (! headerKnown)
        return patch;

    if (kind == Kind::wav)
    {
        const auto header = WavHeader::make (numChannels, sampleRate, bitsPerSample, (std::uint64_t) whole.frames);
        patch.bytes.assign (header.begin(), header.end());
        return patch;
    }

    if (kind == Kind::flac)
    {
        const auto total = FlacFrames::totalSamplesBytes (flacBitsNibble, (std::uint64_t) whole.frames & 0xfffffffffULL);
        patch.offset = FlacFrames::totalSamplesOffset;
        patch.bytes.assign (total.begin(), total.end());
    }

    return patch;
}
} // namespace keldaro

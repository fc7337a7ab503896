#include "engine/files/TakeLayout.h"

#include <algorithm>
#include <cstring>

namespace keldaro
{
namespace
{
constexpr std::uint64_t rf64Threshold = 0x100000000ULL;

// FLAC's layout: "fLaC", then metadata blocks of a 4-byte header each (last-block flag, type,
// 24-bit length); STREAMINFO comes first, and its 36-bit total sample count ends at byte 26.
constexpr int flacMagicSize = 4;
constexpr int flacBlockHeaderSize = 4;
constexpr int flacStreamInfoSize = 34;
constexpr int flacStreamInfoStart = flacMagicSize + flacBlockHeaderSize;
constexpr int flacTotalOffset = flacStreamInfoStart + 13;

// An Ogg page's header: "OggS", version, type, 64-bit granule position, serial, sequence,
// checksum, the number of segments, then one lacing value per segment.
constexpr int oggHeaderSize = 27;

void putLittle (std::uint8_t*& to, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        *to++ = (std::uint8_t) (value >> (8 * i));
}

void putTag (std::uint8_t*& to, const char* tag)
{
    std::memcpy (to, tag, 4);
    to += 4;
}

std::uint8_t flacCrc8 (const std::uint8_t* data, size_t numBytes)
{
    std::uint8_t crc = 0;

    for (size_t i = 0; i < numBytes; ++i)
    {
        crc ^= data[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }

    return crc;
}

// A FLAC frame header's block size code as samples; 0 for the codes whose size follows.
int flacBlockSizeOf (int code)
{
    if (code == 1)
        return 192;

    if (code >= 2 && code <= 5)
        return 576 << (code - 2);

    if (code >= 8)
        return 256 << (code - 8);

    return 0;
}
} // namespace

TakeLayout::TakeLayout (Kind kindToUse, int channels, double rate, int bits)
    : kind (kindToUse),
      numChannels (channels),
      sampleRate (rate),
      bitsPerSample (bits),
      bytesPerFrame (channels * bits / 8)
{
}

std::array<std::uint8_t, TakeLayout::wavHeaderSize> TakeLayout::wavHeader (int channels, double rate, int bits,
                                                                          std::uint64_t frames)
{
    std::array<std::uint8_t, wavHeaderSize> header {};
    const auto frameBytes = (std::uint64_t) (channels * bits / 8);
    const auto dataSize = frameBytes * frames;
    const auto isRF64 = dataSize >= rf64Threshold;
    const auto isFloat = bits == 32;

    // RIFF and WAVE, 40 of format, the data chunk's header and its bytes, 36 of ds64 or JUNK.
    auto riffSize = (std::uint64_t) (4 + 8 + 40 + 8) + dataSize + (dataSize & 1) + (8 + 28);
    riffSize += riffSize & 1;

    auto* to = header.data();
    putTag (to, isRF64 ? "RF64" : "RIFF");
    putLittle (to, isRF64 ? 0xffffffffULL : (std::uint32_t) riffSize, 4);
    putTag (to, "WAVE");

    if (isRF64)
    {
        putTag (to, "ds64");
        putLittle (to, 28, 4);
        putLittle (to, riffSize, 8);
        putLittle (to, dataSize, 8);
        to += 12; // no sample count, no table

        putTag (to, "fmt ");
        putLittle (to, 40, 4);
        putLittle (to, 0xfffe, 2); // extensible
    }
    else
    {
        // Room for a ds64 chunk and the longer format chunk, so the header never changes size.
        putTag (to, "JUNK");
        putLittle (to, 28 + 24, 4);
        to += 28 + 24;

        putTag (to, "fmt ");
        putLittle (to, 16, 4);
        putLittle (to, isFloat ? 3 : 1, 2);
    }

    putLittle (to, (std::uint64_t) channels, 2);
    putLittle (to, (std::uint32_t) (int) rate, 4);
    putLittle (to, (std::uint32_t) (int) ((double) frameBytes * rate), 4);
    putLittle (to, frameBytes, 2);
    putLittle (to, (std::uint64_t) bits, 2);

    if (isRF64)
    {
        static constexpr std::uint8_t guidTail[8] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        putLittle (to, 22, 2);
        putLittle (to, (std::uint64_t) bits, 2);
        putLittle (to, 0, 4); // no channel mask for mono and stereo
        putLittle (to, isFloat ? 3 : 1, 4);
        putLittle (to, 0, 2);
        putLittle (to, 0x0010, 2);
        std::memcpy (to, guidTail, sizeof (guidTail));
        to += sizeof (guidTail);
    }

    putTag (to, "data");
    putLittle (to, isRF64 ? 0xffffffffULL : (std::uint32_t) dataSize, 4);
    jassert (to == header.data() + header.size());
    return header;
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
        if (start.size() < (size_t) wavHeaderSize)
            return;

        const auto expected = wavHeader (numChannels, sampleRate, bitsPerSample, 0);
        headerKnown = std::equal (expected.begin(), expected.end(), start.begin());
        headerEnd = wavHeaderSize;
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
            flacBitsNibble = (std::uint8_t) (start[(size_t) flacTotalOffset] & 0xf0);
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
    if (numBytes < 6 || data[0] != 0xff || (data[1] & 0xfe) != 0xf8)
        return;

    const auto variable = (data[1] & 1) != 0;
    const auto sizeCode = data[2] >> 4;
    const auto rateCode = data[2] & 0x0f;

    // The frame's (or first sample's) number, coded like UTF-8 in up to 7 bytes.
    size_t at = 4;
    const auto lead = data[at];
    int extra = 0;

    if (lead >= 0x80)
    {
        while (extra < 7 && (lead & (0x80 >> (extra + 1))) != 0)
            ++extra;

        if (extra == 0 || extra > 6)
            return;
    }

    std::uint64_t number = extra == 0 ? lead : (std::uint64_t) (lead & (0x3f >> extra));

    for (int i = 0; i < extra; ++i)
    {
        if (++at >= numBytes || (data[at] & 0xc0) != 0x80)
            return;

        number = (number << 6) | (data[at] & 0x3f);
    }

    ++at;
    auto blockSize = flacBlockSizeOf (sizeCode);

    if (sizeCode == 6 || sizeCode == 7)
    {
        const auto length = (size_t) (sizeCode == 6 ? 1 : 2);

        if (at + length > numBytes)
            return;

        blockSize = 1 + (sizeCode == 6 ? data[at] : (data[at] << 8) | data[at + 1]);
        at += length;
    }

    if (rateCode == 12 || rateCode == 13 || rateCode == 14)
        at += rateCode == 12 ? 1 : 2;

    if (blockSize <= 0 || at >= numBytes || flacCrc8 (data, at) != data[at])
        return;

    if (! variable && flacBlockSize <= 0)
        return;

    const auto first = variable ? number : number * (std::uint64_t) flacBlockSize;
    units.push_back ({ offset, -1, (juce::int64) (first + (std::uint64_t) blockSize) });
}

void TakeLayout::observeOggPage (juce::int64 offset, const std::uint8_t* data, size_t numBytes)
{
    if (numBytes < (size_t) oggHeaderSize || std::memcmp (data, "OggS", 4) != 0 || data[4] != 0)
        return;

    const auto segments = (size_t) data[26];

    if (numBytes < oggHeaderSize + segments)
        return;

    juce::int64 body = 0;

    for (size_t i = 0; i < segments; ++i)
        body += data[oggHeaderSize + i];

    std::int64_t granule = 0;

    for (int i = 7; i >= 0; --i)
        granule = (std::int64_t) (((std::uint64_t) granule << 8) | data[6 + i]);

    // A page on which no packet ends carries -1: it holds what the one before it held.
    const auto before = units.empty() ? settled.frames : units.back().framesAtEnd;
    units.push_back ({ offset, offset + (juce::int64) (oggHeaderSize + segments) + body, granule >= 0 ? granule : before });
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
        const auto header = wavHeader (numChannels, sampleRate, bitsPerSample, (std::uint64_t) whole.frames);
        patch.bytes.assign (header.begin(), header.end());
        return patch;
    }

    if (kind == Kind::flac)
    {
        // 36 bits: the low half of the byte that also holds the sample size, then four bytes.
        const auto total = (std::uint64_t) whole.frames & 0xfffffffffULL;
        patch.offset = flacTotalOffset;
        patch.bytes = { (std::uint8_t) (flacBitsNibble | (std::uint8_t) (total >> 32)), (std::uint8_t) (total >> 24),
                        (std::uint8_t) (total >> 16), (std::uint8_t) (total >> 8), (std::uint8_t) total };
    }

    return patch;
}
} // namespace keldaro

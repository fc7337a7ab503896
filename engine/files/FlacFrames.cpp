/*
 * Reads a FLAC stream's header and then its last bytes to find the sample just past the last frame
 * whose checksum holds. findEnd takes channels and bit depth from the stream information block,
 * then the block size of the first frame, since both are needed to judge later headers. It
 * collects the header candidates in a tail window and tests them from the last backwards. Failures
 * travel as values: -1 for an unknown position, block size or first sample.
 */
#include "engine/files/FlacFrames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace keldaro
{
namespace
{
struct StreamInfo
{
    int channels = 0;
    int bits = 0;
    int sampleRate = 0;
    juce::int64 audioStart = -1; // the first byte after the metadata blocks
};

// Polynomial 0x07, high bit first, starting at 0: the checksum that closes a FLAC frame header.
// Any other start value or bit order would reject every header.
juce::uint8 crc8 (const juce::uint8* data, size_t size)
{
    juce::uint8 crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) != 0 ? (juce::uint8) ((crc << 1) ^ 0x07) : (juce::uint8) (crc << 1);
    }

    return crc;
}

juce::uint16 crc16 (const juce::uint8* data, size_t size)
{
    juce::uint16 crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint16) (data[i] << 8);

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? (juce::uint16) ((crc << 1) ^ 0x8005) : (juce::uint16) (crc << 1);
    }

    return crc;
}

bool readAt (juce::InputStream& in, juce::int64 position, void* destination, int size)
{
    return in.setPosition (position) && in.read (destination, size) == size;
}

// On any failure audioStart stays -1, which findEnd takes as "not usable", even if the other
// fields are already filled.
StreamInfo readStreamInfo (juce::InputStream& in)
{
    StreamInfo info;
    juce::uint8 head[42] = {};

    // 42 bytes are the 4-byte marker, a 4-byte block header and the 34-byte stream information;
    // the mask drops the "last block" flag from the type.
    if (! readAt (in, 0, head, 42) || std::memcmp (head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0)
        return info;

    // 20 bits across three bytes: 0x0a, 0xc4, 0x4? gives 40960 + 3136 + 4 = 44100. Channels and
    // bits are stored minus one.
    info.sampleRate = (head[18] << 12) | (head[19] << 4) | (head[20] >> 4);
    info.channels = ((head[20] >> 1) & 7) + 1;
    info.bits = (((head[20] & 1) << 4) | (head[21] >> 4)) + 1;

    // The metadata blocks, up to the one marked last.
    juce::int64 position = 4;
    const auto total = in.getTotalLength();

    // The bound keeps damaged metadata from being walked without end.
    for (int block = 0; block < 4096; ++block)
    {
        juce::uint8 header[4] = {};

        if (! readAt (in, position, header, 4))
            return info;

        position += 4 + ((juce::int64) header[1] << 16 | (juce::int64) header[2] << 8 | header[3]);

        if (position > total)
            return info;

        if ((header[0] & 0x80) != 0)
        {
            info.audioStart = position;
            return info;
        }
    }

    return info;
}

FlacFrames::Frame parseHeader (const std::vector<juce::uint8>& bytes, size_t at, const StreamInfo& info, int nominalBlockSize)
{
    return FlacFrames::parseFrameHeader (bytes.data() + at, bytes.size() - at, info.channels, info.bits, nominalBlockSize);
}

// The block size of a fixed-size stream, from its first frame; 0 for a variable-size one.
int nominalBlockSize (juce::InputStream& in, const StreamInfo& info)
{
    std::vector<juce::uint8> bytes (32);

    if (! readAt (in, info.audioStart, bytes.data(), (int) bytes.size()) || bytes[0] != 0xff || (bytes[1] & 0xfe) != 0xf8)
        return -1;

    if ((bytes[1] & 1) != 0)
        return 0;

    // The first frame's own size, with any nominal size (its number is 0).
    return parseHeader (bytes, 0, info, 1).blockSize;
}

bool frameEndsAt (const std::vector<juce::uint8>& bytes, size_t start, size_t end)
{
    // Also keeps the subtraction and the two bytes read below from going under the start.
    if (end < start + 8)
        return false;

    const auto stored = (juce::uint16) (bytes[end - 2] << 8 | bytes[end - 1]);
    return crc16 (bytes.data() + start, end - start - 2) == stored;
}
} // namespace

FlacFrames::Frame FlacFrames::parseFrameHeader (const juce::uint8* b, size_t available, int channels, int bits,
                                                int nominal) noexcept
{
    Frame frame;

    if (available < 6 || b[0] != 0xff || (b[1] & 0xfe) != 0xf8)
        return frame;

    const auto variable = (b[1] & 1) != 0;
    const auto sizeCode = b[2] >> 4;
    const auto rateCode = b[2] & 15;
    const auto channelCode = b[3] >> 4;
    const auto bitsCode = (b[3] >> 1) & 7;

    if (sizeCode == 0 || rateCode == 15 || (b[3] & 1) != 0 || channelCode > 10)
        return frame;

    // Codes 8 to 10 are stereo coded with a side channel, so they count as two channels.
    if ((channelCode < 8 ? channelCode + 1 : 2) != channels)
        return frame;

    static const int bitsByCode[] = { 0, 8, 12, -1, 16, 20, 24, 32 };

    // 0 means the header leaves the depth to the stream information and agrees with any; -1 marks
    // a reserved code.
    if (bitsByCode[bitsCode] < 0 || (bitsByCode[bitsCode] != 0 && bitsByCode[bitsCode] != bits))
        return frame;

    // The frame or sample number, UTF-8 coded.
    size_t length = 4;
    juce::uint64 number = b[4];
    int extra = 0;

    if ((number & 0x80) == 0)
        extra = 0;
    else if ((number & 0xe0) == 0xc0) { extra = 1; number &= 0x1f; }
    else if ((number & 0xf0) == 0xe0) { extra = 2; number &= 0x0f; }
    else if ((number & 0xf8) == 0xf0) { extra = 3; number &= 0x07; }
    else if ((number & 0xfc) == 0xf8) { extra = 4; number &= 0x03; }
    else if ((number & 0xfe) == 0xfc) { extra = 5; number &= 0x01; }
    else if (number == 0xfe && variable) { extra = 6; number = 0; }
    else
        return frame;

    ++length;

    // Each continuation byte adds six bits: 0xc4 0x80 starts as 4 and becomes 4 * 64 + 0 = 256.
    for (int i = 0; i < extra; ++i, ++length)
    {
        if (length >= available || (b[length] & 0xc0) != 0x80)
            return frame;

        number = (number << 6) | (b[length] & 0x3f);
    }

    int blockSize = 0;

    if (sizeCode == 1)
        blockSize = 192;
    else if (sizeCode <= 5)
        blockSize = 576 << (sizeCode - 2);
    else if (sizeCode == 6 || sizeCode == 7)
    {
        // The size is stored minus one, right after the number and before any sample rate bytes,
        // so the order of these steps matters.
        const auto bytesOfSize = sizeCode == 6 ? 1 : 2;

        if (length + (size_t) bytesOfSize > available)
            return frame;

        blockSize = (sizeCode == 6 ? b[length] : (b[length] << 8 | b[length + 1])) + 1;
        length += (size_t) bytesOfSize;
    }
    else
        blockSize = 256 << (sizeCode - 8);

    if (rateCode == 12)
        length += 1;
    else if (rateCode == 13 || rateCode == 14)
        length += 2;

    // The checksum byte follows the last optional field; this test rejects most chance sync
    // patterns in audio data.
    if (length + 1 > available || crc8 (b, length) != b[length])
        return frame;

    if (! variable && nominal <= 0)
        return frame;

    // The position uses the nominal size, the length the frame's own: frame 10 with nominal 4096
    // starts at 40960 even if it holds only 1000 samples.
    frame.firstSample = variable ? (juce::int64) number : (juce::int64) number * nominal;
    frame.blockSize = blockSize;
    return frame;
}

std::array<juce::uint8, 5> FlacFrames::totalSamplesBytes (juce::uint8 firstByte, juce::uint64 total) noexcept
{
    // With first byte 0xf0, a total of 480000 (0x75300) gives f0 00 07 53 00. Bits of the total
    // above the 36th are dropped.
    return { (juce::uint8) ((firstByte & 0xf0) | ((total >> 32) & 0x0f)), (juce::uint8) (total >> 24),
             (juce::uint8) (total >> 16), (juce::uint8) (total >> 8), (juce::uint8) total };
}

juce::int64 FlacFrames::findEnd (juce::InputStream& in)
{
    const auto restore = in.getPosition();
    // A lambda, so that every early return still passes through the position restore below.
    const auto result = [&]() -> juce::int64
    {
        const auto info = readStreamInfo (in);
        const auto total = in.getTotalLength();

        if (info.audioStart < 0 || total < info.audioStart)
            return -1;

        if (total == info.audioStart)
            return 0;

        const auto nominal = nominalBlockSize (in, info);

        if (nominal < 0)
            return -1;

        // Frames are at most a few hundred kB; the search goes back far enough for several.
        for (const juce::int64 window : { (juce::int64) 1 << 20, (juce::int64) 16 << 20 })
        {
            // Never reaches back into the metadata, where sync patterns could be mistaken for
            // frames.
            const auto from = std::max (info.audioStart, total - window);
            std::vector<juce::uint8> bytes ((size_t) (total - from));

            if (! readAt (in, from, bytes.data(), (int) bytes.size()))
                return -1;

            // Frame headers, last first; a frame is whole when its checksum closes it right before
            // the next header or at the end of the file.
            std::vector<size_t> headers;

            for (size_t i = 0; i + 1 < bytes.size(); ++i)
                if (bytes[i] == 0xff && (bytes[i + 1] & 0xfe) == 0xf8
                    && parseHeader (bytes, i, info, nominal).firstSample >= 0)
                    headers.push_back (i);

            // Going backwards, the first whole frame is the answer. If the file is cut inside
            // frame 100 of 4096-sample frames, frame 99 closes at the header of 100 and the result
            // is 99 * 4096 + 4096 = 409600.
            for (auto h = headers.size(); h-- > 0;)
            {
                const auto frame = parseHeader (bytes, headers[h], info, nominal);

                // The end of the file, or one of the next few headers (a false one may lie between).
                auto whole = frameEndsAt (bytes, headers[h], bytes.size());

                for (auto next = h + 1; ! whole && next < headers.size() && next <= h + 3; ++next)
                    whole = frameEndsAt (bytes, headers[h], headers[next]);

                if (whole)
                    return frame.firstSample + frame.blockSize;
            }

            // The window already covered all the audio, so a larger one would read the same bytes.
            if (from == info.audioStart)
                break;
        }

        return -1;
    }();

    in.setPosition (restore);
    return result;
}
} // namespace keldaro

#include "engine/files/MpegFrames.h"

#include <cstring>

namespace keldaro
{
namespace
{
struct Header
{
    int version = 0;   // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
    int layer = 0;
    int sampleRate = 0;
    int frameBytes = 0;
    int samplesPerFrame = 0;
    bool mono = false;
    bool protectedByCrc = false;
};

bool parse (const juce::uint8* b, Header& header)
{
    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return false;

    const auto versionBits = (b[1] >> 3) & 3;
    const auto layerBits = (b[1] >> 1) & 3;
    const auto bitrateIndex = b[2] >> 4;
    const auto rateIndex = (b[2] >> 2) & 3;

    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;

    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    header.layer = 4 - layerBits;
    header.protectedByCrc = (b[1] & 1) == 0;
    header.mono = (b[3] >> 6) == 3;

    static const int rates[3] = { 44100, 48000, 32000 };
    header.sampleRate = rates[rateIndex] / (header.version == 1 ? 1 : header.version == 2 ? 2 : 4);

    static const int bitrates[5][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG-1 layer 1
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },    // MPEG-1 layer 2
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },     // MPEG-1 layer 3
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },    // MPEG-2 layer 1
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },         // MPEG-2 layers 2, 3
    };

    const auto row = header.version == 1 ? header.layer - 1 : header.layer == 1 ? 3 : 4;
    const auto bitrate = bitrates[row][bitrateIndex] * 1000;
    const auto padding = (b[2] >> 1) & 1;

    if (header.layer == 1)
    {
        header.samplesPerFrame = 384;
        header.frameBytes = (12 * bitrate / header.sampleRate + padding) * 4;
    }
    else
    {
        header.samplesPerFrame = header.layer == 3 && header.version != 1 ? 576 : 1152;
        header.frameBytes = (header.samplesPerFrame / 8) * bitrate / header.sampleRate + padding;
    }

    return header.frameBytes >= 4;
}

bool sameStream (const Header& a, const Header& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

bool readAt (juce::InputStream& in, juce::int64 position, void* destination, int size)
{
    return in.setPosition (position) && in.read (destination, size) == size;
}

// Where the audio starts: after an ID3v2 tag (and its footer), if there is one.
juce::int64 audioStart (juce::InputStream& in)
{
    juce::uint8 tag[10] = {};

    if (! readAt (in, 0, tag, 10) || std::memcmp (tag, "ID3", 3) != 0)
        return 0;

    juce::int64 size = 0;

    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (tag[i] & 0x7f);

    return 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
}

constexpr juce::int64 maxResyncBytes = 65536;
} // namespace

MpegFrames::Layout MpegFrames::scan (juce::InputStream& source, bool countFrames)
{
    Layout layout;
    const auto restore = source.getPosition();

    // The walk reads four bytes a frame, tens of thousands of times for a long file: through a
    // buffer, not one read of the file each.
    juce::BufferedInputStream in (&source, 1 << 16, false);
    const auto total = in.getTotalLength();
    auto position = audioStart (in);
    Header first;

    // The first header that the one after it confirms, near the start.
    for (const auto limit = position + maxResyncBytes; position + 4 <= total && position < limit; ++position)
    {
        juce::uint8 b[4] = {};
        Header next;

        if (readAt (in, position, b, 4) && parse (b, first))
        {
            juce::uint8 c[4] = {};

            // Confirmed by the next header, or the last frame of the file (whole or cut short).
            if (position + first.frameBytes + 4 > total
                || (readAt (in, position + first.frameBytes, c, 4) && parse (c, next) && sameStream (first, next)))
            {
                layout.foundFrame = true;
                break;
            }
        }
    }

    if (! layout.foundFrame)
    {
        source.setPosition (restore);
        return layout;
    }

    layout.samplesPerFrame = first.samplesPerFrame;

    // A Xing or Info frame sits after the first frame's side information.
    if (first.layer == 3)
    {
        const auto sideInfo = first.version == 1 ? (first.mono ? 17 : 32) : (first.mono ? 9 : 17);
        const auto tagAt = position + 4 + (first.protectedByCrc ? 2 : 0) + sideInfo;
        juce::uint8 tag[12] = {};

        if (tagAt + 12 <= position + first.frameBytes && readAt (in, tagAt, tag, 12)
            && (std::memcmp (tag, "Xing", 4) == 0 || std::memcmp (tag, "Info", 4) == 0)
            && (tag[7] & 1) != 0)
        {
            layout.infoCountOffset = tagAt + 8;
            layout.infoFrames = juce::ByteOrder::bigEndianInt (tag + 8);
        }
    }

    // The whole frames of the stream, to the end or to the first byte that is none of them.
    Header frame;

    for (auto at = position; (countFrames || layout.infoCountOffset >= 0) && at + 4 <= total;)
    {
        juce::uint8 b[4] = {};

        if (! readAt (in, at, b, 4) || ! parse (b, frame) || ! sameStream (first, frame) || at + frame.frameBytes > total)
            break;

        ++layout.wholeFrames;
        at += frame.frameBytes;
    }

    if (layout.infoCountOffset >= 0)
        layout.framesAfterInfo = std::max<juce::int64> (0, layout.wholeFrames - 1);

    source.setPosition (restore);
    return layout;
}
} // namespace keldaro

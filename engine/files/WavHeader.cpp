/*
 * Builds the fixed-size WAV header in one forward pass: the sizes are worked out first, then a
 * single write pointer moves through a zeroed array as the two helpers append tags and
 * little-endian numbers. The data size alone picks the RIFF or the RF64 layout, and both end on
 * the same byte. Nothing is kept between calls.
 */
#include "engine/files/WavHeader.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace keldaro
{
namespace
{
constexpr std::uint64_t rf64Threshold = 0x100000000ULL;

// Writes the low byte first whatever the host's byte order and moves the caller's pointer on;
// 0xfffe in two bytes gives fe, ff. Higher bytes are dropped.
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
} // namespace

std::array<std::uint8_t, WavHeader::size> WavHeader::make (int channels, double rate, int bits, std::uint64_t frames)
{
    // The zero fill matters: skipped stretches below are never written and must read as zeros.
    std::array<std::uint8_t, size> header {};
    // Stereo at 24 bits gives 2 * 24 / 8 = 6 bytes a frame.
    const auto frameBytes = (std::uint64_t) (channels * bits / 8);
    const auto dataSize = frameBytes * frames;
    const auto isRF64 = dataSize >= rf64Threshold;
    const auto isFloat = bits == 32;

    // RIFF and WAVE, 40 of format, the data chunk's header and its bytes, 36 of ds64 or JUNK.
    auto riffSize = (std::uint64_t) (4 + 8 + 40 + 8) + dataSize + (dataSize & 1) + (8 + 28);
    riffSize += riffSize & 1;

    auto* to = header.data();
    putTag (to, isRF64 ? "RF64" : "RIFF");
    // In RF64 the 32-bit sizes hold all ones, which sends a reader to the 64-bit ones in ds64.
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
    // A fractional rate loses its fraction here.
    putLittle (to, (std::uint32_t) (int) rate, 4);
    putLittle (to, (std::uint32_t) (int) ((double) frameBytes * rate), 4);
    putLittle (to, frameBytes, 2);
    putLittle (to, (std::uint64_t) bits, 2);

    if (isRF64)
    {
        static constexpr std::uint8_t guidTail[8] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // The extension's 22 bytes are 2 for valid bits, 4 for the mask and 16 for the subformat,
        // whose first field repeats the format code.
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
    // Both layouts must add up: 12 + 36 + 48 + 8 for RF64, 12 + 60 + 24 + 8 for RIFF, each 104.
    jassert (to == header.data() + header.size());
    return header;
}
} // namespace keldaro

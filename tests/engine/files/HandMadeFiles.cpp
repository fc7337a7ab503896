/*
 * Builds WAV, RF64 and AIFF images byte by byte in memory. Each maker first renders the sample
 * data from one fixed sequence, then writes the headers with sizes computed from that data, and
 * returns the whole as a memory block. The same layout therefore gives the same bytes every time.
 * A test can then overwrite single fields with put32 and put16 and store the image, whole or cut
 * short, with writeBytes.
 */
#include "tests/engine/files/HandMadeFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace keldaro::test
{
namespace
{
// Built in a vector: a memory block grows by exactly what is appended.
using Bytes = std::vector<uint8_t>;

// Copies exactly four characters, the size of a chunk name; shorter text would be read past its
// end.
void appendText (Bytes& bytes, const char* text) { bytes.insert (bytes.end(), text, text + 4); }
void appendBytes (Bytes& bytes, const Bytes& more) { bytes.insert (bytes.end(), more.begin(), more.end()); }

void appendLittle (Bytes& bytes, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back ((uint8_t) (value >> (8 * i)));
}

// Counts down so that the highest byte goes first: 18 in 4 bytes becomes 0, 0, 0, 18.
void appendBig (Bytes& bytes, uint64_t value, int count)
{
    for (int i = count; --i >= 0;)
        bytes.push_back ((uint8_t) (value >> (8 * i)));
}

juce::MemoryBlock toBlock (const Bytes& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); }

// Sample n of the fixed sequence, as a signed value of the given width.
int64_t sampleValue (int bits, int n)
{
    const auto max = (int64_t) ((uint64_t) 1 << (bits - 1)) - 1;
    const auto min = -max - 1;

    // The order settles ties: sample 0 divides by all three and is the maximum. For 16 bits,
    // sample 97 is 32767, 89 is -32768 and 83 is 0.
    if (n % 97 == 0) return max;
    if (n % 89 == 0) return min;
    if (n % 83 == 0) return 0;

    auto x = (uint64_t) (uint32_t) n * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    // The remainder is below the number of values of the width, 65536 for 16 bits, so the sum
    // stays between min and max.
    return min + (int64_t) (x % (uint64_t) (max - min + 1));
}

Bytes samples (const PcmLayout& layout, bool bigEndian, bool unsigned8)
{
    Bytes bytes;
    const auto width = layout.bits / 8;

    for (int i = 0; i < layout.frames * layout.channels; ++i)
    {
        auto value = layout.floatingPoint ? 0 : sampleValue (layout.bits, i);

        if (layout.floatingPoint)
        {
            // A 24-bit value fits a float's mantissa exactly, so 32 and 64-bit files hold the same
            // numbers.
            const auto x = (double) sampleValue (24, i) / 8388608.0;
            const auto f = (float) x;
            // Starts at zero because a 32-bit float fills only four of the eight bytes.
            uint64_t pattern = 0;

            if (layout.bits == 64)
                std::memcpy (&pattern, &x, 8);
            else
                std::memcpy (&pattern, &f, 4);

            value = (int64_t) pattern;
        }
        else if (layout.bits == 8 && unsigned8)
            value += 128;

        // Writes only the low width bytes, so the sign extension of a negative value is dropped
        // and its two's complement form remains.
        if (bigEndian)
            appendBig (bytes, (uint64_t) value, width);
        else
            appendLittle (bytes, (uint64_t) value, width);
    }

    return bytes;
}

void appendFmt (Bytes& bytes, const PcmLayout& layout)
{
    const auto blockAlign = layout.channels * layout.bits / 8;
    appendText (bytes, "fmt ");
    appendLittle (bytes, 16, 4);
    // Format tag 3 stands for IEEE floats, 1 for integer PCM.
    appendLittle (bytes, layout.floatingPoint ? 3 : 1, 2);
    appendLittle (bytes, (uint64_t) layout.channels, 2);
    appendLittle (bytes, (uint64_t) layout.sampleRate, 4);
    appendLittle (bytes, (uint64_t) (layout.sampleRate * blockAlign), 4);
    appendLittle (bytes, (uint64_t) blockAlign, 2);
    appendLittle (bytes, (uint64_t) layout.bits, 2);
}
} // namespace

juce::MemoryBlock makeWav (const PcmLayout& layout)
{
    const auto data = samples (layout, false, true);
    Bytes bytes;
    appendText (bytes, "RIFF");
    // 36 is "WAVE" (4), the fmt chunk (24) and the data chunk's header (8). The pad byte counts
    // here but not in the data size: 3 data bytes give 40 here and 3 there.
    appendLittle (bytes, 36 + data.size() + (data.size() & 1), 4);
    appendText (bytes, "WAVE");
    appendFmt (bytes, layout);
    appendText (bytes, "data");
    appendLittle (bytes, data.size(), 4);
    appendBytes (bytes, data);

    if (data.size() & 1)
        appendLittle (bytes, 0, 1);

    return toBlock (bytes);
}

juce::MemoryBlock makeRf64 (const PcmLayout& layout)
{
    const auto data = samples (layout, false, true);
    Bytes bytes;
    appendText (bytes, "RF64");
    appendLittle (bytes, 0xffffffff, 4);
    appendText (bytes, "WAVE");
    appendText (bytes, "ds64");
    // Three 8-byte fields and the 4-byte table count.
    appendLittle (bytes, 28, 4);
    appendLittle (bytes, 4 + 36 + 24 + data.size(), 8); // RIFF size
    appendLittle (bytes, data.size(), 8);              // data size
    appendLittle (bytes, (uint64_t) layout.frames, 8);     // sample count
    appendLittle (bytes, 0, 4);                            // no table
    appendFmt (bytes, layout);
    appendText (bytes, "data");
    appendLittle (bytes, 0xffffffff, 4);
    appendBytes (bytes, data);
    return toBlock (bytes);
}

juce::MemoryBlock makeAiff (const PcmLayout& layout)
{
    const auto data = samples (layout, true, false);

    // The rate as an 80-bit extended float.
    const auto exponent = (int) std::floor (std::log2 ((double) layout.sampleRate));
    // Shifts the leading one up to bit 63, as this format stores it explicitly. For 44100 the
    // exponent is 15, the shift 48 and the stored exponent 16398.
    const auto mantissa = (uint64_t) layout.sampleRate << (63 - exponent);

    Bytes bytes;
    appendText (bytes, "FORM");
    // "AIFF" (4), the COMM chunk (8 + 18) and the SSND header with its offset and block size
    // fields (8 + 8).
    appendBig (bytes, 4 + 26 + 16 + data.size(), 4);
    appendText (bytes, "AIFF");
    appendText (bytes, "COMM");
    appendBig (bytes, 18, 4);
    appendBig (bytes, (uint64_t) layout.channels, 2);
    appendBig (bytes, (uint64_t) layout.frames, 4);
    appendBig (bytes, (uint64_t) layout.bits, 2);
    appendBig (bytes, (uint64_t) (16383 + exponent), 2);
    appendBig (bytes, mantissa, 8);
    appendText (bytes, "SSND");
    appendBig (bytes, 8 + data.size(), 4);
    appendBig (bytes, 0, 4);
    appendBig (bytes, 0, 4);
    appendBytes (bytes, data);
    return toBlock (bytes);
}

// The caller must keep offset + 4 within the image; only those four bytes change, never the size.
void put32 (juce::MemoryBlock& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (char) (uint8_t) (value >> (8 * i));
}

void put16 (juce::MemoryBlock& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = (char) (uint8_t) value;
    bytes[offset + 1] = (char) (uint8_t) (value >> 8);
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes, size_t count)
{
    file.getParentDirectory().createDirectory();
    // A count beyond the image, as the default is, writes all of it.
    return file.replaceWithData (bytes.getData(), std::min (count, bytes.getSize()));
}
} // namespace keldaro::test

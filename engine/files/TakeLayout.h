#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace keldaro
{
// What the recorder needs to know of the file a format writer produces, so that the file can be
// left readable however the recording ends: where the file may end (after a whole WAV frame, a
// whole FLAC frame, a whole Ogg page), how many sample frames it then holds, and the header
// bytes that say so (a WAV's sizes, a FLAC stream's total; an Ogg stream needs none).
//
// It reads the bytes as the writer appends them (`observe`, one call per write of the writer:
// JUCE's FLAC writer hands over each frame in one write, its Ogg writer each page's header in
// one), and answers for any length of the file that reached the disk. A layout that does not
// find the header it expects at the start never patches anything.
class TakeLayout
{
public:
    enum class Kind
    {
        wav,
        flac,
        ogg
    };

    TakeLayout (Kind kind, int numChannels, double sampleRate, int bitsPerSample);

    // Bytes the writer appended at `offset` (always the end of what came before).
    void observe (juce::int64 offset, const void* data, size_t numBytes);

    // The longest length not beyond `bytes` at which the file ends whole, with the sample
    // frames it holds then. `bytes` is at least the length of the last answer.
    struct Whole
    {
        juce::int64 bytes = 0;
        juce::int64 frames = 0;
    };

    Whole wholeUpTo (juce::int64 bytes) const;

    // Everything up to `whole.bytes` is on the disk: the observations before it are no longer
    // needed.
    void settle (const Whole& whole);

    // The header bytes to write at `offset` for a file that ends at `whole`; none when the
    // format keeps no length or the header was not the one expected.
    struct Patch
    {
        juce::int64 offset = 0;
        std::vector<std::uint8_t> bytes;
    };

    Patch headerFor (const Whole& whole) const;

private:
    struct Unit
    {
        juce::int64 start = 0;      // where it begins in the file
        juce::int64 end = -1;       // where it ends, when its own header says (an Ogg page)
        juce::int64 framesAtEnd = 0;
    };

    void observeHeader (const std::uint8_t* data, size_t numBytes);
    void observeFlacFrame (juce::int64 offset, const std::uint8_t* data, size_t numBytes);
    void observeOggPage (juce::int64 offset, const std::uint8_t* data, size_t numBytes);

    Kind kind;
    int numChannels;
    double sampleRate;
    int bitsPerSample;
    int bytesPerFrame;

    bool headerKnown = false;        // the start of the file was the header this layout expects
    juce::int64 headerEnd = 0;       // where the audio starts (WAV) or the first frame may start
    std::vector<std::uint8_t> start; // the first bytes of the file, until the header is known
    std::uint8_t flacBitsNibble = 0; // the STREAMINFO byte that also holds the top of the total
    int flacBlockSize = 0;           // a fixed-blocksize stream's frame length

    // Units that began after the last settled length, in order, and the last settled answer.
    std::vector<Unit> units;
    juce::int64 unitsEnd = 0;        // the end of the last observed write
    Whole settled;
};
} // namespace keldaro

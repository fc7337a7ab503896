#pragma once

#include <array>
#include <cstdint>

namespace keldaro
{
// JUCE 7's 104-byte WAV header for this many sample frames of PCM (or 32-bit float): RIFF with
// a JUNK chunk that keeps room for RF64's ds64, RF64 once the data reach 4 GiB, so the header
// never changes size. Stereo and mono only. The recorder makes its takes' headers true with it,
// and the export's 24-bit writer writes it.
struct WavHeader
{
    static constexpr int size = 104;
    static std::array<std::uint8_t, size> make (int numChannels, double sampleRate, int bitsPerSample, std::uint64_t frames);
};
} // namespace keldaro

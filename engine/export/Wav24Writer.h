#pragma once

#include "engine/files/WavHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>

namespace keldaro
{
// The export's WAV writer: 24-bit PCM, mono or stereo. It writes exactly the bytes JUCE's
// WavAudioFormatWriter writes for the same samples (the same 104-byte header with its JUNK
// chunk, RF64 past 4 GiB, the same rounding and clipping of float samples), but converts and
// packs float blocks itself into a fixed buffer, so no write allocates.
class Wav24Writer : public juce::AudioFormatWriter
{
public:
    // Takes the stream over, as JUCE's writers do, and writes the header at once.
    Wav24Writer (juce::OutputStream* stream, double sampleRate, int numChannels);

    // Writes the final header; the base class then deletes the stream.
    ~Wav24Writer() override;

    // 32-bit integer samples as JUCE's writers take them (a null channel writes silence).
    bool write (const int** samples, int numSamples) override;

    // Float samples: at most 1 becomes full scale, beyond that clipped. Allocates nothing.
    bool writeFloats (const float* const* channels, int numSamples);

    bool flush() override;

    static constexpr int headerSize = WavHeader::size;

private:
    static constexpr int maxChannels = 2;
    static constexpr int bytesPerSample = 3;
    static constexpr int packFrames = 2048;

    template <typename Pack>
    bool writeInPieces (int numSamples, Pack&& pack);
    bool writePacked (int numSamples);
    void writeHeader();

    std::array<std::uint8_t, (size_t) (packFrames * maxChannels * bytesPerSample + 1)> packed {};
    juce::uint64 framesWritten = 0;
    juce::int64 headerPosition = 0;
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Wav24Writer)
};
} // namespace keldaro

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace keldaro::test
{
// Byte images of small PCM files, built by hand so that a test can damage exactly one field.
// The samples are a fixed pseudo-random sequence over the whole range of the width, its
// extremes included.
struct PcmLayout
{
    int bits = 16;
    int channels = 2;
    int sampleRate = 44100;
    int frames = 1000;
    bool floatingPoint = false; // 32 or 64-bit IEEE floats in (-1, 1) instead of integers
};

// The canonical 44-byte header: "RIFF" size "WAVE", a 16-byte fmt chunk, then data at byte 44.
// 8-bit samples are unsigned, as WAV has them.
juce::MemoryBlock makeWav (const PcmLayout& layout);

// RF64: the RIFF and data sizes are 0xffffffff and the real ones are in a ds64 chunk.
juce::MemoryBlock makeRf64 (const PcmLayout& layout);

// AIFF with COMM and SSND chunks, big-endian signed samples.
juce::MemoryBlock makeAiff (const PcmLayout& layout);

// Little-endian field writers for damaging an image.
void put32 (juce::MemoryBlock& bytes, size_t offset, uint32_t value);
void put16 (juce::MemoryBlock& bytes, size_t offset, uint16_t value);

// Offsets in a makeWav image.
namespace wavOffsets
{
constexpr size_t riffSize = 4, fmtSize = 16, formatTag = 20, channels = 22, blockAlign = 32,
                 bitsPerSample = 34, dataSize = 40, data = 44;
}

// The bytes, or the first count of them, written to a file.
bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes, size_t count = SIZE_MAX);
} // namespace keldaro::test

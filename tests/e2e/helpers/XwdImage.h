#pragma once

// Screenshots of a window for the end-to-end checks, as xwd takes them.

#include <juce_graphics/juce_graphics.h>

namespace keldaro::e2e
{
// An xwd dump (X Window Dump, version 7) of a true-colour window: a big-endian header of 25
// 32-bit fields and the window's name, the colour map, then the rows of pixels.
inline bool readXwd (const juce::File& file, juce::Image& image)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() < 100)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto field = [bytes] (int i) { return juce::ByteOrder::bigEndianInt (bytes + 4 * i); };

    const auto headerSize = field (0), version = field (1), format = field (2), width = field (4), height = field (5);
    const auto byteOrder = field (7), bitsPerPixel = field (11), bytesPerLine = field (12);
    const juce::uint32 masks[3] = { field (14), field (15), field (16) };
    const auto colours = field (19);
    const auto pixelsAt = (size_t) headerSize + 12 * (size_t) colours;

    if (version != 7 || format != 2 || bitsPerPixel != 32 || width == 0 || height == 0
        || pixelsAt + (size_t) bytesPerLine * height > data.getSize())
        return false;

    const auto channel = [] (juce::uint32 pixel, juce::uint32 mask)
    {
        if (mask == 0)
            return (juce::uint8) 0;

        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;

        return (juce::uint8) (((pixel & mask) >> shift) * 255u / (mask >> shift));
    };

    image = juce::Image (juce::Image::RGB, (int) width, (int) height, false);

    for (juce::uint32 y = 0; y < height; ++y)
        for (juce::uint32 x = 0; x < width; ++x)
        {
            const auto* p = bytes + pixelsAt + (size_t) y * bytesPerLine + 4 * (size_t) x;
            const auto pixel = byteOrder == 0 ? juce::ByteOrder::littleEndianInt (p) : juce::ByteOrder::bigEndianInt (p);
            image.setPixelAt ((int) x, (int) y, juce::Colour (channel (pixel, masks[0]), channel (pixel, masks[1]),
                                                              channel (pixel, masks[2])));
        }

    return true;
}
} // namespace keldaro::e2e

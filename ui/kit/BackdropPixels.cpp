#include "ui/kit/BackdropPixels.h"

#include "ui/kit/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace keldaro
{
namespace
{
    // Pixels are handled as whole 32-bit premultiplied ARGB words (JUCE's PixelARGB), two
    // channels at a time in the 16-bit halves of a word, as JUCE's renderer handles them.
    using Word = juce::uint32;

    constexpr Word evenMask = 0x00FF00FFu;

    inline Word evenBytes (Word p) noexcept { return p & evenMask; }
    inline Word oddBytes (Word p) noexcept { return (p >> 8) & evenMask; }

    inline Word clampHalves (Word x) noexcept
    {
        // A half that went past 255 has its ninth bit set: saturate it to 255.
        return (x | (0x01000100u - ((x >> 8) & 0x00010001u))) & evenMask;
    }

    // JUCE's premultiplied "over" (PixelARGB::blend): each channel becomes source + target x
    // (256 - source alpha) / 256, at most 255.
    inline Word over (Word target, Word source) noexcept
    {
        const auto inverse = 0x100u - (source >> 24);
        const auto rb = evenBytes (source) + ((evenBytes (target) * inverse) >> 8 & evenMask);
        const auto ag = oddBytes (source) + ((oddBytes (target) * inverse) >> 8 & evenMask);
        return clampHalves (rb) | (clampHalves (ag) << 8);
    }

    // Every channel times level / 256 (level 0 to 256).
    inline Word scaled (Word p, Word level) noexcept
    {
        return ((evenBytes (p) * level) >> 8 & evenMask) | ((oddBytes (p) * level) & 0xFF00FF00u);
    }

    // Where each target pixel along one axis takes its source from: the two source pixels, the
    // weight of the second in 256ths, and how much of the pixel the destination covers (256 =
    // all of it). JUCE samples a pixel's centre, half a source pixel back, in 256ths.
    struct Axis
    {
        int first = 0, end = 0;
        std::vector<int> low, high;
        std::vector<juce::uint32> weight, coverage;

        int size() const noexcept { return end - first; }
    };

    Axis mapAxis (int sourceSize, double start, double length, int targetSize)
    {
        Axis axis;

        if (sourceSize <= 0 || ! (length > 0.0) || ! std::isfinite (start + length))
            return axis;

        axis.first = juce::jlimit (0, targetSize, (int) std::floor (start));
        axis.end = juce::jlimit (axis.first, targetSize, (int) std::ceil (start + length));
        const auto step = (double) sourceSize / length;

        for (int p = axis.first; p < axis.end; ++p)
        {
            const auto hiRes = (int) std::floor (((double) p + 0.5 - start) * step * 256.0) - 128;
            const auto low = hiRes >= 0 ? hiRes / 256 : -((255 - hiRes) / 256);
            axis.low.push_back (juce::jlimit (0, sourceSize - 1, low));
            axis.high.push_back (juce::jlimit (0, sourceSize - 1, low + 1));
            axis.weight.push_back ((juce::uint32) (hiRes - low * 256));

            const auto covered = std::min ((double) p + 1.0, start + length) - std::max ((double) p, start);
            axis.coverage.push_back ((juce::uint32) juce::jlimit (0, 256, juce::roundToInt (covered * 256.0)));
        }

        return axis;
    }

    // One source row as premultiplied ARGB words (an RGB source opaque), or as the bytes of a
    // single-channel mask.
    void loadRow (const juce::Image::BitmapData& source, int y, bool words, void* out)
    {
        const auto* line = source.getLinePointer (y);

        if (! words)
        {
            auto* bytes = static_cast<juce::uint8*> (out);

            for (int x = 0; x < source.width; ++x)
                bytes[x] = line[x * source.pixelStride + (source.pixelFormat == juce::Image::ARGB ? juce::PixelARGB::indexA : 0)];

            return;
        }

        auto* pixels = static_cast<Word*> (out);

        switch (source.pixelFormat)
        {
            case juce::Image::ARGB:
                std::memcpy (pixels, line, (size_t) source.width * 4);
                break;

            case juce::Image::RGB:
                for (int x = 0; x < source.width; ++x)
                {
                    const auto* p = line + x * source.pixelStride;
                    pixels[x] = 0xFF000000u | ((Word) p[juce::PixelRGB::indexR] << 16)
                              | ((Word) p[juce::PixelRGB::indexG] << 8) | (Word) p[juce::PixelRGB::indexB];
                }
                break;

            case juce::Image::SingleChannel:
            case juce::Image::UnknownFormat:
            default:
                for (int x = 0; x < source.width; ++x)
                    pixels[x] = 0x01010101u * line[x * source.pixelStride];
                break;
        }
    }

    // Filters one loaded row across: each target pixel mixes its two source pixels. A word's
    // four channels go into the four 16-bit lanes of a 64-bit word, where a weighted byte
    // (below 65536) cannot spill into its neighbour.
    void filterWords (const Word* row, const Axis& across, juce::uint16* out)
    {
        const auto spread = [] (Word p)
        {
            auto x = (juce::uint64) p;
            x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
            x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
            return x;
        };

        for (int k = 0; k < across.size(); ++k)
        {
            const auto w = (juce::uint64) across.weight[(size_t) k];
            const auto lanes = spread (row[across.low[(size_t) k]]) * (256u - w) + spread (row[across.high[(size_t) k]]) * w;
            std::memcpy (out + 4 * k, &lanes, sizeof (lanes));
        }
    }

    void filterBytes (const juce::uint8* row, const Axis& across, juce::uint16* out)
    {
        for (int k = 0; k < across.size(); ++k)
        {
            const auto w = across.weight[(size_t) k];
            out[k] = (juce::uint16) (row[across.low[(size_t) k]] * (256u - w) + row[across.high[(size_t) k]] * w);
        }
    }

    // Mixes two filtered rows down: (upper x (256 - w) + lower x w) / 65536, rounded.
    KELDARO_WIDE_VECTORS void mixLanes (const juce::uint16* __restrict upper, const juce::uint16* __restrict lower,
                                        juce::uint32 w, juce::uint8* __restrict out, size_t lanes)
    {
        for (size_t i = 0; i < lanes; ++i)
            out[i] = (juce::uint8) ((upper[i] * (256u - w) + lower[i] * w + 0x8000u) >> 16);
    }

    // Bilinear resampling of source into destination, one target row at a time: each source
    // row needed is filtered across once, then two of them are mixed down. JUCE's own filter
    // weighs the four pixels by the products of these same weights, so the results are its
    // results. apply receives the target row, the first target column, the count, the
    // resampled pixels (words, or bytes of a mask) and the coverage of each (0 to 256).
    template <typename Apply>
    void resample (const juce::Image& sourceImage, const juce::Image& target, juce::Rectangle<double> destination,
                   bool words, Apply&& apply)
    {
        if (! sourceImage.isValid() || ! target.isValid())
            return;

        const juce::Image::BitmapData source (sourceImage, juce::Image::BitmapData::readOnly);
        const auto across = mapAxis (source.width, destination.getX(), destination.getWidth(), target.getWidth());
        const auto down = mapAxis (source.height, destination.getY(), destination.getHeight(), target.getHeight());

        if (across.size() == 0 || down.size() == 0)
            return;

        const auto count = (size_t) across.size();
        const auto lanes = words ? count * 4 : count;

        // Drawn at its own size on whole pixels, the source needs no filtering: its rows are
        // copied as they are.
        if (destination == juce::Rectangle<double> (destination.getX(), destination.getY(), source.width, source.height)
            && destination.getX() == std::floor (destination.getX()) && destination.getY() == std::floor (destination.getY()))
        {
            std::vector<Word> row ((size_t) source.width);
            std::vector<juce::uint32> full (count, 256u);
            const auto left = across.first - (int) destination.getX();

            for (int k = 0; k < down.size(); ++k)
            {
                loadRow (source, down.low[(size_t) k], words, row.data());
                const auto* start = words ? (const void*) (row.data() + left)
                                          : (const void*) (reinterpret_cast<const juce::uint8*> (row.data()) + left);
                apply (down.first + k, across.first, across.size(), start, full.data());
            }

            return;
        }

        std::vector<Word> sourceRow ((size_t) source.width);
        std::vector<juce::uint16> filtered[2] { std::vector<juce::uint16> (lanes), std::vector<juce::uint16> (lanes) };
        int filteredRow[2] = { -1, -1 };
        std::vector<Word> mixed (count);
        std::vector<juce::uint32> coverage (count);

        const auto rowFor = [&] (int sourceY, int keep) -> const juce::uint16*
        {
            for (int slot = 0; slot < 2; ++slot)
                if (filteredRow[slot] == sourceY)
                    return filtered[slot].data();

            const auto slot = filteredRow[0] == keep ? 1 : 0;
            loadRow (source, sourceY, words, sourceRow.data());

            if (words)
                filterWords (sourceRow.data(), across, filtered[slot].data());
            else
                filterBytes (reinterpret_cast<const juce::uint8*> (sourceRow.data()), across, filtered[slot].data());

            filteredRow[slot] = sourceY;
            return filtered[slot].data();
        };

        for (int k = 0; k < down.size(); ++k)
        {
            const auto top = down.low[(size_t) k], bottom = down.high[(size_t) k];
            const auto* upper = rowFor (top, bottom);
            const auto* lower = rowFor (bottom, top);
            mixLanes (upper, lower, down.weight[(size_t) k], reinterpret_cast<juce::uint8*> (mixed.data()), lanes);

            const auto rowCoverage = down.coverage[(size_t) k];

            for (size_t x = 0; x < count; ++x)
                coverage[x] = (across.coverage[x] * rowCoverage) >> 8;

            apply (down.first + k, across.first, across.size(), mixed.data(), coverage.data());
        }
    }

    // source pixels over a row of target pixels, each at its coverage.
    KELDARO_WIDE_VECTORS void overRow (Word* __restrict target, const Word* __restrict source,
                                       const juce::uint32* __restrict coverage, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            const auto s = coverage[k] >= 256 ? source[k] : scaled (source[k], coverage[k]);
            target[k] = (s >> 24) == 255 ? s : over (target[k], s);
        }
    }

    // One colour over a row, at levels 0 to 256.
    KELDARO_WIDE_VECTORS void colourRow (Word* __restrict target, Word colour, const juce::uint32* __restrict levels,
                                         int count)
    {
        for (int k = 0; k < count; ++k)
            target[k] = over (target[k], scaled (colour, levels[k]));
    }

    KELDARO_WIDE_VECTORS void tintRow (Word* __restrict target, Word colour, int count)
    {
        for (int k = 0; k < count; ++k)
            target[k] = over (target[k], colour);
    }

    // An even grain below one level (in 65536ths) that depends only on the pixel.
    inline juce::uint32 grainAt (juce::uint32 x, juce::uint32 y) noexcept
    {
        auto h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return h & 0xFFFFu;
    }

    // The strength of the glow along one row (0 to 65536), from each pixel's distance to the
    // centre in reaches.
    KELDARO_WIDE_VECTORS void glowStrengths (float firstX, float step, float dySquared, float alpha,
                                             juce::uint32* __restrict out, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            const auto dx = firstX + step * (float) k;
            const auto fade = std::max (0.0f, 1.0f - std::sqrt (dx * dx + dySquared));
            out[k] = (juce::uint32) (alpha * fade * 65536.0f);
        }
    }

    // The glow's premultiplied channels over a row: each channel becomes colour x strength +
    // channel x (1 - strength), plus a grain below one level before the fraction is dropped.
    KELDARO_WIDE_VECTORS void glowRow (juce::uint8* __restrict pixels, const juce::uint32* __restrict strength,
                                       const juce::uint32* __restrict channel, int firstX, int y, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            const auto a = strength[k];
            const auto grain = grainAt ((juce::uint32) (firstX + k), (juce::uint32) y);
            auto* p = pixels + 4 * k;

            for (int c = 0; c < 4; ++c)
                p[c] = (juce::uint8) std::min (255u, (channel[c] * a + p[c] * (65536u - a) + grain) >> 16);
        }
    }

    bool isWordImage (const juce::Image& image) { return image.isValid() && image.getFormat() == juce::Image::ARGB; }
} // namespace

void drawScaledOver (juce::Image& target, const juce::Image& source, juce::Rectangle<double> destination)
{
    if (! isWordImage (target))
        return;

    juce::Image::BitmapData bitmap (target, juce::Image::BitmapData::readWrite);

    resample (source, target, destination, true,
              [&] (int y, int firstX, int count, const void* pixels, const juce::uint32* coverage)
              {
                  overRow (reinterpret_cast<Word*> (bitmap.getLinePointer (y)) + firstX, static_cast<const Word*> (pixels),
                           coverage, count);
              });
}

void fillThroughMask (juce::Image& target, const juce::Image& mask, juce::Rectangle<double> destination,
                      juce::Colour colour)
{
    if (! isWordImage (target))
        return;

    juce::Image::BitmapData bitmap (target, juce::Image::BitmapData::readWrite);
    const auto premultiplied = colour.getPixelARGB().getNativeARGB();
    std::vector<juce::uint32> levels;

    resample (mask, target, destination, false,
              [&] (int y, int firstX, int count, const void* mixed, const juce::uint32* coverage)
              {
                  const auto* values = static_cast<const juce::uint8*> (mixed);
                  levels.resize ((size_t) count);

                  // As in JUCE, a mask level of 255 lays the whole colour, any other level that
                  // many 256ths of it.
                  for (int k = 0; k < count; ++k)
                  {
                      const auto level = (values[k] * coverage[k]) >> 8;
                      levels[(size_t) k] = level >= 255 ? 256u : level;
                  }

                  colourRow (reinterpret_cast<Word*> (bitmap.getLinePointer (y)) + firstX, premultiplied,
                             levels.data(), count);
              });
}

void fillOver (juce::Image& target, juce::Colour colour)
{
    if (! isWordImage (target))
        return;

    juce::Image::BitmapData bitmap (target, juce::Image::BitmapData::readWrite);
    const auto premultiplied = colour.getPixelARGB().getNativeARGB();

    for (int y = 0; y < bitmap.height; ++y)
        tintRow (reinterpret_cast<Word*> (bitmap.getLinePointer (y)), premultiplied, bitmap.width);
}

void addSoftGlow (juce::Image& target, float scale, juce::Colour colour, float centreX, float centreY,
                  float radiusX, float radiusY)
{
    if (! isWordImage (target) || ! (scale > 0.0f) || ! (radiusX > 0.0f) || ! (radiusY > 0.0f))
        return;

    juce::Image::BitmapData bitmap (target, juce::Image::BitmapData::readWrite);
    const auto reachX = 0.7f * radiusX, reachY = 0.7f * radiusY;
    const auto bound = [] (float v, int limit) { return juce::jlimit (0, limit, (int) std::floor (v)); };
    const auto left = bound ((centreX - reachX) * scale - 1.0f, bitmap.width);
    const auto right = bound ((centreX + reachX) * scale + 2.0f, bitmap.width);
    const auto top = bound ((centreY - reachY) * scale - 1.0f, bitmap.height);
    const auto bottom = bound ((centreY + reachY) * scale + 2.0f, bitmap.height);

    if (right <= left || bottom <= top)
        return;

    juce::uint32 channel[4];
    channel[juce::PixelARGB::indexB] = colour.getBlue();
    channel[juce::PixelARGB::indexG] = colour.getGreen();
    channel[juce::PixelARGB::indexR] = colour.getRed();
    channel[juce::PixelARGB::indexA] = 255;

    std::vector<juce::uint32> strength ((size_t) (right - left));
    // Gradients are evaluated at the pixels' corners, as JUCE evaluates them.
    const auto firstX = ((float) left / scale - centreX) / reachX;
    const auto step = 1.0f / (scale * reachX);

    for (int y = top; y < bottom; ++y)
    {
        const auto dy = ((float) y / scale - centreY) / reachY;
        glowStrengths (firstX, step, dy * dy, colour.getFloatAlpha(), strength.data(), right - left);
        glowRow (bitmap.getLinePointer (y) + left * 4, strength.data(), channel, left, y, right - left);
    }
}
} // namespace keldaro

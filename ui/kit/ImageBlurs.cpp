#include "ui/kit/ImageBlurs.h"

#include "ui/kit/WideVectors.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace keldaro
{
namespace
{
    // Lines are blurred side by side in strips of this many, one byte of each per step.
    constexpr int stripLanes = 1024;

    using Run = std::pair<int, int>;

    // The three-pixel mean of one line position in every lane of a strip.
    inline juce::uint8 mean (unsigned a, unsigned b, unsigned c) noexcept
    {
        return (juce::uint8) ((a + b + c + 1u) / 3u);
    }

    // The positions along a strip that any pass can change. A position keeps its value through
    // every pass when all positions within passes of it hold the same value, unless that
    // stretch reaches an end of the line holding anything but 0 (an end pixel has only one
    // neighbour, so only 0 and 1 survive there). Everything else is collected into runs.
    void findChangingRuns (const juce::uint8* data, int lanes, int length, int stride, int passes,
                           std::vector<Run>& runs)
    {
        runs.clear();

        const auto add = [&] (int from, int to)
        {
            from = std::max (from, 0);
            to = std::min (to, length - 1);

            if (from > to)
                return;

            if (! runs.empty() && from <= runs.back().second + 1)
                runs.back().second = std::max (runs.back().second, to);
            else
                runs.emplace_back (from, to);
        };

        const auto anyAboveZero = [&] (int position)
        {
            const auto* row = data + position * stride;
            return std::any_of (row, row + lanes, [] (juce::uint8 v) { return v != 0; });
        };

        if (anyAboveZero (0))
            add (0, passes);

        for (int j = 0; j + 1 < length; ++j)
            if (std::memcmp (data + j * stride, data + (j + 1) * stride, (size_t) lanes) != 0)
                add (j - passes, j + 1 + passes);

        if (anyAboveZero (length - 1))
            add (length - 1 - passes, length - 1);
    }

    // passes passes over one run of a strip. The positions just outside the run never change,
    // so they serve as its fixed neighbours. previous holds lanes bytes of scratch: the line
    // position above, as it was before the pass.
    KELDARO_WIDE_VECTORS void blurRun (juce::uint8* data, int lanes, int length, int stride, Run run, int passes, juce::uint8* previous)
    {
        const auto [first, last] = run;

        for (int pass = 0; pass < passes; ++pass)
        {
            if (first > 0)
                std::memcpy (previous, data + (first - 1) * stride, (size_t) lanes);

            for (int y = first; y <= last; ++y)
            {
                auto* __restrict row = data + y * stride;
                auto* __restrict above = previous;

                if (y == 0)
                {
                    const auto* __restrict below = row + stride;

                    for (int x = 0; x < lanes; ++x)
                    {
                        const auto old = row[x];
                        row[x] = mean (old, below[x], 0u);
                        above[x] = old;
                    }
                }
                else if (y == length - 1)
                {
                    for (int x = 0; x < lanes; ++x)
                        row[x] = mean (above[x], row[x], 0u);
                }
                else
                {
                    const auto* __restrict below = row + stride;

                    for (int x = 0; x < lanes; ++x)
                    {
                        const auto old = row[x];
                        row[x] = mean (above[x], old, below[x]);
                        above[x] = old;
                    }
                }
            }
        }
    }

    // passes passes along the columns of an image (width lanes, height positions), strip by
    // strip of side-by-side columns.
    void blurColumns (juce::uint8* data, int width, int height, int stride, int passes)
    {
        std::vector<juce::uint8> previous ((size_t) stripLanes);
        std::vector<Run> runs;

        for (int x0 = 0; x0 < width; x0 += stripLanes)
        {
            const auto lanes = std::min (stripLanes, width - x0);
            findChangingRuns (data + x0, lanes, height, stride, passes, runs);

            for (const auto& run : runs)
                blurRun (data + x0, lanes, height, stride, run, passes, previous.data());
        }
    }

    template <int pixelBytes>
    void transposePixels (const juce::uint8* source, int width, int height, int sourceStride, juce::uint8* target,
                          int targetStride)
    {
        constexpr int block = 32;

        for (int y0 = 0; y0 < height; y0 += block)
            for (int x0 = 0; x0 < width; x0 += block)
                for (int y = y0; y < std::min (y0 + block, height); ++y)
                    for (int x = x0; x < std::min (x0 + block, width); ++x)
                        std::memcpy (target + x * targetStride + y * pixelBytes,
                                     source + y * sourceStride + x * pixelBytes, (size_t) pixelBytes);
    }

    // Copies a width x height image of pixelBytes-byte pixels into target with rows and
    // columns swapped.
    void transpose (const juce::uint8* source, int width, int height, int sourceStride, int pixelBytes,
                    juce::uint8* target, int targetStride)
    {
        switch (pixelBytes)
        {
            case 1:  transposePixels<1> (source, width, height, sourceStride, target, targetStride); break;
            case 3:  transposePixels<3> (source, width, height, sourceStride, target, targetStride); break;
            case 4:  transposePixels<4> (source, width, height, sourceStride, target, targetStride); break;
            default: jassertfalse; break;
        }
    }

    // One pass of the nine-pixel mean down the columns of lanes bytes side by side (every
    // channel of every pixel of a row is a lane of its own). The line is kept as it was before
    // the pass in original; the running sums of every lane advance together.
    void meanOfNineDownColumns (juce::uint8* data, int lanes, int height, int stride,
                                std::vector<juce::uint8>& original, std::vector<juce::uint16>& sums)
    {
        original.resize ((size_t) lanes * (size_t) height);
        sums.resize ((size_t) lanes);

        for (int y = 0; y < height; ++y)
            std::memcpy (original.data() + (size_t) y * (size_t) lanes, data + y * stride, (size_t) lanes);

        const auto line = [&] (int position)
        { return original.data() + (size_t) juce::jlimit (0, height - 1, position) * (size_t) lanes; };

        {
            const auto* first = line (0);
            auto* __restrict sum = sums.data();

            for (int x = 0; x < lanes; ++x)
                sum[x] = (juce::uint16) (5 * first[x]);

            for (int i = 1; i <= 4; ++i)
            {
                const auto* next = line (i);

                for (int x = 0; x < lanes; ++x)
                    sum[x] = (juce::uint16) (sum[x] + next[x]);
            }
        }

        for (int y = 0; y < height; ++y)
        {
            auto* __restrict out = data + y * stride;
            const auto* __restrict entering = line (y + 5);
            const auto* __restrict leaving = line (y - 4);
            auto* __restrict sum = sums.data();

            // A sum of nine bytes stays below 2296: 16 bits hold it, and the running
            // difference never takes it below zero.
            for (int x = 0; x < lanes; ++x)
            {
                out[x] = (juce::uint8) (sum[x] / 9u);
                sum[x] = (juce::uint16) (sum[x] + entering[x] - leaving[x]);
            }
        }
    }
} // namespace

void blurShadowMask (juce::Image& mask, int passes)
{
    if (! mask.isValid() || passes <= 0)
        return;

    const juce::Image::BitmapData bitmap (mask, juce::Image::BitmapData::readWrite);
    const int width = bitmap.width;
    const int height = bitmap.height;

    if (width <= 2 || height <= 2 || bitmap.pixelStride != 1)
        return;

    // The rows go through a transposed copy, so that their passes too run along many lines at
    // once; the lines of one direction do not depend on each other.
    std::vector<juce::uint8> transposed ((size_t) width * (size_t) height);
    transpose (bitmap.data, width, height, bitmap.lineStride, 1, transposed.data(), height);
    blurColumns (transposed.data(), height, width, height, passes);
    transpose (transposed.data(), height, width, height, 1, bitmap.data, bitmap.lineStride);

    blurColumns (bitmap.data, width, height, bitmap.lineStride, passes);
}

void blurBackdrop (juce::Image& image, int passes)
{
    if (! image.isValid() || passes <= 0)
        return;

    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    const int width = bitmap.width;
    const int height = bitmap.height;
    const int pixelBytes = bitmap.pixelStride;

    // The rows are blurred as the columns of a transposed copy, so that every pass runs down
    // many lines at once.
    std::vector<juce::uint8> transposed ((size_t) width * (size_t) height * (size_t) pixelBytes);
    std::vector<juce::uint8> original;
    std::vector<juce::uint16> sums;
    const int transposedStride = height * pixelBytes;

    for (int pass = 0; pass < passes; ++pass)
    {
        transpose (bitmap.data, width, height, bitmap.lineStride, pixelBytes, transposed.data(), transposedStride);
        meanOfNineDownColumns (transposed.data(), transposedStride, width, transposedStride, original, sums);
        transpose (transposed.data(), height, width, transposedStride, pixelBytes, bitmap.data, bitmap.lineStride);

        meanOfNineDownColumns (bitmap.data, width * pixelBytes, height, bitmap.lineStride, original, sums);
    }
}
} // namespace keldaro

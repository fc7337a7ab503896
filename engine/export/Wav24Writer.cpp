#include "engine/export/Wav24Writer.h"

#include "engine/files/WavHeader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace keldaro
{
namespace
{
// A float sample as a 32-bit integer, the way JUCE's writers convert it: clipped at +-1, else
// scaled by 2^31 - 1 and rounded to nearest (ties to even) through the same double addition
// JUCE's roundToInt uses, so even NaN gives the same integer.
inline std::int32_t toInt32 (float sample) noexcept
{
    const double s = sample;
    const double shifted = (double) std::numeric_limits<int>::max() * s + 6755399441055744.0;
    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof (bits));

    // Selects rather than branches, so the loops vectorise.
    auto value = (std::int32_t) (std::uint32_t) bits;
    value = s <= -1.0 ? std::numeric_limits<std::int32_t>::min() : value;
    value = s >= 1.0 ? std::numeric_limits<std::int32_t>::max() : value;
    return value;
}

// The top 24 bits of a 32-bit sample, little-endian, as a 4-byte store whose last byte the next
// sample overwrites (the buffer has a spare byte at its end).
inline void store24 (std::uint8_t* to, std::int32_t value) noexcept
{
    const auto v = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) (value >> 8));
    std::memcpy (to, &v, sizeof (v));
}
#if defined(__SSE2__)
// Four samples at once, each exactly as toInt32 gives it, shifted to its top 24 bits. Clamping
// the sample to [-1, 1] first gives the same top bits as JUCE's limits (2^31 - 1 for 1 and
// beyond, -2^31 for -1 and below), and with the sample as the second operand min and max let
// NaN through to the same rounding as before.
inline __m128i toInt24x4 (__m128 samples) noexcept
{
    const auto convert = [] (__m128d s)
    {
        s = _mm_max_pd (_mm_set1_pd (-1.0), _mm_min_pd (_mm_set1_pd (1.0), s));
        const auto scale = _mm_set1_pd ((double) std::numeric_limits<int>::max());
        const auto shifted = _mm_add_pd (_mm_mul_pd (s, scale), _mm_set1_pd (6755399441055744.0));
        return _mm_shuffle_epi32 (_mm_castpd_si128 (shifted), _MM_SHUFFLE (3, 1, 2, 0)); // the low halves first
    };

    const auto first = convert (_mm_cvtps_pd (samples));
    const auto second = convert (_mm_cvtps_pd (_mm_movehl_ps (samples, samples)));
    return _mm_srai_epi32 (_mm_unpacklo_epi64 (first, second), 8);
}

inline void store24x (std::uint8_t* to, __m128i a, __m128i b) noexcept
{
    alignas (16) std::int32_t values[8];
    _mm_store_si128 (reinterpret_cast<__m128i*> (values), a);
    _mm_store_si128 (reinterpret_cast<__m128i*> (values + 4), b);

    for (int i = 0; i < 8; ++i)
    {
        const auto v = (std::uint32_t) values[i];
        std::memcpy (to + 3 * i, &v, sizeof (v));
    }
}
#endif
} // namespace

Wav24Writer::Wav24Writer (juce::OutputStream* stream, double rate, int channels)
    : juce::AudioFormatWriter (stream, "WAV file", rate, (unsigned int) channels, 24)
{
    jassert (stream != nullptr && channels >= 1 && channels <= maxChannels);
    headerPosition = output->getPosition();
    writeHeader();
}

Wav24Writer::~Wav24Writer()
{
    writeHeader();
}

template <typename Pack>
bool Wav24Writer::writeInPieces (int numSamples, Pack&& pack)
{
    if (writeFailed)
        return false;

    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (packFrames, numSamples - done);
        pack (done, count);

        if (! writePacked (count))
            return false;

        done += count;
    }

    return true;
}

bool Wav24Writer::write (const int** samples, int numSamples)
{
    jassert (samples != nullptr && *samples != nullptr && numSamples >= 0);
    const auto channels = (int) numChannels;

    // JUCE's writers stop at the first missing channel and leave it and the rest silent.
    int given = 0;

    while (given < channels && samples[given] != nullptr)
        ++given;

    return writeInPieces (numSamples, [&] (int start, int count)
    {
        auto* to = packed.data();

        // Frame by frame, in order: each store's spare byte is overwritten by the next one.
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c, to += bytesPerSample)
                store24 (to, c < given ? samples[c][start + i] : 0);
    });
}

bool Wav24Writer::writeFloats (const float* const* channels, int numSamples)
{
    jassert (channels != nullptr && numSamples >= 0);

    if (numChannels == 2)
    {
        return writeInPieces (numSamples, [&] (int start, int count)
        {
            const auto* left = channels[0] + start;
            const auto* right = channels[1] + start;
            auto* to = packed.data();
            int i = 0;

           #if defined(__SSE2__)
            for (; i + 4 <= count; i += 4, to += 8 * bytesPerSample)
            {
                const auto l = toInt24x4 (_mm_loadu_ps (left + i));
                const auto r = toInt24x4 (_mm_loadu_ps (right + i));
                store24x (to, _mm_unpacklo_epi32 (l, r), _mm_unpackhi_epi32 (l, r));
            }
           #endif

            for (; i < count; ++i, to += 2 * bytesPerSample)
            {
                store24 (to, toInt32 (left[i]));
                store24 (to + bytesPerSample, toInt32 (right[i]));
            }
        });
    }

    return writeInPieces (numSamples, [&] (int start, int count)
    {
        const auto* from = channels[0] + start;
        int i = 0;

       #if defined(__SSE2__)
        for (; i + 8 <= count; i += 8)
            store24x (packed.data() + i * bytesPerSample, toInt24x4 (_mm_loadu_ps (from + i)), toInt24x4 (_mm_loadu_ps (from + i + 4)));
       #endif

        for (; i < count; ++i)
            store24 (packed.data() + i * bytesPerSample, toInt32 (from[i]));
    });
}

bool Wav24Writer::writePacked (int numSamples)
{
    const auto bytes = (size_t) numSamples * numChannels * bytesPerSample;

    if (! output->write (packed.data(), bytes))
    {
        // As JUCE's writer does: the header of what got through, so a full disk still leaves
        // a readable file.
        writeHeader();
        writeFailed = true;
        return false;
    }

    framesWritten += (juce::uint64) numSamples;
    return true;
}

bool Wav24Writer::flush()
{
    const auto lastWritePosition = output->getPosition();
    writeHeader();
    return output->setPosition (lastWritePosition);
}

void Wav24Writer::writeHeader()
{
    const auto bytesPerFrame = (juce::uint64) numChannels * bytesPerSample;
    const auto dataSize = bytesPerFrame * framesWritten;

    if ((dataSize & 1) != 0) // pad to an even length
        output->writeByte (0);

    if (headerPosition != output->getPosition() && ! output->setPosition (headerPosition))
        return;

    const auto header = WavHeader::make ((int) numChannels, sampleRate, (int) bitsPerSample, framesWritten);
    output->write (header.data(), header.size());
}
} // namespace keldaro

// The export's WAV writer against JUCE's own: the same bytes, header included, for the same
// samples and writes, the same behaviour when the stream fails, and no allocation per write.
#include "engine/export/Wav24Writer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace keldaro;

namespace
{
// Samples that probe the conversion: full scale and beyond, rounding ties, the smallest steps,
// zeros of both signs, and what no audio should hold but a processor might give.
std::vector<float> probeSamples()
{
    std::vector<float> s { 0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 0.99999994f, -0.99999994f,
                           0.5f, -0.5f, 0.25f, 1.0f / 8388608.0f, -1.0f / 8388608.0f,
                           0.5f / 8388608.0f, 1.5f / 8388608.0f, 1.0e-30f, -1.0e-30f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min(), 0.1f, -0.3f, 0.7071f };

    // Then a long run of ordinary audio, so that writes cross the writer's internal pieces.
    juce::Random random (42);

    for (int i = 0; i < 7000; ++i)
        s.push_back (random.nextFloat() * 2.2f - 1.1f);

    return s;
}

juce::AudioBuffer<float> probeBuffer (int channels)
{
    const auto samples = probeSamples();
    juce::AudioBuffer<float> buffer (channels, (int) samples.size());

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, samples[(size_t) ((i + 7 * c) % (int) samples.size())]);

    return buffer;
}

// The file bytes of writing `buffer` in writes of the given sizes (cycled), through JUCE's
// writer or ours. Ours is destroyed after `blocks` writes, as the export closes it.
juce::MemoryBlock writeWith (bool ours, const juce::AudioBuffer<float>& buffer, double rate,
                             const std::vector<int>& writeSizes)
{
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (ours)
        writer = std::make_unique<Wav24Writer> (stream, rate, buffer.getNumChannels());
    else
        writer.reset (juce::WavAudioFormat().createWriterFor (stream, rate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
        return {};

    for (int start = 0, k = 0; start < buffer.getNumSamples(); ++k)
    {
        const auto count = std::min (writeSizes[(size_t) k % writeSizes.size()], buffer.getNumSamples() - start);

        if (ours)
        {
            const float* channels[2] = { buffer.getReadPointer (0, start),
                                         buffer.getReadPointer (buffer.getNumChannels() - 1, start) };
            EXPECT_TRUE (static_cast<Wav24Writer&> (*writer).writeFloats (channels, count));
        }
        else
        {
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, start, count));
        }

        start += count;
    }

    writer.reset();
    return bytes;
}

struct WriteCase
{
    int channels;
    double rate;
    std::vector<int> writeSizes;
    int frames; // of the probe buffer, -1 for all of it
};

class Wav24WriterBytes : public ::testing::TestWithParam<WriteCase> {};

TEST_P (Wav24WriterBytes, MatchJuceWavWriterByteForByte)
{
    const auto& c = GetParam();
    auto buffer = probeBuffer (c.channels);

    if (c.frames >= 0)
        buffer.setSize (c.channels, c.frames, true);

    const auto expected = writeWith (false, buffer, c.rate, c.writeSizes);
    const auto actual = writeWith (true, buffer, c.rate, c.writeSizes);

    const auto dataBytes = (size_t) buffer.getNumSamples() * (size_t) c.channels * 3;
    ASSERT_EQ (expected.getSize(), (size_t) Wav24Writer::headerSize + dataBytes + (dataBytes & 1)); // padded to even
    EXPECT_TRUE (expected == actual) << "sizes " << expected.getSize() << " and " << actual.getSize();
}

INSTANTIATE_TEST_SUITE_P (
    Cases, Wav24WriterBytes,
    ::testing::Values (WriteCase { 2, 48000.0, { 512 }, -1 },
                       WriteCase { 2, 44100.0, { 1, 2047, 2048, 2049, 5000 }, -1 },
                       WriteCase { 2, 192000.0, { 4096 }, -1 },
                       WriteCase { 1, 48000.0, { 512, 77 }, -1 },
                       WriteCase { 1, 22050.5, { 3 }, -1 },
                       WriteCase { 2, 8000.0, { 512 }, 1 },
                       WriteCase { 2, 48000.0, { 512 }, 0 },
                       WriteCase { 1, 96000.0, { 512 }, 0 }));

// Integer writes, with a missing channel, as JUCE's writers take them.
TEST (Wav24Writer, IntegerWritesMatchJuceIncludingMissingChannels)
{
    std::vector<int> left (3000), right (3000);
    juce::Random random (7);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = random.nextInt();
        right[i] = (int) i % 2 == 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max() - (int) i;
    }

    const int* both[] = { left.data(), right.data(), nullptr };
    const int* onlyLeft[] = { left.data(), nullptr };

    for (const auto* const* samples : { both, onlyLeft })
    {
        juce::MemoryBlock expected, actual;

        {
            std::unique_ptr<juce::AudioFormatWriter> juceWriter (
                juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (expected, false), 48000.0, 2, 24, {}, 0));
            Wav24Writer ours (new juce::MemoryOutputStream (actual, false), 48000.0, 2);

            EXPECT_TRUE (juceWriter->write (const_cast<const int**> (samples), 3000));
            EXPECT_TRUE (ours.write (const_cast<const int**> (samples), 3000));
        }

        EXPECT_TRUE (expected == actual);
    }

}

// A stream that takes only so many bytes, as a full disk does.
class FullStream : public juce::MemoryOutputStream
{
public:
    FullStream (juce::MemoryBlock& into, size_t room) : juce::MemoryOutputStream (into, false), capacity (room) {}

    bool write (const void* data, size_t bytes) override
    {
        if (getPosition() + (juce::int64) bytes > (juce::int64) capacity)
            return false;

        return juce::MemoryOutputStream::write (data, bytes);
    }

private:
    size_t capacity;
};

TEST (Wav24Writer, AFullStreamFailsTheWriteAndEveryLaterOneAsJucesWriterDoes)
{
    const auto buffer = probeBuffer (2);
    const size_t room = 104 + 6 * 1500;

    juce::MemoryBlock expected, actual;
    std::vector<bool> expectedResults, actualResults;

    {
        std::unique_ptr<juce::AudioFormatWriter> juceWriter (
            juce::WavAudioFormat().createWriterFor (new FullStream (expected, room), 48000.0, 2, 24, {}, 0));
        Wav24Writer ours (new FullStream (actual, room), 48000.0, 2);

        for (int start = 0; start + 512 <= 4096; start += 512)
        {
            expectedResults.push_back (juceWriter->writeFromAudioSampleBuffer (buffer, start, 512));
            const float* channels[2] = { buffer.getReadPointer (0, start), buffer.getReadPointer (1, start) };
            actualResults.push_back (ours.writeFloats (channels, 512));
        }
    }

    EXPECT_EQ (expectedResults, actualResults);
    EXPECT_FALSE (actualResults.back());
    EXPECT_TRUE (expected == actual);
}

TEST (Wav24Writer, WritesAllocateNothing)
{
    const auto buffer = probeBuffer (2);
    juce::MemoryBlock bytes;
    bytes.ensureSize (1 << 20);
    Wav24Writer writer (new juce::MemoryOutputStream (bytes, false), 48000.0, 2);
    const float* channels[2] = { buffer.getReadPointer (0), buffer.getReadPointer (1) };

    // The first write may let the memory stream settle; the counted ones must not allocate.
    ASSERT_TRUE (writer.writeFloats (channels, 512));

    test::AllocationCounter allocations;

    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (writer.writeFloats (channels, 5000));

    EXPECT_EQ (allocations.count(), 0);
}
} // namespace

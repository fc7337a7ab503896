// The recorder's knowledge of its files: JUCE's WAV header for any length, and for a take cut
// off anywhere, the whole part before the cut and the header that says how long it is.
#include "engine/files/AudioFormats.h"
#include "engine/files/OggVorbisTakeWriter.h"
#include "engine/files/TakeLayout.h"
#include "engine/files/WavHeader.h"
#include "tests/engine/files/TakeChecks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace keldaro
{
namespace
{
// The first 104 bytes JUCE's WAV writer leaves for this many frames of silence.
juce::MemoryBlock juceWavHeader (int channels, int bits, int frames)
{
    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (bytes, false), 44100.0, (unsigned int) channels, bits, {}, 0));
        juce::AudioBuffer<float> silence (channels, std::max (1, frames));
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, frames);
    }
    return juce::MemoryBlock (bytes.getData(), (size_t) WavHeader::size);
}

std::uint32_t le32 (const std::uint8_t* at) { return (std::uint32_t) at[0] | (std::uint32_t) at[1] << 8 | (std::uint32_t) at[2] << 16 | (std::uint32_t) at[3] << 24; }
std::uint64_t le64 (const std::uint8_t* at) { return (std::uint64_t) le32 (at) | (std::uint64_t) le32 (at + 4) << 32; }
bool tag (const std::uint8_t* at, const char* name) { return std::memcmp (at, name, 4) == 0; }

// A file in memory that a format writer writes, as the recorder's stream sees it: every write
// at the end is shown to a layout, and the bytes are kept as the disk would hold them.
class ObservedFile : public juce::OutputStream
{
public:
    explicit ObservedFile (TakeLayout& layoutToFeed) : layout (layoutToFeed) {}

    bool write (const void* data, size_t numBytes) override
    {
        if (position == (juce::int64) bytes.size())
            layout.observe (position, data, numBytes);

        const auto* from = static_cast<const std::uint8_t*> (data);
        bytes.resize (std::max (bytes.size(), (size_t) position + numBytes));
        std::memcpy (bytes.data() + position, from, numBytes);
        position += (juce::int64) numBytes;
        return true;
    }

    bool setPosition (juce::int64 newPosition) override { position = newPosition; return true; }
    juce::int64 getPosition() override { return position; }
    void flush() override {}

    std::vector<std::uint8_t> bytes;

private:
    TakeLayout& layout;
    juce::int64 position = 0;
};

struct CutCase
{
    TakeLayout::Kind kind;
    const char* extension;
};

class TakeLayoutCuts : public ::testing::TestWithParam<CutCase>
{
};
} // namespace

TEST (TakeLayout, TheWavHeaderIsJucesOwnForEveryLength)
{
    for (const auto channels : { 1, 2 })
        for (const auto bits : { 16, 24, 32 })
            for (const auto frames : { 0, 1, 1001 })
            {
                SCOPED_TRACE (juce::String (channels) + " channels, " + juce::String (bits) + " bits, " + juce::String (frames) + " frames");
                const auto ours = WavHeader::make (channels, 44100.0, bits, (std::uint64_t) frames);
                const auto theirs = juceWavHeader (channels, bits, frames);
                EXPECT_EQ (juce::MemoryBlock (ours.data(), ours.size()), theirs);
            }
}

TEST (TakeLayout, FromFourGiBOfAudioTheWavHeaderIsRF64)
{
    // Stereo 24-bit: 715827882 frames are 6 bytes short of 4 GiB, one more frame reaches it.
    const std::uint64_t lastRiff = 715827882;
    const auto riff = WavHeader::make (2, 48000.0, 24, lastRiff);
    EXPECT_TRUE (tag (riff.data(), "RIFF"));
    EXPECT_TRUE (tag (riff.data() + 96, "data"));
    EXPECT_EQ (le32 (riff.data() + 100), lastRiff * 6);

    const auto rf64 = WavHeader::make (2, 48000.0, 24, lastRiff + 1);
    const auto* h = rf64.data();
    const auto dataSize = (lastRiff + 1) * 6;
    EXPECT_TRUE (tag (h, "RF64"));
    EXPECT_EQ (le32 (h + 4), 0xffffffffu);
    EXPECT_TRUE (tag (h + 8, "WAVE"));
    EXPECT_TRUE (tag (h + 12, "ds64"));
    EXPECT_EQ (le32 (h + 16), 28u);
    EXPECT_EQ (le64 (h + 20), dataSize + 96);  // the RIFF size: the file less its first 8 bytes
    EXPECT_EQ (le64 (h + 28), dataSize);
    EXPECT_EQ (le64 (h + 36), 0u);
    EXPECT_EQ (le32 (h + 44), 0u);
    EXPECT_TRUE (tag (h + 48, "fmt "));
    EXPECT_EQ (le32 (h + 52), 40u);
    EXPECT_EQ (le32 (h + 56), 0x0002fffeu);    // extensible, 2 channels
    EXPECT_EQ (le32 (h + 60), 48000u);
    EXPECT_EQ (le32 (h + 64), 288000u);
    EXPECT_EQ (le32 (h + 68), 0x00180006u);    // 6 bytes a frame, 24 bits
    EXPECT_EQ (le32 (h + 72), 0x00180016u);    // 22 bytes of extension, 24 valid bits
    EXPECT_EQ (le32 (h + 76), 0u);             // no channel mask
    EXPECT_EQ (le32 (h + 80), 1u);             // PCM
    EXPECT_TRUE (tag (h + 96, "data"));
    EXPECT_EQ (le32 (h + 100), 0xffffffffu);
}

TEST (TakeLayout, TheProgramReadsTheLengthOfATakePastFourGiB)
{
    test::TempFolder temp;
    const auto file = temp.file ("long take.wav");
    const std::uint64_t frames = 715827882 + 1000;
    const auto header = WavHeader::make (2, 48000.0, 24, frames);

    // A sparse file: the header, then silence that takes no room.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (descriptor, 0);
    ASSERT_EQ (::write (descriptor, header.data(), header.size()), (ssize_t) header.size());
    ASSERT_EQ (::ftruncate (descriptor, (off_t) (header.size() + frames * 6)), 0);
    ::close (descriptor);

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) frames);
    EXPECT_EQ (reader->numChannels, 2u);
}

TEST_P (TakeLayoutCuts, ACutAnywhereLeavesTheWholeFramesBeforeItWithTheirLength)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    const auto bits = c.kind == TakeLayout::Kind::ogg ? 16 : 24;
    TakeLayout layout (c.kind, 2, rate, bits);
    auto* file = new ObservedFile (layout);

    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (c.kind == TakeLayout::Kind::ogg)
        writer = std::make_unique<OggVorbisTakeWriter> (file, rate, 2, 8);
    else if (c.kind == TakeLayout::Kind::flac)
        writer.reset (juce::FlacAudioFormat().createWriterFor (file, rate, 2, bits, {}, 0));
    else
        writer.reset (juce::WavAudioFormat().createWriterFor (file, rate, 2, bits, {}, 0));

    ASSERT_NE (writer, nullptr);

    // Two seconds of noise, so that every frame and page is of its own size.
    juce::Random random (7);
    juce::AudioBuffer<float> noise (2, 1000);

    for (int block = 0; block < 96; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()));
    }

    // The take as it stands before its writer ends it, cut at many places.
    const auto unfinished = file->bytes;
    const auto length = (juce::int64) unfinished.size();
    test::TempFolder temp;
    juce::int64 lastWhole = 0;
    juce::int64 lastFrames = -1;
    juce::Random cuts (11);

    for (int k = 0; k <= 40; ++k)
    {
        const auto cut = k == 40 ? length : length / 2 + cuts.nextInt ((int) (length / 2));
        const auto whole = layout.wholeUpTo (cut);
        SCOPED_TRACE ("cut at " + juce::String (cut) + " of " + juce::String (length) + ", whole up to " + juce::String (whole.bytes));
        ASSERT_LE (whole.bytes, cut);
        ASSERT_GT (whole.frames, 0);

        std::vector<std::uint8_t> kept (unfinished.begin(), unfinished.begin() + whole.bytes);
        const auto patch = layout.headerFor (whole);
        std::copy (patch.bytes.begin(), patch.bytes.end(), kept.begin() + patch.offset);

        const auto cutFile = temp.file (juce::String ("cut ") + juce::String (k) + c.extension);
        ASSERT_TRUE (cutFile.replaceWithData (kept.data(), kept.size()));
        const auto check = test::checkTake (cutFile);
        EXPECT_EQ (check.problem, "");
        EXPECT_EQ (check.headerFrames, whole.frames);
        EXPECT_EQ (check.decodedFrames, whole.frames);

        // Never more than one frame or page (and for a WAV, one sample frame) is given up.
        if (k == 40)
        {
            lastWhole = whole.bytes;
            lastFrames = whole.frames;
        }
        else
        {
            EXPECT_GT (whole.bytes, cut - 32768);
        }
    }

    // At the end of a write of the writer the whole file is whole.
    EXPECT_EQ (lastWhole, length);
    EXPECT_GT (lastFrames, (juce::int64) (96000 - 8192));

    writer.reset();
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, TakeLayoutCuts,
                          ::testing::Values (CutCase { TakeLayout::Kind::wav, ".wav" },
                                             CutCase { TakeLayout::Kind::flac, ".flac" },
                                             CutCase { TakeLayout::Kind::ogg, ".ogg" }),
                          [] (const auto& testInfo) { return juce::String (testInfo.param.extension).substring (1).toStdString(); });
} // namespace keldaro

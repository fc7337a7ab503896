#include "engine/export/OfflineRenderer.h"
#include "engine/files/AudioFileOpener.h"
#include "engine/files/AudioFormats.h"
#include "engine/files/SndfileAudioFormat.h"
#include "engine/processor/KeldaroAudioProcessor.h"

#include "tests/engine/files/FileTestSupport.h"
#include "tests/engine/files/HandMadeFiles.h"
#include "tests/engine/files/ReadWholeFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>

// Damaged, hand-made and hostile files: each is read whole, or refused with the damage named,
// and none crashes, hangs or gives audio that is not in the file.

namespace keldaro
{
namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// A good file written by JUCE's own writer, through the registered formats.
juce::File writeNoise (const test::TempFolder& temp, const juce::String& name, int channels, int frames, int bits = 16)
{
    const auto file = temp.file (name);
    juce::Random random (7);
    EXPECT_TRUE (test::writeTestFile (file, 44100.0, channels, frames,
                                      [&] (int, int) { return random.nextFloat() * 0.6f - 0.3f; }, bits));
    return file;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Sets the channel count in a FLAC file's STREAMINFO (3 bits at byte 20 of the file).
void setFlacChannels (juce::MemoryBlock& bytes, int channels)
{
    auto* b = static_cast<uint8_t*> (bytes.getData());
    b[20] = (uint8_t) ((b[20] & 0xf1) | (((channels - 1) & 7) << 1));
}

// Sets the total sample count in a FLAC file's STREAMINFO (36 bits from byte 21).
void setFlacTotalSamples (juce::MemoryBlock& bytes, uint64_t total)
{
    auto* b = static_cast<uint8_t*> (bytes.getData());
    b[21] = (uint8_t) ((b[21] & 0xf0) | ((total >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        b[22 + i] = (uint8_t) (total >> (8 * (3 - i)));
}

struct DamageCase
{
    const char* name;
    const char* fileName;
    std::function<juce::MemoryBlock (const test::TempFolder&)> make;
    const char* reasonContains; // "" when the file must be read whole
    juce::int64 wholeLength;    // the length of a file read whole
};

juce::MemoryBlock halfOf (juce::MemoryBlock bytes)
{
    bytes.setSize (bytes.getSize() / 2);
    return bytes;
}

const test::PcmLayout secondOf16BitStereo { 16, 2, 44100, 44100 };
const test::PcmLayout secondOf8BitMono { 8, 1, 44100, 44100 };

std::vector<DamageCase> damageCases()
{
    using test::makeWav;
    namespace at = test::wavOffsets;

    return {
        { "wav16CutInHalf", "cut16.wav", [] (auto&) { return halfOf (makeWav (secondOf16BitStereo)); },
          "the file is cut short: its header promises 44100 samples, it holds 22044", 0 },
        { "wav8CutInHalf", "cut8.wav", [] (auto&) { return halfOf (makeWav (secondOf8BitMono)); },
          "the file is cut short: its header promises 44100 samples, it holds 22028", 0 },
        { "headerOnlyWav", "header.wav", [] (auto&) {
              auto bytes = makeWav (secondOf16BitStereo);
              bytes.setSize (at::data);
              return bytes; },
          "its header promises 44100 samples, it holds 0", 0 },
        { "wavClaiming4GB", "claims4GB.wav", [] (auto&) {
              auto bytes = makeWav ({ 16, 2, 44100, 1000 });
              test::put32 (bytes, at::dataSize, 0xfffffff0u);
              return bytes; },
          "its header promises 1073741820 samples, it holds 1000", 0 },
        { "rf64CutShort", "cut.rf64.wav", [] (auto&) { return halfOf (test::makeRf64 (secondOf16BitStereo)); },
          "the file is cut short", 0 },
        { "aiffCutInHalf", "cut.aiff", [] (auto&) { return halfOf (test::makeAiff (secondOf16BitStereo)); },
          "the file is cut short", 0 },
        { "fmtTooShort", "shortfmt.wav", [] (auto&) {
              auto bytes = makeWav ({ 16, 2, 44100, 1000 });
              test::put32 (bytes, at::fmtSize, 8);
              return bytes; },
          "the header is damaged", 0 },
        { "fmtWithoutChannels", "nochannels.wav", [] (auto&) {
              auto bytes = makeWav ({ 16, 2, 44100, 1000 });
              test::put16 (bytes, at::channels, 0);
              return bytes; },
          "channel count is zero", 0 },
        { "fmtWithoutBlockAlign", "noalign.wav", [] (auto&) {
              auto bytes = makeWav ({ 16, 2, 44100, 1000 });
              test::put16 (bytes, at::blockAlign, 0);
              test::put16 (bytes, at::bitsPerSample, 0);
              return bytes; },
          "", -1 }, // see MalformedFmtIsRefusedOrReadAsItsData
        { "riffSizeTooSmall", "smallriff.wav", [] (auto&) {
              auto bytes = makeWav ({ 16, 2, 44100, 5000 });
              test::put32 (bytes, at::riffSize, 36);
              return bytes; },
          "", 5000 },
        { "riffSizeTooLarge", "largeriff.wav", [] (auto&) {
              auto bytes = makeWav ({ 16, 2, 44100, 5000 });
              test::put32 (bytes, at::riffSize, 0x7ffffff0u);
              return bytes; },
          "", 5000 },
        { "riffSizeZero", "zeroriff.wav", [] (auto&) {
              auto bytes = makeWav ({ 24, 1, 48000, 5000 });
              test::put32 (bytes, at::riffSize, 0);
              return bytes; },
          "", 5000 },
        { "emptyWav", "empty.wav", [] (auto&) { return makeWav ({ 16, 2, 44100, 0 }); }, "", 0 },
        { "wav1500Channels", "wide.wav", [] (auto&) { return makeWav ({ 32, 1500, 48000, 4 }); },
          "channels", 0 },
        { "flacMoreChannelsThanItsFrames", "channels.flac", [] (auto& temp) {
              auto bytes = bytesOf (writeNoise (temp, "good-for-channels.flac", 2, 2200));
              setFlacChannels (bytes, 8);
              return bytes; },
          "(flac channel changed mid stream)", 0 },
        { "flacCutInHalf", "cut.flac", [] (auto& temp) { return halfOf (bytesOf (writeNoise (temp, "good-for-cut.flac", 2, 44100))); },
          "the audio stream ends before the 44100 samples its header promises", 0 },
        { "flacHeaderClaiming365GB", "huge.flac", [] (auto& temp) {
              auto bytes = bytesOf (writeNoise (temp, "good-for-huge.flac", 2, 4096));
              setFlacTotalSamples (bytes, (1ull << 36) - 1);
              bytes.setSize (56);
              return bytes; },
          "it cannot be decoded", 0 },
    };
}

class DamagedFiles : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P (DamagedFiles, AreReadWholeOrRefusedWithTheDamageNamed)
{
    const auto& c = GetParam();
    test::TempFolder temp;
    const auto file = temp.file (c.fileName);
    ASSERT_TRUE (test::writeBytes (file, c.make (temp)));

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    const auto started = Clock::now();
    const auto result = test::readWholeFile (formats, file);
    EXPECT_LT (secondsSince (started), 5.0);

    if (juce::String (c.reasonContains).isEmpty())
    {
        if (c.wholeLength < 0)
            return;

        ASSERT_TRUE (result.opened) << result.reason;
        EXPECT_FALSE (result.readFailed) << result.reason;
        EXPECT_EQ (result.length, c.wholeLength);
        EXPECT_EQ (result.framesRead, c.wholeLength);
        return;
    }

    EXPECT_FALSE (result.opened && ! result.readFailed);
    EXPECT_TRUE (result.reason.contains (c.reasonContains)) << "reason: " << result.reason;
}

INSTANTIATE_TEST_SUITE_P (EveryDamage, DamagedFiles, ::testing::ValuesIn (damageCases()),
                          [] (const ::testing::TestParamInfo<DamageCase>& c) { return std::string (c.param.name); });

TEST (DamagedFiles, AWrongRiffSizeReadsTheSameSamplesAsTheWholeFile)
{
    test::TempFolder temp;
    const test::PcmLayout layout { 24, 2, 48000, 3000 };
    auto good = test::makeWav (layout);
    auto damaged = good;
    test::put32 (damaged, test::wavOffsets::riffSize, 36);
    ASSERT_TRUE (test::writeBytes (temp.file ("good.wav"), good));
    ASSERT_TRUE (test::writeBytes (temp.file ("damaged.wav"), damaged));

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    auto a = AudioFileOpener::open (formats, temp.file ("good.wav"));
    auto b = AudioFileOpener::open (formats, temp.file ("damaged.wav"));
    ASSERT_NE (a.reader, nullptr);
    ASSERT_NE (b.reader, nullptr) << b.reason;

    juce::AudioBuffer<float> x (2, layout.frames), y (2, layout.frames);
    ASSERT_TRUE (a.reader->read (&x, 0, layout.frames, 0, true, true));
    ASSERT_TRUE (b.reader->read (&y, 0, layout.frames, 0, true, true));

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (x.getReadPointer (ch), y.getReadPointer (ch), sizeof (float) * (size_t) layout.frames), 0);
}

// A format chunk that gives no bytes per sample: either refused, or read as exactly the samples
// its data chunk holds (libsndfile works the width out of the chunk sizes); never more.
TEST (DamagedFiles, MalformedFmtIsRefusedOrReadAsItsData)
{
    test::TempFolder temp;
    auto bytes = test::makeWav ({ 16, 2, 44100, 1000 });
    test::put16 (bytes, test::wavOffsets::blockAlign, 0);
    test::put16 (bytes, test::wavOffsets::bitsPerSample, 0);
    ASSERT_TRUE (test::writeBytes (temp.file ("noalign.wav"), bytes));

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    const auto result = test::readWholeFile (formats, temp.file ("noalign.wav"));

    if (result.opened)
        EXPECT_LE (result.framesRead * result.channels * 2, 4000);
    else
        EXPECT_TRUE (result.reason.isNotEmpty());
}

// intensity-stereo-overrun.mp3 (41 bytes) was found by fuzzing JUCE 7.0.5's MP3 decoder: in its
// intensity-stereo step it writes element 576 of a 576-float array (UBSan stops there). Decoded
// or refused here, under the sanitizers, without a fault, and never long.
TEST (DamagedFiles, AnMp3ThatOverranJucesDecoderDecodesOrIsRefused)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    const auto result = test::readWholeFile (formats, test::fixture ("intensity-stereo-overrun.mp3"));
    EXPECT_LE (result.framesRead, 2 * 1152);
}

// tone-mono-22k-mpeg2.mp3 was made with sox 14.4 (libmp3lame 3.100):
//   sox -n -r 22050 -c 1 -C 64 tone-mono-22k-mpeg2.mp3 synth 0.2 sine 1000 vol 0.25
// MPEG-2 layer 3 at 22.05 kHz has 576 samples a frame, not 1152: the tone of 0.2 s (4410 samples)
// is read at its length plus the encoder's delay and padding, not at about twice that.
TEST (DamagedFiles, Mpeg2Layer3IsReadAtItsTrueLength)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    auto opened = AudioFileOpener::open (formats, test::fixture ("tone-mono-22k-mpeg2.mp3"));
    ASSERT_NE (opened.reader, nullptr) << opened.reason;
    EXPECT_EQ (opened.reader->sampleRate, 22050.0);
    EXPECT_GE (opened.reader->lengthInSamples, 4410);
    EXPECT_LE (opened.reader->lengthInSamples, 4410 + 4 * 576);

    const auto length = (int) opened.reader->lengthInSamples;
    juce::AudioBuffer<float> audio (1, length);
    ASSERT_TRUE (opened.reader->read (&audio, 0, length, 0, true, true));
    // After the decoder's delay.
    EXPECT_NEAR (test::estimateFrequency (audio.getReadPointer (0, 1500), 3000, 22050.0), 1000.0, 5.0);
}

// Frames of 8 kB (1024 channels of 64-bit floats; JUCE's reader looped for ever on frames over
// 5760 bytes) read in bounded decodes, and an export of such a file cancels after one block.
TEST (DamagedFiles, VeryWideFramesReadAndCancelWithinOneBlock)
{
    test::TempFolder temp;
    const auto file = temp.file ("wide.wav");
    ASSERT_TRUE (test::writeBytes (file, test::makeWav ({ 64, 1024, 48000, 2048, true })));

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    auto started = Clock::now();
    const auto whole = test::readWholeFile (formats, file);
    EXPECT_LT (secondsSince (started), 10.0);
    ASSERT_TRUE (whole.opened) << whole.reason;
    EXPECT_EQ (whole.channels, 1024);
    EXPECT_EQ (whole.framesRead, 2048);

    KeldaroAudioProcessor processor (false);
    int asked = 0;
    juce::String message;
    started = Clock::now();
    EXPECT_FALSE (OfflineRenderer::render ({ file, temp.file ("out.wav"), {} }, processor, formats, nullptr,
                                           [&] { return ++asked > 1; }, message));
    EXPECT_EQ (message, "Export cancelled");
    EXPECT_EQ (asked, 2);
    EXPECT_LT (secondsSince (started), 10.0);
    EXPECT_FALSE (temp.file ("out.wav").exists());
}

// Pipes, devices and folders are refused from what the path is, never opened: opening a pipe
// that nobody writes to would wait for ever.
TEST (DamagedFiles, PipesDevicesAndFoldersAreRefusedWithoutOpening)
{
    test::TempFolder temp;
    const auto pipe = temp.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = temp.file ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        juce::File file;
        const char* reason;
    };

    const Case cases[] = { { pipe, "it is a pipe, not a file" },
                           { juce::File ("/dev/null"), "it is a device, not a file" },
                           { juce::File ("/dev/zero"), "it is a device, not a file" },
                           { folder, "it is a folder" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName().toStdString());
        auto outcome = std::async (std::launch::async, [&]
        {
            juce::AudioFormatManager formats;
            registerAudioFormats (formats);
            auto opened = AudioFileOpener::open (formats, c.file);

            // The manager's own way in, which other callers take, refuses it too.
            std::unique_ptr<juce::AudioFormatReader> direct (formats.createReaderFor (c.file));
            EXPECT_EQ (direct, nullptr);
            return std::make_pair (opened.problem, opened.reason);
        });

        if (outcome.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            // Let the waiting open go, so that the test can end.
            auto writer = pipe.createOutputStream();
            FAIL() << "the open waited";
        }

        const auto [problem, reason] = outcome.get();
        EXPECT_EQ (problem, AudioFileOpener::Problem::notAFile);
        EXPECT_EQ (reason, c.reason);
    }
}

// The export refuses a damaged source before it writes anything, and says why.
TEST (DamagedFiles, AnExportOfADamagedFileFailsWithTheReasonAndWritesNothing)
{
    test::TempFolder temp;
    ASSERT_TRUE (test::writeBytes (temp.file ("cut.wav"), halfOf (test::makeWav (secondOf16BitStereo))));
    auto claims = test::makeWav ({ 16, 2, 44100, 1000 });
    test::put32 (claims, test::wavOffsets::dataSize, 0xfffffff0u);
    ASSERT_TRUE (test::writeBytes (temp.file ("claims4GB.wav"), claims));
    const auto pipe = temp.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto existing = temp.file ("existing.wav");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    struct Case
    {
        const char* source;
        juce::String message;
    };

    const Case cases[] = {
        { "cut.wav", "Could not read cut.wav: the file is cut short: its header promises 44100 samples, it holds 22044" },
        { "claims4GB.wav", "Could not read claims4GB.wav: the file is cut short: its header promises 1073741820 samples, it holds 1000" },
        { "pipe.wav", "Could not read pipe.wav: it is a pipe, not a file" },
    };

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);

        for (const auto& target : { temp.file ("new.wav"), existing })
        {
            KeldaroAudioProcessor processor (false);
            juce::String message;
            const auto started = Clock::now();
            EXPECT_FALSE (OfflineRenderer::render ({ temp.file (c.source), target, {} }, processor, formats, nullptr, {}, message));
            EXPECT_LT (secondsSince (started), 5.0);
            EXPECT_EQ (message, c.message);
            EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
            EXPECT_EQ (existing.loadFileAsString(), "keep me");
        }
    }
}

// A FLAC stream damaged in the middle, whose last frame still decodes: the export stops at the
// damage with the reason, and leaves nothing behind.
TEST (DamagedFiles, AReadThatFailsPartwayStopsTheExportWithTheReason)
{
    test::TempFolder temp;
    auto bytes = bytesOf (writeNoise (temp, "good.flac", 2, 44100 * 2));
    temp.file ("good.flac").deleteFile();

    // Garbage over a quarter of the stream, from its middle on.
    for (auto i = bytes.getSize() / 2; i < bytes.getSize() * 3 / 4; ++i)
        bytes[i] = (char) (i * 37);

    ASSERT_TRUE (test::writeBytes (temp.file ("middle.flac"), bytes));

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    const auto read = test::readWholeFile (formats, temp.file ("middle.flac"));

    if (! read.opened)
    {
        EXPECT_TRUE (read.reason.isNotEmpty());
        return;
    }

    ASSERT_TRUE (read.readFailed);
    EXPECT_TRUE (read.reason.isNotEmpty());

    KeldaroAudioProcessor processor (false);
    juce::String message;
    EXPECT_FALSE (OfflineRenderer::render ({ temp.file ("middle.flac"), temp.file ("out.wav"), {} }, processor, formats,
                                           nullptr, {}, message));
    EXPECT_EQ (message, "Could not read middle.flac: " + read.reason);
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
} // namespace
} // namespace keldaro

/*
 * Runs exports into a temporary folder and compares the WAV that comes out with its source, with a
 * reference export or with exact message texts. Most tests write a source, call renderFile, which
 * returns when the export is over, and read the target back. The later ones go through
 * OfflineRenderer::start instead, where the test thread has to pump the message loop before the
 * completion can arrive. Many tests also compare the whole folder listing, so a leftover temporary
 * file fails them as surely as a wrong sample does.
 */
#include "engine/files/AudioFormats.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/presets/PresetManager.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/engine/export/ExportFixtures.h"
#include "tests/support/HangGuard.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
// The phase comes from the absolute frame index, not from a running sum, so a sample has the same
// value however the file is cut into chunks.
float tone (double frequency, double amplitude, juce::int64 index, double rate)
{
    return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) index / rate));
}

// Lag (within +-maxLag) at which b lines up best with a.
int bestLag (const float* a, const float* b, int length, int maxLag)
{
    // Tries every lag and keeps the one with the largest sum of products. The inner loop leaves
    // out maxLag samples at both ends so that b[i + lag] stays inside the buffer: with length
    // 20000 and maxLag 100, i runs from 100 to 19899 and the index into b from 0 to 19999.
    int best = 0;
    // Lower than any sum audio can give, so the first lag is taken even when its sum is negative.
    double bestSum = -1.0e300;

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (int i = maxLag; i < length - maxLag; ++i)
            sum += (double) a[i] * b[i + lag];

        // Strictly greater: on a tie the smallest lag wins, so two silent buffers give -maxLag,
        // not 0.
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }

    return best;
}

// Peak absolute error, not an average, so a single wrong sample is enough to fail a test. Only b
// is scaled: pass the output as a and the source as b to check for a known gain.
float maxDifference (const float* a, const float* b, int length, float scaleOfB = 1.0f)
{
    float worst = 0.0f;

    for (int i = 0; i < length; ++i)
        worst = std::max (worst, std::abs (a[i] - scaleOfB * b[i]));

    return worst;
}

// No tolerance. This works between two files of the same bit depth, where equal sample values read
// back as equal floats.
bool sameSamples (const float* a, const float* b, int length)
{
    return std::equal (a, a + length, b);
}

// Filled by the completion callback and polled by the test. It is held through a shared_ptr
// because the callback can run after the renderer is gone.
struct Completions
{
    // A count rather than a flag, so a completion that is delivered twice shows up.
    int calls = 0;
    bool ok = false;
    juce::String message;
    bool onMessageThread = false;
};

OfflineRenderer::Completion recordInto (std::shared_ptr<Completions> into)
{
    // Captures the pointer by value, so the record lives as long as the callback does, even if the
    // test has already let go of it.
    return [into] (bool ok, juce::String message)
    {
        ++into->calls;
        into->ok = ok;
        into->message = message;
        into->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    };
}

// A format whose reader fails after a given position, as a damaged file or a lost drive does.
class FailingFormat : public juce::AudioFormat
{
public:
    // The extension of its own makes the format manager pick this format for damaged.fail, while
    // the .wav files still go to the real reader.
    FailingFormat() : juce::AudioFormat ("Failing", ".fail") {}

    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 24 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (deleteStreamIfOpeningFails && stream == nullptr)
            return nullptr;

        // The content of the stream is not looked at, so any text will do as a file. The reader's
        // base class takes over the stream and deletes it.
        return new Reader (stream);
    }

    using juce::AudioFormat::createWriterFor;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        // No writer: the format serves as a source only.
        return nullptr;
    }

private:
    struct Reader : public juce::AudioFormatReader
    {
        explicit Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "Failing")
        {
            // The header promises 44100 frames although reads stop working after 20000, so opening
            // succeeds and the failure comes in the middle of the export.
            sampleRate = 44100.0;
            bitsPerSample = 24;
            lengthInSamples = 44100;
            numChannels = 2;
            // Tells callers that the int buffers handed to readSamples hold floats, which is what
            // makes the cast there right.
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
        {
            // A read fails as a whole if its end lies past frame 20000: 512 frames from 19456 end
            // at 19968 and succeed, the next 512 would end at 20480 and fail.
            if (start + numSamples > 20000)
                return false;

            // A null entry in dest stands for a channel the caller does not want.
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    for (int i = 0; i < numSamples; ++i)
                        reinterpret_cast<float*> (dest[c])[offset + i] = 0.25f;

            return true;
        }
    };
};

class OfflineRendererTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test. The listing checks rely on this folder
    // holding nothing but what the test itself put there.
    TempFolder folder;

    juce::File voiceFile (const juce::String& name, double rate, int channels, juce::int64 frames)
    {
        auto file = folder.file (name);
        // EXPECT and not ASSERT, since ASSERT can only be used in functions returning void. After
        // a failed write the test goes on and fails again further down.
        EXPECT_TRUE (writeWav (file, rate, channels, frames,
                               [rate] (int c, juce::int64 i) { return test::sineBurstVoice (c, i, rate); }));
        return file;
    }

    // The channels carry different tones, 150 Hz on the left and 220 Hz on the right, so swapped
    // or merged channels do not pass for the original.
    juce::File toneFile (const juce::String& name, double rate, int channels, juce::int64 frames)
    {
        auto file = folder.file (name);
        EXPECT_TRUE (writeWav (file, rate, channels, frames,
                               [rate] (int c, juce::int64 i) { return tone (150.0 + 70.0 * c, 0.4, i, rate); }));
        return file;
    }
};
} // namespace

TEST_F (OfflineRendererTest, TenSecondsAt44kHzGiveExactlyThatManyAlignedStereo24BitFrames)
{
    const auto source = toneFile ("voice.wav", 44100.0, 2, 441000);
    const auto target = folder.file ("voice (KELDARO).wav");
    // The target already exists and is not even audio, so the test also covers replacing an
    // earlier file.
    ASSERT_TRUE (target.replaceWithText ("an earlier export"));

    const auto result = renderFile ({ source, target, stateWith ({}) });
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.message, "Exported voice (KELDARO).wav");

    const auto in = readWav (source);
    const auto out = readWav (target);
    ASSERT_TRUE (out.ok);
    EXPECT_EQ (out.frames, 441000);
    EXPECT_EQ (out.channels, 2);
    EXPECT_EQ (out.bits, 24);
    EXPECT_EQ (out.rate, 44100.0);

    // The tone lies far below the band: it comes out as it went in, at the same position.
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        // A tone repeats, so the search must stay within one period to have a single answer. At
        // 44100 Hz the periods are 294 and about 200 samples, and the next peak lies outside
        // +-100.
        EXPECT_EQ (bestLag (in.audio.getReadPointer (c), out.audio.getReadPointer (c), 20000, 100), 0);
        EXPECT_LT (maxDifference (in.audio.getReadPointer (c), out.audio.getReadPointer (c), 441000), 1.0e-3f);
    }

    EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "voice (KELDARO).wav", "voice.wav" }));
}

TEST_F (OfflineRendererTest, ARateTheEngineRefusesComesOutUnchanged)
{
    // The 77 extra frames avoid a round length, so a short last block is covered too.
    const auto source = voiceFile ("low.wav", 22050.0, 2, 22050 + 77);
    const auto target = folder.file ("low out.wav");

    const auto result = renderFile ({ source, target, stateWith ({ { "mode", 1.0f }, { "range", 12.0f } }) });
    ASSERT_TRUE (result.ok) << result.message;

    const auto in = readWav (source);
    const auto out = readWav (target);
    ASSERT_EQ (out.frames, in.frames);
    EXPECT_EQ (out.rate, 22050.0);

    // Exact equality is possible because source and export both hold 24 bits. Any processing,
    // rounding or shift by a frame would break it.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameSamples (in.audio.getReadPointer (c), out.audio.getReadPointer (c), (int) in.frames)) << c;
}

TEST_F (OfflineRendererTest, ChannelLayoutsBecomeStereo)
{
    // Each source must export exactly as a stereo file holding the channels it should give.
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        // The source channel that should end up on each side. Mono names channel 0 twice.
        int sourceOfLeft, sourceOfRight;
    };

    const Case cases[] = {
        { "mono", 48000.0, 1, 0, 0 },
        { "six", 48000.0, 6, 0, 1 },
        { "six at 22k", 22050.0, 6, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rate = c.rate;
        // All channels carry the same voice and differ only in level: channel 0 at 1.0, channel 1
        // at 0.9, down to 0.5 for channel 5. Taking the wrong channel or mixing several changes
        // the samples.
        const auto signal = [rate] (int channel, juce::int64 i) { return test::sineBurstVoice (0, i, rate) * (1.0f - 0.1f * (float) channel); };

        const auto source = folder.file (juce::String (c.name) + ".wav");
        ASSERT_TRUE (writeWav (source, rate, c.channels, 30000, signal));

        const auto stereo = folder.file (juce::String (c.name) + " as stereo.wav");
        ASSERT_TRUE (writeWav (stereo, rate, 2, 30000, [&] (int channel, juce::int64 i)
                               { return signal (channel == 0 ? c.sourceOfLeft : c.sourceOfRight, i); }));

        const auto target = folder.file (juce::String (c.name) + " out.wav");
        const auto reference = folder.file (juce::String (c.name) + " reference.wav");
        // Both files go through the same export with the same empty state, so the effect of
        // processing cancels out and only the choice of channels can make a difference.
        ASSERT_TRUE (renderFile ({ source, target, {} }).ok);
        ASSERT_TRUE (renderFile ({ stereo, reference, {} }).ok);

        const auto out = readWav (target);
        const auto expected = readWav (reference);
        ASSERT_EQ (out.channels, 2);
        ASSERT_EQ (out.frames, 30000);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (sameSamples (out.audio.getReadPointer (channel), expected.audio.getReadPointer (channel), 30000)) << channel;

        // Keeps the comparison above honest: with six channels the two sides must differ, or a
        // mix-up of left and right could go unnoticed.
        if (c.channels == 1)
        {
            EXPECT_TRUE (sameSamples (out.audio.getReadPointer (0), out.audio.getReadPointer (1), 30000));
        }
        else
        {
            EXPECT_FALSE (sameSamples (out.audio.getReadPointer (0), out.audio.getReadPointer (1), 30000));
        }
    }
}

TEST_F (OfflineRendererTest, AnEmptySourceGivesAValidEmptyWav)
{
    // One rate the engine processes and one it passes through unchanged. The second round reuses
    // both file names, so the rate check also proves that the target was written anew.
    for (const double rate : { 48000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        const auto source = toneFile ("empty.wav", rate, 2, 0);
        const auto target = folder.file ("empty out.wav");
        std::atomic<float> progress { 0.0f };

        const auto result = renderFile ({ source, target, {} }, &progress);
        ASSERT_TRUE (result.ok) << result.message;
        // With no source frames there may be no block to report progress, yet the value must still
        // end at 1.
        EXPECT_EQ (progress.load(), 1.0f);

        const auto out = readWav (target);
        EXPECT_TRUE (out.ok);
        EXPECT_EQ (out.frames, 0);
        EXPECT_EQ (out.channels, 2);
        EXPECT_EQ (out.bits, 24);
        EXPECT_EQ (out.rate, rate);
    }
}

TEST_F (OfflineRendererTest, BypassInTheStateIsIgnoredFromTheFirstSample)
{
    // Bypassed, the output would be the dry signal without output gain; processed, it carries
    // the -6 dB of the state from the very first sample, with no ramp out of bypass.
    const auto source = toneFile ("bypassed.wav", 48000.0, 2, 24000);
    const auto target = folder.file ("bypassed out.wav");

    const auto result = renderFile ({ source, target, stateWith ({ { "bypass", 1.0f }, { "output", -6.0f } }) });
    ASSERT_TRUE (result.ok) << result.message;

    const auto in = readWav (source);
    const auto out = readWav (target);
    ASSERT_EQ (out.frames, 24000);
    // About 0.501. With a tone of amplitude 0.4, output without this gain would be off by up to
    // 0.2, far beyond the tolerance of 0.0005.
    const auto gain = std::pow (10.0f, -6.0f / 20.0f);

    for (int c = 0; c < 2; ++c)
    {
        // The first 2000 frames, about 42 ms, are checked on their own so that a fault at the
        // start can be told from one further on.
        EXPECT_LT (maxDifference (out.audio.getReadPointer (c), in.audio.getReadPointer (c), 2000, gain), 5.0e-4f) << c;
        EXPECT_LT (maxDifference (out.audio.getReadPointer (c), in.audio.getReadPointer (c), 24000, gain), 5.0e-4f) << c;
    }
}

TEST_F (OfflineRendererTest, ProgressRisesAndEndsExactlyAtOne)
{
    const auto source = voiceFile ("progress.wav", 48000.0, 2, 48000 + 123);
    const auto target = folder.file ("progress out.wav");
    std::atomic<float> progress { 0.0f };
    std::vector<float> seen;

    // The cancel callback doubles as a probe: it notes the progress each time it is asked and
    // never cancels.
    const auto result = renderFile ({ source, target, {} }, &progress,
                                    [&] { seen.push_back (progress.load()); return false; });
    ASSERT_TRUE (result.ok) << result.message;
    // The question comes before a block, so the progress after the last block can only be read
    // once the export has returned.
    seen.push_back (progress.load());

    // 48123 frames in blocks of 512 make 94, so a much rarer question or a coarser progress fails
    // here.
    ASSERT_GT (seen.size(), 90u);
    EXPECT_EQ (seen.front(), 0.0f);
    EXPECT_EQ (seen.back(), 1.0f);

    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE (seen[i], seen[i - 1]) << i;

    // Only the last block reaches 1.
    EXPECT_LT (seen[seen.size() - 2], 1.0f);
}

TEST_F (OfflineRendererTest, CancellingRemovesTheTemporaryFileAndLeavesTheTarget)
{
    const auto source = voiceFile ("take.wav", 48000.0, 2, 48000);
    const auto target = folder.file ("take (KELDARO).wav");
    ASSERT_TRUE (target.replaceWithText ("the export of yesterday"));
    const auto before = fileBytes (target);

    int blocks = 0;
    // Counts questions, not finished blocks: the first three are answered with no and the fourth
    // with yes, so the export stops when it is already under way.
    const auto result = renderFile ({ source, target, {} }, nullptr, [&] { return ++blocks > 3; });

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Export cancelled");
    EXPECT_EQ (fileBytes (target), before);
    EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "take (KELDARO).wav", "take.wav" }));
}

TEST_F (OfflineRendererTest, ASourceNamedLikeTheTemporaryFileStaysIntact)
{
    // "x.wav" would be written first as "x.part.wav", which here is the very file being read.
    const auto source = voiceFile ("x.part.wav", 48000.0, 2, 20000);
    const auto target = folder.file ("x.wav");
    const auto before = fileBytes (source);

    const auto result = renderFile ({ source, target, {} });
    ASSERT_TRUE (result.ok) << result.message;

    // Compares bytes, not just audio, since the source must not be rewritten even with equal
    // samples.
    EXPECT_EQ (fileBytes (source), before);
    EXPECT_EQ (readWav (target).frames, 20000);
    EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "x.part.wav", "x.wav" }));
}

TEST_F (OfflineRendererTest, FailuresNameTheirCauseAndChangeNoFile)
{
    const auto source = voiceFile ("song.wav", 48000.0, 2, 20000);
    const auto sourceBytes = fileBytes (source);
    const auto damaged = folder.file ("damaged.fail");
    ASSERT_TRUE (damaged.replaceWithText ("not audio"));
    const auto existing = folder.file ("existing.wav");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    const auto missingFolder = folder.file ("no such folder");

    // Knows the failing format besides the usual ones, so one manager serves all cases. It owns
    // the formats registered with it.
    juce::AudioFormatManager formats;
    formats.registerFormat (new FailingFormat(), false);
    registerAudioFormats (formats);

    struct Case
    {
        const char* name;
        juce::File source, target;
        juce::String message;
    };

    const Case cases[] = {
        { "missing source", folder.file ("gone.wav"), existing, "Could not read gone.wav" },
        { "unwritable folder", source, missingFolder.getChildFile ("out.wav"),
          "Could not write to " + missingFolder.getFullPathName() },
        { "target is the source", source, source, "Could not replace " + source.getFullPathName() },
        { "read fails partway", damaged, existing, "Could not read damaged.fail" },
    };

    // The cases share their files, and after each one every file is checked again, so damage is
    // reported under the case that did it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = renderFile ({ c.source, c.target, {} }, nullptr, {}, &formats);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (fileBytes (source), sourceBytes);
        EXPECT_EQ (existing.loadFileAsString(), "keep me");
        EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "damaged.fail", "existing.wav", "song.wav" }));
    }
}

TEST_F (OfflineRendererTest, AFullDiskFailsAndReplacesNothing)
{
    const auto source = voiceFile ("long take.wav", 48000.0, 2, 48000);
    const auto target = folder.file ("long take (KELDARO).wav");

    // The size of a complete export, to place the limit of the "disk".
    const auto probe = folder.file ("probe.wav");
    // The probe has the same source and state as the exports below, so it has their size. It is
    // deleted again because the listing check allows only two files.
    ASSERT_TRUE (renderFile ({ source, probe, {} }).ok);
    const auto completeSize = probe.getSize();
    ASSERT_TRUE (probe.deleteFile());

    ASSERT_TRUE (target.replaceWithText ("the export of yesterday"));
    const auto before = fileBytes (target);

    // Half way, a block write fails; 100 bytes short, only the flush at closing does.
    for (const auto limit : { completeSize / 2, completeSize - 100 })
    {
        SCOPED_TRACE (limit);
        int pipeEnds[2] = {};
        ASSERT_EQ (pipe (pipeEnds), 0);
        // Built before the fork: in the child only the forking thread goes on, and a lock held by
        // another thread at that moment would stay locked there.
        KeldaroAudioProcessor processor (false);
        juce::AudioFormatManager formats;
        registerAudioFormats (formats);

        // The size limit holds for a whole process, so the export runs in a child and the test
        // process keeps writing freely.
        const auto child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            // By default this signal ends the process when a file grows past the limit. Ignored,
            // it lets the write fail with an error, which is the case the export has to handle.
            std::signal (SIGXFSZ, SIG_IGN);
            rlimit rl { (rlim_t) limit, (rlim_t) limit };
            setrlimit (RLIMIT_FSIZE, &rl);

            juce::String message;
            const auto ok = OfflineRenderer::render ({ source, target, {} }, processor, formats, nullptr, {}, message);
            const auto text = juce::String (ok ? "1" : "0") + message;
            // The file size limit does not apply to a pipe, and the short text fits its buffer, so
            // the child can finish before the parent reads.
            [[maybe_unused]] auto written = write (pipeEnds[1], text.toRawUTF8(), text.getNumBytesAsUTF8());
            // Leaves at once, without destructors or exit handlers. Otherwise the child would go
            // on as a second copy of the test run.
            _exit (0);
        }

        // Without this the parent itself would keep the pipe open, and the read below would wait
        // forever if the child died without a reply. Now it gets 0 bytes and the assertion fails.
        close (pipeEnds[1]);

        int status = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;

        // Polls instead of waiting, so a child that hangs is killed after 60 seconds. The second
        // waitpid then collects it.
        while (waitpid (child, &status, WNOHANG) == 0)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                kill (child, SIGKILL);
                waitpid (child, &status, 0);
                FAIL() << "the export did not finish";
            }

            juce::Thread::sleep (10);
        }

        // Zeroed, and read with one byte to spare, so the reply is always terminated.
        char reply[512] = {};
        const auto got = read (pipeEnds[0], reply, sizeof (reply) - 1);
        close (pipeEnds[0]);
        ASSERT_GT (got, 0);

        // The leading 0 is the child's return value for failure, followed by the message.
        EXPECT_EQ (juce::String::fromUTF8 (reply), "0Writing failed (disk full?)");
        EXPECT_EQ (fileBytes (target), before);
        EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "long take (KELDARO).wav", "long take.wav" }));
    }
}

TEST_F (OfflineRendererTest, StartRunsOnItsThreadAndReportsOnTheMessageThread)
{
    const auto source = voiceFile ("short.wav", 48000.0, 2, 20000);
    OfflineRenderer renderer;
    EXPECT_EQ (renderer.getThreadName(), "KELDARO export");

    // The second round starts as soon as the first completion has arrived, so the renderer has to
    // be ready for a new export by then.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        auto done = std::make_shared<Completions>();
        const auto target = folder.file ("short " + juce::String (round) + ".wav");

        ASSERT_TRUE (renderer.start ({ source, target, stateWith ({ { "bypass", 1.0f } }) }, recordInto (done)));
        // The completion is delivered through the message loop, which runs on this thread.
        // Blocking here without pumping it would wait in vain.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return done->calls > 0; }, 30000));

        EXPECT_EQ (done->calls, 1);
        EXPECT_TRUE (done->ok) << done->message;
        EXPECT_EQ (done->message, "Exported " + target.getFileName());
        EXPECT_TRUE (done->onMessageThread);
        EXPECT_EQ (renderer.progress.load(), 1.0f);
        EXPECT_EQ (readWav (target).frames, 20000);

        // The private processor keeps the state, with bypass switched off for the export.
        ASSERT_NE (renderer.processor, nullptr);
        EXPECT_EQ (renderer.processor->apvts.getRawParameterValue ("bypass")->load(), 0.0f);
    }
}

TEST_F (OfflineRendererTest, ASecondStartIsRefusedAndCancelStopsTheFirst)
{
    // 30 seconds of audio, 1440000 frames, so that the first export is still running when the
    // second start comes.
    const auto source = voiceFile ("hour.wav", 48000.0, 2, 48000 * 30);
    const auto target = folder.file ("hour (KELDARO).wav");
    ASSERT_TRUE (target.replaceWithText ("keep me"));

    auto first = std::make_shared<Completions>();
    auto second = std::make_shared<Completions>();
    OfflineRenderer renderer;

    ASSERT_TRUE (renderer.start ({ source, target, {} }, recordInto (first)));
    EXPECT_TRUE (renderer.isThreadRunning());
    EXPECT_FALSE (renderer.start ({ source, folder.file ("other.wav"), {} }, recordInto (second)));

    // Cancelling is the thread's ordinary exit request; the renderer is not stopped by force and
    // still reports its end.
    renderer.signalThreadShouldExit();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first->calls > 0; }, 30000));
    // Keeps the loop going a little longer, so that a second completion, or one for the refused
    // start, would be seen by the counts below.
    runMessageLoop (100);

    EXPECT_EQ (first->calls, 1);
    EXPECT_FALSE (first->ok);
    EXPECT_EQ (first->message, "Export cancelled");
    EXPECT_EQ (second->calls, 0);
    EXPECT_EQ (target.loadFileAsString(), "keep me");
    EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "hour (KELDARO).wav", "hour.wav" }));
}

TEST_F (OfflineRendererTest, DestroyingTheRendererMidExportIsSafe)
{
    const auto source = voiceFile ("long.wav", 48000.0, 2, 48000 * 30);
    auto done = std::make_shared<Completions>();

    {
        OfflineRenderer renderer;
        ASSERT_TRUE (renderer.start ({ source, folder.file ("long out.wav"), {} }, recordInto (done)));
        juce::Thread::sleep (20);
    }

    // The posted completion runs after the renderer is gone and touches nothing of it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return done->calls > 0; }, 10000));
    EXPECT_FALSE (done->ok);
    EXPECT_EQ (done->message, "Export cancelled");
    // Neither the target nor a temporary file may remain.
    EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "long.wav" }));
}

// Each export builds a processor of its own: it must not read the user preset folder, where a
// FIFO would block it and a link to a device exhaust the memory.
TEST_F (OfflineRendererTest, TheExportsProcessorNeverReadsTheUserPresetFolder)
{
    const auto presets = PresetManager::getUserPresetFolder();
    ASSERT_TRUE (presets.createDirectory().wasOk());
    // Opening a FIFO for reading blocks until someone opens it for writing, and /dev/zero has no
    // end. The third file is plain text, and loading it would show in the preset count.
    ASSERT_EQ (::mkfifo (presets.getChildFile ("fifo.kdpreset").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::symlink ("/dev/zero", presets.getChildFile ("zero.kdpreset").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (presets.getChildFile ("good.kdpreset").replaceWithText ("<KELDARO version=\"1\" preset=\"Good\"/>"));

    const auto source = voiceFile ("short.wav", 48000.0, 2, 20000);
    const auto target = folder.file ("short out.wav");
    auto done = std::make_shared<Completions>();

    {
        // The time limit of the message loop cannot help if start itself blocks this thread on the
        // FIFO, so the guard covers the whole scope.
        const HangGuard guard ("starting an export with a FIFO among the user presets", 60);
        OfflineRenderer renderer;
        ASSERT_TRUE (renderer.start ({ source, target, stateWith ({ { "threshold", -20.0f } }) }, recordInto (done)));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return done->calls > 0; }, 30000));
        EXPECT_TRUE (done->ok) << done->message;
        // Only the factory presets are there, so not even good.kdpreset was picked up. The
        // threshold below shows that the job's state still reaches the processor.
        EXPECT_EQ ((int) renderer.processor->presetManager->presets.size(), renderer.processor->presetManager->numFactoryPresets);
        EXPECT_FLOAT_EQ (renderer.processor->apvts.getRawParameterValue ("threshold")->load(), -20.0f);
    }

    // The preset folder comes from a static function and not from the fixture, so the test clears
    // it itself. The link is removed without being followed.
    presets.deleteRecursively();
}

/*
 * Checks the frame around the detection: which streams prepare accepts, what it derives from the
 * sample rate, how settings are sanitised and applied, and what process does with odd block sizes,
 * bad samples and invalid calls. Internal values come through inspect, the rest through the
 * engine's own getters and its output. Settings take effect in a control step, so a test that
 * reads applied or derived values first processes a short block, and one sample is enough after
 * prepare or reset. Several tests demand bit-exact output, since a delay with unit gain and a run
 * cut into other block sizes must not alter a sample.
 */
#include "engine/deesser/DeEsserEngine.h"
#include "engine/deesser/DeEsserEngineInspection.h"

#include "EngineTestSignals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace keldaro
{
namespace
{
using Settings = DeEsserEngine::Settings;

TEST (DeEsserEngine, PrepareAcceptsOnlySupportedStreams)
{
    struct Case
    {
        double rate;
        int block, channels;
        bool accepted;
    };

    // The rate limits are inclusive, 44100 to 192000 Hz, and are probed just outside on both
    // sides. NaN compares false with everything, so a range check has to be written in a way that
    // turns it away.
    for (auto c : { Case { 44099.9, 512, 2, false }, Case { 44100.0, 512, 2, true }, Case { 192000.0, 512, 2, true },
                    Case { 192000.5, 512, 2, false }, Case { 48000.0, 512, 0, false }, Case { 48000.0, 512, 3, false },
                    Case { 48000.0, 0, 2, false }, Case { 48000.0, 1, 1, true },
                    Case { std::numeric_limits<double>::quiet_NaN(), 512, 2, false } })
    {
        DeEsserEngine engine;
        // The first prepare has to succeed, otherwise the refusal below would be tested on an
        // engine that was never ready.
        ASSERT_TRUE (engine.prepare (48000.0, 512, 2, 1.5));
        EXPECT_EQ (engine.prepare (c.rate, c.block, c.channels, 1.5), c.accepted) << c.rate << " " << c.block << " " << c.channels;

        // A refusal leaves the engine unprepared, even though it was prepared before.
        EXPECT_EQ (engine.isPrepared(), c.accepted);

        if (! c.accepted)
        {
            // ... and an unprepared engine leaves the audio alone.
            auto x = test::sine (6000.0, 0.5, 48000.0, 256);
            const auto original = x;
            float* channels[1] = { x.data() };
            engine.process (channels, 1, 256);
            EXPECT_EQ (x, original);
        }
    }
}

TEST (DeEsserEngine, DerivedValuesPerRate)
{
    struct Case
    {
        double rate;
        int lookahead, maxLookahead, ring, linearLatency, crossfade, hang, holdWindow0, holdWindow50;
    };

    // The times behind the columns are 1.5 ms look-ahead, 5 ms longest look-ahead, 0.5 ms
    // linear-phase latency, 10 ms crossfade and 30 ms hang, rounded to whole samples: 1.5 ms at
    // 176.4 kHz is 264.6, so 265. The ring is the next power of two above the longest look-ahead,
    // such as 256 for 240. The hold window counts 8-sample grid steps: at 48 kHz the look-ahead
    // gives 72 / 8 + 1 = 10, and a 50 ms hold adds 2400 / 8 = 300.
    for (auto c : { Case { 44100.0, 66, 221, 256, 22, 441, 1323, 10, 285 },
                    Case { 48000.0, 72, 240, 256, 24, 480, 1440, 10, 310 },
                    Case { 88200.0, 132, 441, 512, 44, 882, 2646, 18, 569 },
                    Case { 96000.0, 144, 480, 512, 48, 960, 2880, 19, 619 },
                    Case { 176400.0, 265, 882, 1024, 88, 1764, 5292, 35, 1137 },
                    Case { 192000.0, 288, 960, 1024, 96, 1920, 5760, 37, 1237 } })
    {
        DeEsserEngine engine;
        ASSERT_TRUE (engine.prepare (c.rate, 1024, 2, 1.5));
        EXPECT_EQ (inspect (engine).getLookaheadSamples(), c.lookahead) << c.rate;
        // The reported latency equals the look-ahead; the linear-phase split has to fit inside it
        // and adds nothing on top.
        EXPECT_EQ (engine.getLatencySamples(), c.lookahead) << c.rate;
        EXPECT_EQ (inspect (engine).getMaxLookaheadSamples(), c.maxLookahead) << c.rate;
        EXPECT_EQ (inspect (engine).getLookaheadRingSize(), c.ring) << c.rate;
        EXPECT_EQ (engine.getLinearPhaseLatency(), c.linearLatency) << c.rate;
        EXPECT_EQ (inspect (engine).getCrossfadeSamples(), c.crossfade) << c.rate;
        EXPECT_EQ (inspect (engine).getSibilantHangSamples(), c.hang) << c.rate;
        EXPECT_FALSE (engine.isLinearPhaseUnavailable());

        std::vector<float> x (64, 0.0f);
        float* channels[2] = { x.data(), x.data() };

        auto s = test::defaultSettings();
        engine.setSettings (s);
        // One sample is enough to run the first control step, which is what brings the settings
        // and the hold window up to date.
        engine.process (channels, 1, 1);
        EXPECT_EQ (inspect (engine).getHoldWindowLength(), c.holdWindow0) << c.rate;

        s.hold = 50.0f;
        engine.setSettings (s);
        engine.reset(); // the first control step after a reset jumps to the target
        engine.process (channels, 1, 1);
        EXPECT_EQ (inspect (engine).getHoldWindowLength(), c.holdWindow50) << c.rate;
        // 50 ms is the longest hold that sanitising lets through, so the capacity has to exceed
        // the window at every rate tested here.
        EXPECT_LT (inspect (engine).getHoldWindowLength(), inspect (engine).getHoldWindowCapacity());
    }
}

TEST (DeEsserEngine, LookaheadArgumentIsClamped)
{
    struct Case
    {
        double lookaheadMs, storedMs;
        int samples;
    };

    // The argument is limited to 0 to 5 ms, and NaN counts as 0. At 48 kHz, 10 ms becomes 5 ms, or
    // 240 samples.
    for (auto c : { Case { 10.0, 5.0, 240 }, Case { -1.0, 0.0, 0 }, Case { std::numeric_limits<double>::quiet_NaN(), 0.0, 0 },
                    Case { 1.5, 1.5, 72 } })
    {
        DeEsserEngine engine;
        ASSERT_TRUE (engine.prepare (48000.0, 512, 2, c.lookaheadMs));
        EXPECT_EQ (inspect (engine).getLookaheadMs(), c.storedMs);
        EXPECT_EQ (engine.getLatencySamples(), c.samples);

        // Without look-ahead the linear-phase split cannot be used, whatever the phase says.
        auto s = test::defaultSettings();
        s.phase = Phase::linear;
        engine.setSettings (s);
        std::vector<float> x (32, 0.0f);
        float* channels[1] = { x.data() };
        engine.process (channels, 1, 32);
        // The linear-phase split needs 24 samples at 48 kHz. Look-aheads of 240 and 72 cover that;
        // 0 does not, and then the engine must also report the phase as unavailable.
        EXPECT_EQ (inspect (engine).isLinearPhaseActive(), c.samples >= engine.getLinearPhaseLatency());
        EXPECT_EQ (engine.isLinearPhaseUnavailable(), c.samples == 0);
    }

    // 0.005 * 44100 = 220.5 rounds away from zero; 1.5 ms at 176.4 kHz is 264.6 samples.
    DeEsserEngine engine;
    ASSERT_TRUE (engine.prepare (44100.0, 512, 2, 5.0));
    EXPECT_EQ (inspect (engine).getMaxLookaheadSamples(), 221);
    // With 5 ms requested, the look-ahead in use and the longest possible one have to round the
    // same way, or the delay could exceed what the maximum allows for.
    EXPECT_EQ (engine.getLatencySamples(), 221);
}

TEST (DeEsserEngine, SanitiseSettings)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Each case changes one or two fields of the default settings and tests the sanitised record
    // with its own predicate; what names the case when it fails.
    struct Case
    {
        const char* what;
        std::function<void (Settings&)> change;
        std::function<bool (const Settings&)> expected;
    };

    // Three rules are at work. An enum or index outside its range falls back to 0 and is not
    // clamped, so stereo 3 becomes 0, not 2. A finite number is clamped to the nearest limit, so a
    // ratio of 100 becomes 20. A NaN or infinity has no nearest limit to trust and takes the
    // field's own fallback, so a NaN ratio becomes 4.
    const std::vector<Case> cases = {
        { "mode out of range", [] (Settings& s) { s.mode = (Mode) 2; }, [] (const Settings& s) { return s.mode == (Mode) 0; } },
        { "phase negative", [] (Settings& s) { s.phase = (Phase) -1; }, [] (const Settings& s) { return s.phase == (Phase) 0; } },
        { "phase linear kept", [] (Settings& s) { s.phase = (Phase) 2; }, [] (const Settings& s) { return s.phase == (Phase) 2; } },
        { "reference out of range", [] (Settings& s) { s.levelReference = 5; }, [] (const Settings& s) { return s.levelReference == 0; } },
        { "stereo side kept", [] (Settings& s) { s.stereo = (Stereo) 2; }, [] (const Settings& s) { return s.stereo == (Stereo) 2; } },
        { "stereo out of range", [] (Settings& s) { s.stereo = (Stereo) 3; }, [] (const Settings& s) { return s.stereo == (Stereo) 0; } },
        { "listen out of range", [] (Settings& s) { s.listen = (Listen) 99; }, [] (const Settings& s) { return s.listen == (Listen) 0; } },
        { "threshold low", [] (Settings& s) { s.threshold = -80.0f; }, [] (const Settings& s) { return s.threshold == -30.0f; } },
        { "threshold NaN", [=] (Settings& s) { s.threshold = nan; }, [] (const Settings& s) { return s.threshold == -12.0f; } },
        { "absolute threshold inf", [=] (Settings& s) { s.absoluteThreshold = -inf; }, [] (const Settings& s) { return s.absoluteThreshold == -40.0f; } },
        { "ratio high", [] (Settings& s) { s.ratio = 100.0f; }, [] (const Settings& s) { return s.ratio == 20.0f; } },
        { "ratio NaN", [=] (Settings& s) { s.ratio = nan; }, [] (const Settings& s) { return s.ratio == 4.0f; } },
        { "range negative", [] (Settings& s) { s.range = -3.0f; }, [] (const Settings& s) { return s.range == 0.0f; } },
        { "frequency low", [] (Settings& s) { s.frequency = 20.0f; }, [] (const Settings& s) { return s.frequency == 2000.0f; } },
        { "band top inf", [=] (Settings& s) { s.bandTop = inf; }, [] (const Settings& s) { return s.bandTop == 11000.0f; } },
        { "attack low", [] (Settings& s) { s.attack = 0.0f; }, [] (const Settings& s) { return s.attack == 0.05f; } },
        { "hold negative", [] (Settings& s) { s.hold = -5.0f; }, [] (const Settings& s) { return s.hold == 0.0f; } },
        { "hold NaN", [=] (Settings& s) { s.hold = nan; }, [] (const Settings& s) { return s.hold == 0.0f; } },
        { "hold high", [] (Settings& s) { s.hold = 80.0f; }, [] (const Settings& s) { return s.hold == 50.0f; } },
        { "release high", [] (Settings& s) { s.release = 1000.0f; }, [] (const Settings& s) { return s.release == 200.0f; } },
        { "link above one", [] (Settings& s) { s.stereoLink = 1.5f; }, [] (const Settings& s) { return s.stereoLink == 1.0f; } },
        { "link NaN", [=] (Settings& s) { s.stereoLink = nan; }, [] (const Settings& s) { return s.stereoLink == 1.0f; } },
        { "in range kept", [] (Settings& s) { s.threshold = -20.5f; s.frequency = 4321.0f; },
          [] (const Settings& s) { return s.threshold == -20.5f && s.frequency == 4321.0f; } },
    };

    for (const auto& c : cases)
    {
        auto s = test::defaultSettings();
        c.change (s);
        const auto out = DeEsserEngine::sanitiseSettings (s);
        EXPECT_TRUE (c.expected (out)) << c.what;
    }

    // A valid record passes bit for bit.
    auto s = test::defaultSettings();
    s.mode = Mode::wide;
    s.stereo = Stereo::mid;
    s.listen = Listen::removed;
    // Attack and hold sit exactly on their lower and upper limits, which must count as valid.
    s.attack = 0.05f;
    s.hold = 50.0f;
    const auto out = DeEsserEngine::sanitiseSettings (s);
    // Comparing bytes is stricter than comparing values, since it also tells 0 from -0.
    EXPECT_EQ (std::memcmp (&out, &s, sizeof (s)), 0);
}

TEST (DeEsserEngine, AllGainsOneGivesTheInputDelayedByTheLookahead)
{
    struct Case
    {
        double rate, lookaheadMs;
    };

    // Including the longest look-ahead at 48 kHz, where the delayed samples sit just behind
    // what a 32-sample sub-block writes into the ring.
    for (auto c : { Case { 48000.0, 1.5 }, Case { 48000.0, 5.0 }, Case { 44100.0, 5.0 }, Case { 192000.0, 0.0 } })
    {
        DeEsserEngine engine;
        ASSERT_TRUE (engine.prepare (c.rate, 512, 2, c.lookaheadMs));
        engine.setSettings (test::defaultSettings());
        // A 10 ms fade-in avoids the click of an abrupt start, which the detector could answer
        // with a reduction. Then the gain would not be one and the exact comparison would fail.
        const auto fade = (int) (0.01 * c.rate);
        const auto left = test::fadedSine (300.0, 0.5, c.rate, 4000, fade);
        const auto right = test::fadedSine (440.0, 0.25, c.rate, 4000, fade);
        // Blocks of 100 samples are no multiple of 32, so control steps fall inside the calls as
        // well as at their edges.
        const auto out = test::runEngine (engine, left, &right, 100);
        const auto d = (size_t) engine.getLatencySamples();

        for (size_t i = 0; i < left.size(); ++i)
        {
            // The first d outputs come from the cleared delay line. With a look-ahead of 0, d is 0
            // and the output must equal the input from the first sample.
            ASSERT_EQ (out.left[i], i >= d ? left[i - d] : 0.0f) << c.rate << " " << c.lookaheadMs << " " << i;
            ASSERT_EQ (out.right[i], i >= d ? right[i - d] : 0.0f) << c.rate << " " << c.lookaheadMs << " " << i;
        }

        EXPECT_EQ (engine.getReductionDb(), 0.0f);
    }
}

TEST (DeEsserEngine, CallSizesDoNotChangeTheOutput)
{
    const double rate = 48000.0;
    const auto left = test::voiceLike (rate, 24000, 1);
    const auto right = test::voiceLike (rate, 24000, 2);

    // Differs from the defaults in several fields, so that the change at sample 5000 starts
    // glides, and their timing must not depend on the call sizes either.
    auto settingsB = test::defaultSettings();
    settingsB.threshold = -25.0f;
    settingsB.frequency = 4500.0f;
    settingsB.hold = 12.0f;
    settingsB.stereoLink = 0.4f;
    settingsB.range = 10.0f;

    // Renders both channels in place and returns them with the final meters. Seed 0 uses the
    // largest possible calls, 5000 and then 19000 samples, which are longer than the block size
    // given to prepare. Other seeds draw sizes from 1 to 700.
    const auto render = [&] (uint32_t seed)
    {
        DeEsserEngine engine;
        engine.prepare (rate, 4096, 2, 1.5);
        engine.setSettings (test::defaultSettings());

        auto l = left, r = right;
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> size (1, 700);
        int done = 0;
        std::vector<float> meters;

        // The settings change at sample 5000 in every run.
        while (done < (int) l.size())
        {
            // No call may cross sample 5000. A random size is cut short there, so the settings
            // change lands on the same sample in every run.
            const auto limit = done < 5000 ? 5000 : (int) l.size();
            const auto n = seed == 0 ? limit - done : std::min (size (random), limit - done);
            float* channels[2] = { l.data() + done, r.data() + done };
            engine.process (channels, 2, n);
            done += n;

            if (done == 5000)
                engine.setSettings (settingsB);
        }

        meters = { engine.getReductionDb(), engine.getDetectorLevelDb(), engine.getBandReductionDb(),
                   engine.isSibilantActive() ? 1.0f : 0.0f };
        return std::make_tuple (l, r, meters);
    };

    const auto reference = render (0);
    // Any comparison with NaN is false, so this also fails if the reduction or detector meter is
    // NaN.
    EXPECT_LT (std::get<2> (reference)[0] + std::get<2> (reference)[1], 1.0e6f);

    for (uint32_t seed = 1; seed <= 4; ++seed)
    {
        const auto run = render (seed);
        EXPECT_EQ (std::memcmp (std::get<0> (run).data(), std::get<0> (reference).data(), left.size() * sizeof (float)), 0);
        EXPECT_EQ (std::memcmp (std::get<1> (run).data(), std::get<1> (reference).data(), right.size() * sizeof (float)), 0);
        EXPECT_EQ (std::get<2> (run), std::get<2> (reference));
    }

    // And the engine did reduce something: this is not a pass-through comparison.
    auto reduced = false;

    // Starts beyond the 72-sample delay and looks for a sample that differs from the delayed
    // input.
    for (size_t i = 200; i < left.size(); ++i)
        reduced = reduced || std::get<0> (reference)[i] != left[i - 72];

    EXPECT_TRUE (reduced);
}

TEST (DeEsserEngine, NonFiniteSamplesAreProcessedAsZeros)
{
    const double rate = 48000.0;
    auto clean = test::voiceLike (rate, 9600, 4);
    auto dirty = clean;

    // The step of 397 is odd, so i alternates between even and odd and the bad samples alternate
    // between NaN and infinity. The clean signal gets a zero at the same places.
    for (size_t i = 100; i < dirty.size(); i += 397)
    {
        dirty[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        clean[i] = 0.0f;
    }

    DeEsserEngine a, b;
    a.prepare (rate, 512, 1, 1.5);
    b.prepare (rate, 512, 1, 1.5);
    a.setSettings (test::defaultSettings());
    b.setSettings (test::defaultSettings());
    const auto outClean = test::runEngine (a, clean, nullptr, 256);
    const auto outDirty = test::runEngine (b, dirty, nullptr, 256);

    // A single NaN left in a filter or level state would spread to later samples, so the whole
    // output is compared and not just the replaced positions.
    EXPECT_EQ (std::memcmp (outClean.left.data(), outDirty.left.data(), clean.size() * sizeof (float)), 0);
    EXPECT_EQ (a.getDetectorLevelDb(), b.getDetectorLevelDb());
}

TEST (DeEsserEngine, HugeFiniteSamplesKeepTheMetersFinite)
{
    DeEsserEngine engine;
    engine.prepare (48000.0, 512, 2, 1.5);
    engine.setSettings (test::defaultSettings());
    // The square of 3e19 is 9e38, above the largest float of about 3.4e38, so a level computed in
    // single precision would overflow to infinity. The right channel, at 1e38, comes close to the
    // limit before any squaring.
    const auto left = test::sine (6000.0, 3.0e19, 48000.0, 4800);
    const auto right = test::sine (6000.0, 1.0e38, 48000.0, 4800);
    const auto out = test::runEngine (engine, left, &right, 512);

    EXPECT_TRUE (std::isfinite (engine.getDetectorLevelDb()));
    EXPECT_TRUE (std::isfinite (engine.getReductionDb()));
    EXPECT_TRUE (std::isfinite (engine.getBandReductionDb()));
    // Finite meters alone would also pass if detection had simply stopped, so the sibilant must
    // still be reduced.
    EXPECT_LT (engine.getReductionDb(), -1.0f);
}

TEST (DeEsserEngine, ResetClearsTheOutputs)
{
    DeEsserEngine engine;
    engine.prepare (48000.0, 512, 1, 1.5);
    engine.setSettings (test::defaultSettings());
    test::runEngine (engine, test::sine (6000.0, 0.5, 48000.0, 4800), nullptr, 480);
    // Without these checks the reset could pass merely because there was nothing to clear.
    ASSERT_LT (engine.getReductionDb(), -1.0f);
    ASSERT_TRUE (engine.isSibilantActive());

    engine.reset();
    EXPECT_EQ (engine.getReductionDb(), 0.0f);
    // -200 dB is what the detector meter shows before any signal has been measured.
    EXPECT_EQ (engine.getDetectorLevelDb(), -200.0f);
    EXPECT_FALSE (engine.isSibilantActive());
    EXPECT_EQ (inspect (engine).getSampleCounter(), 0);

    // The delay line was cleared as well: silence in, silence out.
    std::vector<float> silence (256, 0.0f);
    float* channels[1] = { silence.data() };
    engine.process (channels, 1, 256);

    for (auto v : silence)
        ASSERT_EQ (v, 0.0f);
}

TEST (DeEsserEngine, IgnoresInvalidCalls)
{
    DeEsserEngine engine;
    std::vector<float> x (64, 0.25f);
    float* channels[2] = { x.data(), nullptr };
    // Has to come before prepare, as the later calls test bad arguments on an engine that is
    // ready.
    engine.process (channels, 1, 64); // not prepared
    EXPECT_EQ (x[0], 0.25f);

    ASSERT_TRUE (engine.prepare (48000.0, 512, 2, 1.5));
    engine.process (nullptr, 2, 64);
    engine.process (channels, 0, 64);
    engine.process (channels, 1, 0);
    engine.process (channels, 1, -5);
    // channels[1] is null, so asking for two channels must reject the whole call and not process
    // the first channel on its own.
    engine.process (channels, 2, 64); // a null channel
    EXPECT_EQ (x[0], 0.25f);
    // The counter shows that the rejected calls did not advance the engine's time, which unchanged
    // samples alone would not prove.
    EXPECT_EQ (inspect (engine).getSampleCounter(), 0);

    engine.process (channels, 1, 64);
    EXPECT_EQ (inspect (engine).getSampleCounter(), 64);
    // 64 samples are fewer than the 72 of latency, so this entire block comes from the empty delay
    // line.
    EXPECT_EQ (x[0], 0.0f); // the delayed signal begins with silence
}

TEST (DeEsserEngine, ProcessDoesNotAllocate)
{
    DeEsserEngine engine;
    engine.prepare (96000.0, 1024, 2, 1.5);
    auto left = test::voiceLike (96000.0, 9600, 3);
    auto right = left;
    std::mt19937 random (5);

    // Counting starts after prepare and the test's own vectors have taken their memory. From here
    // on setSettings is covered as well as process.
    test::AllocationCounter counter;

    for (int start = 0; start + 960 <= (int) left.size(); start += 960)
    {
        auto s = test::defaultSettings();
        // Ten blocks step through the options at different speeds: mode alternates, stereo cycles
        // through three values and listen changes every second block, so blocks 0 to 5 meet all
        // six pairs of mode and stereo. Hold runs through 0, 10, 20, 30 and 40 ms, which resizes
        // its window, and the random frequency makes the filters change.
        s.mode = (Mode) ((start / 960) % 2);
        s.stereo = (Stereo) ((start / 960) % 3);
        s.listen = (Listen) ((start / 1920) % 3);
        s.hold = (float) (start % 50);
        s.frequency = 2000.0f + (float) (random() % 10000);
        s.stereoLink = 0.5f;
        engine.setSettings (s);

        float* channels[2] = { left.data() + start, right.data() + start };
        engine.process (channels, 2, 960);
    }

    EXPECT_EQ (counter.count(), 0);
}

TEST (DeEsserEngine, SettingsArriveWithoutGlideAfterPrepare)
{
    DeEsserEngine engine;
    engine.prepare (48000.0, 512, 2, 1.5);
    auto s = test::defaultSettings();
    s.threshold = -27.0f;
    s.frequency = 7000.0f;
    engine.setSettings (s);

    // A single sample runs the first control step, which must take over the settings at once, as
    // there is no earlier sound to glide from.
    std::vector<float> x (1, 0.0f);
    float* channels[1] = { x.data() };
    engine.process (channels, 1, 1);
    EXPECT_EQ (inspect (engine).getAppliedSettings().threshold, -27.0f);
    EXPECT_EQ (inspect (engine).getAppliedSettings().frequency, 7000.0f);
    // The crossover sits at 8 / 9 of the frequency setting: 7000 Hz gives 6222.2 Hz.
    EXPECT_NEAR (inspect (engine).getCrossoverHz(), 7000.0 * 8.0 / 9.0, 1.0e-9);

    // A later change glides.
    s.threshold = -3.0f;
    engine.setSettings (s);
    std::vector<float> block (64, 0.0f);
    channels[0] = block.data();
    engine.process (channels, 1, 64);
    // 64 samples are two control steps. The threshold must have left -27 dB but covered less than
    // 7 of the 24 dB to its target, so a jump fails just as a stuck value does.
    EXPECT_GT (inspect (engine).getAppliedSettings().threshold, -27.0f);
    EXPECT_LT (inspect (engine).getAppliedSettings().threshold, -20.0f);
}
} // namespace
} // namespace keldaro

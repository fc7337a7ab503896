#include "engine/deesser/DeEsserEngine.h"
#include "engine/deesser/DeEsserEngineInspection.h"
#include "engine/dsp/LinearPhaseSplitter.h"
#include "engine/dsp/ListenBandFilter.h"
#include "engine/dsp/MinimumPhaseSplit.h"
#include "engine/deesser/RoutingCode.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace keldaro
{
namespace
{
using Settings = DeEsserEngine::Settings;

// Strong, steady reduction for a signal that lives in the band.
Settings hardSettings()
{
    Settings s;
    s.threshold = -30.0f;
    s.ratio = 20.0f;
    s.range = 12.0f;
    return s;
}

struct StereoRun
{
    std::vector<float> left, right;
};

// Runs both channels through the engine in calls of callSize samples; onCall after each call.
StereoRun run (DeEsserEngine& engine, std::vector<float> left, std::vector<float> right, int callSize,
            const std::function<void (int)>& onCall = {})
{
    for (int start = 0; start < (int) left.size(); start += callSize)
    {
        const auto n = std::min (callSize, (int) left.size() - start);
        float* channels[2] = { left.data() + start, right.data() + start };
        engine.process (channels, 2, n);

        if (onCall)
            onCall (start);
    }

    return { std::move (left), std::move (right) };
}

DeEsserEngine makeEngine (double rate, const Settings& settings, int channels = 2)
{
    DeEsserEngine engine;
    EXPECT_TRUE (engine.prepare (rate, 512, channels, 1.5));
    engine.setSettings (settings);
    return engine;
}
} // namespace

TEST (EngineRouting, LinearPhaseBandLinesUpWithTheDelayedSignal)
{
    // A 10 kHz tone held at full reduction: its band is the tone itself, so Split leaves the
    // delayed tone times the gain, sample for sample, only when the band is exactly aligned.
    for (const auto rate : { 48000.0, 192000.0 })
    {
        for (const auto phase : { Phase::automatic, Phase::linear })
        {
            auto settings = hardSettings();
            settings.phase = phase;
            auto engine = makeEngine (rate, settings);
            const auto length = (int) (0.3 * rate);
            const auto x = test::sine (10000.0, 0.3, rate, length);
            const auto out = run (engine, x, x, 512);
            const auto lookahead = engine.getLatencySamples();
            ASSERT_TRUE (inspect (engine).isLinearPhaseActive());

            const auto g = std::pow (10.0, engine.getReductionDb() / 20.0);
            ASSERT_NEAR (engine.getReductionDb(), -12.0, 0.01);

            double worst = 0.0;

            for (int i = length - (int) (0.05 * rate); i < length; ++i)
                worst = std::max (worst, std::abs ((double) out.left[(size_t) i] - g * x[(size_t) (i - lookahead)]));

            EXPECT_LT (worst, 1.0e-3) << rate << " Hz, phase " << (int) phase;
        }
    }
}

TEST (EngineRouting, LinearPhaseBandEqualsAContinuousSplitter)
{
    // The phase switches between Fast and Auto every 200 ms. While only the minimum-phase split
    // is in use the linear-phase splitter does not run; when Auto comes back it refills its
    // history from the look-ahead ring. Through unity stretches it keeps its history without
    // computing a band. Whenever it computes one, that band must be the one of a splitter that
    // saw the whole input.
    const auto rate = 48000.0;
    auto settings = hardSettings();
    settings.release = 20.0f;
    auto engine = makeEngine (rate, settings);

    const auto length = (int) (2.0 * rate);
    const auto left = test::voiceLike (rate, length, 1, 0.3);
    const auto right = test::voiceLike (rate, length, 2, 0.3);

    LinearPhaseSplitter reference;
    reference.prepare (rate, 2);
    reference.design (MinimumPhaseSplit::crossoverFrequency (3000.0, rate));
    const auto q = engine.getLatencySamples() - engine.getLinearPhaseLatency();
    ASSERT_EQ (q, 48);

    int compared = 0, refills = 0, unityStretches = 0;
    bool wasInUse = true, wasUnity = false;

    run (engine, left, right, 32, [&] (int start)
    {
        float in[2][32], band[2][32];

        for (int i = 0; i < 32; ++i)
        {
            const auto k = start + i - q;
            in[0][i] = k >= 0 ? left[(size_t) k] : 0.0f;
            in[1][i] = k >= 0 ? right[(size_t) k] : 0.0f;
        }

        reference.processStereo (in[0], in[1], 32, band[0], band[1]);
        const auto inUse = inspect (engine).isLinearSplitInUse();
        const auto unity = inspect (engine).lastSubBlockHadUnityGains();

        if (inUse && ! unity)
        {
            refills += wasInUse ? 0 : 1;
            unityStretches += wasUnity ? 1 : 0;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 32; ++i)
                    ASSERT_EQ (inspect (engine).getLinearPhaseBand (c)[i], band[c][i]) << start + i;

            ++compared;
        }

        wasInUse = inUse;
        wasUnity = unity;

        if ((start + 32) % 9600 == 0)
        {
            settings.phase = settings.phase == Phase::automatic ? Phase::fast : Phase::automatic;
            engine.setSettings (settings);
        }
    });

    EXPECT_GE (refills, 3);
    EXPECT_GE (unityStretches, 2);
    EXPECT_GT (compared, 300);
}

TEST (EngineRouting, PhaseChoicesAndFades)
{
    // Auto and Linear give the same routing, so switching between them fades nothing; Fast
    // is another routing in Split, but not in Wide.
    struct Case { Mode mode; Phase from; Phase to; bool fades; };
    const Case cases[] = {
        { Mode::split, Phase::automatic, Phase::linear, false },
        { Mode::split, Phase::automatic, Phase::fast, true },
        { Mode::split, Phase::fast, Phase::linear, true },
        { Mode::wide, Phase::automatic, Phase::fast, false },
    };

    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        s.phase = c.from;
        auto engine = makeEngine (48000.0, s);
        const auto x = test::voiceLike (48000.0, 4800, 3);
        run (engine, x, x, 64);
        const auto before = inspect (engine).getRoutingCode();
        EXPECT_FALSE (inspect (engine).getCrossfader().isFading());

        s.phase = c.to;
        engine.setSettings (s);
        std::vector<float> a (x.begin(), x.begin() + 64), b = a;
        run (engine, a, b, 64);

        // 64 samples into a fade of 480 when the routing changed.
        EXPECT_EQ (inspect (engine).getRoutingCode() != before, c.fades) << (int) c.mode << " " << (int) c.from << " " << (int) c.to;
        EXPECT_EQ (inspect (engine).getCrossfader().isFading(), c.fades) << (int) c.mode << " " << (int) c.from << " " << (int) c.to;
    }
}

TEST (EngineRouting, ModeChangeFadesOverExactlyTenMilliseconds)
{
    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        Settings s;
        auto engine = makeEngine (rate, s);
        const auto x = test::voiceLike (rate, (int) (0.1 * rate), 3);
        run (engine, x, x, 32);

        s.mode = Mode::wide;
        engine.setSettings (s);

        // Sample by sample: the change is picked up at the next control step, then the fade
        // lasts the crossfade length to the sample.
        int fadeSamples = 0;
        bool started = false;
        std::vector<float> one { 0.1f }, two { 0.1f };

        for (int i = 0; i < (int) (0.05 * rate); ++i)
        {
            run (engine, one, two, 1);
            const auto& fader = inspect (engine).getCrossfader();

            if (fader.isFading())
            {
                started = true;
                ++fadeSamples;
                ASSERT_NEAR (fader.getWeight (0) + fader.getWeight (1) + fader.getWeight (2), 1.0f, 2.0e-6f);
            }
        }

        ASSERT_TRUE (started);
        // The sample that ends the fade is not counted while fading.
        EXPECT_EQ (fadeSamples + 1, inspect (engine).getCrossfadeSamples()) << rate;
        EXPECT_EQ (inspect (engine).getCrossfadeSamples(), (int) std::lround (0.01 * rate));
    }
}

TEST (EngineRouting, FadeBlendsTheTwoRoutingsLinearly)
{
    // Three engines on the same input: Split, Wide, and one switched from Split to Wide. During
    // the fade its output is the weighted sum of the other two.
    const auto rate = 48000.0;
    auto split = hardSettings();
    auto wide = hardSettings();
    wide.mode = Mode::wide;

    auto a = makeEngine (rate, split), b = makeEngine (rate, wide), fading = makeEngine (rate, split);
    const auto x = test::voiceLike (rate, 9600, 3);
    const auto y = test::voiceLike (rate, 9600, 9, 0.25);

    // Warm up all three the same way (the detector does not depend on the mode).
    run (a, x, y, 32);
    run (b, x, y, 32);
    run (fading, x, y, 32);

    fading.setSettings (wide);
    const auto outA = run (a, x, y, 32), outB = run (b, x, y, 32), outF = run (fading, x, y, 32);

    for (int i = 0; i < 480; ++i)
    {
        const auto w = (float) i / 480.0f; // the weight of Wide at sample i of the fade
        const auto expected = (1.0f - w) * outA.left[(size_t) i] + w * outB.left[(size_t) i];
        ASSERT_NEAR (outF.left[(size_t) i], expected, 1.0e-5f) << i;
    }

    for (int i = 480; i < 9600; ++i)
        ASSERT_EQ (outF.left[(size_t) i], outB.left[(size_t) i]) << i;
}

TEST (EngineRouting, UnityGainsAndListeningExactness)
{
    // Quiet low tone: no band level, every gain 1.
    const auto rate = 48000.0;
    const auto x = test::sine (300.0, 0.2, rate, 4800);

    struct Case { Mode mode; Stereo stereo; Listen listen; bool silent; };
    const Case cases[] = {
        { Mode::split, Stereo::linked, Listen::off, false },
        { Mode::wide, Stereo::linked, Listen::off, false },
        { Mode::split, Stereo::mid, Listen::off, false },
        { Mode::split, Stereo::side, Listen::off, false },
        { Mode::split, Stereo::linked, Listen::removed, true },
        { Mode::wide, Stereo::side, Listen::removed, true },
    };

    for (const auto& c : cases)
    {
        Settings s;
        s.mode = c.mode;
        s.stereo = c.stereo;
        s.listen = c.listen;
        auto engine = makeEngine (rate, s);
        const auto out = run (engine, x, x, 100);

        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto expected = c.silent || i < 72 ? 0.0f : x[i - 72];
            ASSERT_EQ (out.left[i], expected) << i;
            ASSERT_EQ (out.right[i], expected) << i;
        }
    }
}

TEST (EngineRouting, SideAndMidLeaveTheirOtherComponentBitExact)
{
    // Strong sibilance reduced hard: the side of a signal equal on both channels is 0, the mid
    // of a signal of opposite polarity is 0, and those pass exactly.
    const auto rate = 48000.0;
    const auto x = test::voiceLike (rate, 24000, 3);
    std::vector<float> minusX (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        minusX[i] = -x[i];

    struct Case { Stereo stereo; Mode mode; bool opposite; };
    const Case cases[] = { { Stereo::side, Mode::split, false }, { Stereo::side, Mode::wide, false },
                           { Stereo::mid, Mode::split, true }, { Stereo::mid, Mode::wide, true } };

    for (const auto& c : cases)
    {
        auto s = hardSettings();
        s.stereo = c.stereo;
        s.mode = c.mode;
        auto engine = makeEngine (rate, s);
        const auto& right = c.opposite ? minusX : x;
        const auto out = run (engine, x, right, 512);

        for (size_t i = 72; i < x.size(); ++i)
        {
            ASSERT_EQ (out.left[i], x[i - 72]) << i;
            ASSERT_EQ (out.right[i], right[i - 72]) << i;
        }
    }

    // And the same signals in the other component are turned down.
    auto s = hardSettings();
    s.stereo = Stereo::mid;
    auto engine = makeEngine (rate, s);
    double maxReduction = 0.0;
    run (engine, x, x, 512, [&] (int) { maxReduction = std::min (maxReduction, (double) engine.getReductionDb()); });
    EXPECT_LT (maxReduction, -6.0);
}

TEST (EngineRouting, ListenBandPassesTheBandWhateverTheGains)
{
    const auto rate = 48000.0;
    const auto x = test::voiceLike (rate, 9600, 3);

    auto band = hardSettings();
    band.listen = Listen::band;
    auto band2 = band;
    band2.range = 0.0f;

    auto a = makeEngine (rate, band), b = makeEngine (rate, band2);
    const auto outA = run (a, x, x, 512), outB = run (b, x, x, 512);
    ASSERT_EQ (outA.left, outB.left);

    ListenBandFilter reference;
    reference.design (3000.0, 11000.0, rate);
    std::vector<float> delayed (x.size(), 0.0f), expected (x.size());

    for (size_t i = 72; i < x.size(); ++i)
        delayed[i] = x[i - 72];

    reference.process (0, delayed.data(), expected.data(), (int) x.size());
    EXPECT_EQ (outA.left, expected);
}

TEST (EngineRouting, BandReductionMeasureIgnoresWhatIsListenedTo)
{
    // Listening changes what is heard, not how much the band loses: with the same signal and
    // the same reduction, the measure reads the same with listen Off, Band and Removed, in
    // the linear-phase and the minimum-phase split and in Wide.
    const auto rate = 48000.0;
    const auto x = test::voiceLike (rate, 24000, 4, 0.25);
    const auto y = test::voiceLike (rate, 24000, 5, 0.25);

    for (const auto& [mode, phase] : { std::pair { Mode::split, Phase::automatic }, std::pair { Mode::split, Phase::fast },
                                        std::pair { Mode::wide, Phase::automatic } })
    {
        std::vector<std::vector<float>> readings;

        for (const auto listen : { Listen::off, Listen::band, Listen::removed })
        {
            auto s = hardSettings();
            s.mode = mode;
            s.phase = phase;
            s.listen = listen;
            auto engine = makeEngine (rate, s);
            std::vector<float> reading;
            run (engine, x, y, 256, [&] (int) { reading.push_back (engine.getBandReductionDb()); });
            readings.push_back (reading);
        }

        EXPECT_EQ (readings[0], readings[1]) << (int) mode << " " << (int) phase;
        EXPECT_EQ (readings[0], readings[2]) << (int) mode << " " << (int) phase;
        EXPECT_LT (*std::min_element (readings[0].begin(), readings[0].end()), -6.0f) << (int) mode << " " << (int) phase;
    }
}

TEST (EngineRouting, BandReductionReturnsToZeroAfterAQuarterSecondOfUnityGain)
{
    const auto rate = 48000.0;
    auto s = hardSettings();
    s.release = 20.0f;
    auto engine = makeEngine (rate, s);

    auto x = test::voiceLike (rate, 4800, 3);
    const auto quiet = test::sine (200.0, 0.2, rate, (int) (0.6 * rate));
    x.insert (x.end(), quiet.begin(), quiet.end());

    float lowest = 0.0f;
    run (engine, x, x, 480, [&] (int) { lowest = std::min (lowest, engine.getBandReductionDb()); });
    EXPECT_LT (lowest, -3.0f);
    EXPECT_EQ (engine.getBandReductionDb(), 0.0f);
}

TEST (EngineRouting, FrequentRoutingChangesStayFiniteAndAllocateNothing)
{
    // Mode and listen switched every 5 ms: fades interrupt fades, the third routing evicts the
    // lightest one. Nothing may allocate, and the output stays bounded.
    const auto rate = 48000.0;
    auto s = hardSettings();
    auto engine = makeEngine (rate, s);
    auto x = test::voiceLike (rate, 48000, 3);
    auto y = test::voiceLike (rate, 48000, 11, 0.25);
    std::vector<float> left = x, right = y;
    int step = 0;

    test::AllocationCounter counter;

    for (int start = 0; start + 240 <= (int) x.size(); start += 240, ++step)
    {
        s.mode = (Mode) (step % 2);
        s.listen = (Listen) ((step / 2) % 3);
        s.stereo = (Stereo) ((step / 6) % 3);
        s.phase = (Phase) ((step / 18) % 3);
        engine.setSettings (s);
        float* channels[2] = { left.data() + start, right.data() + start };
        engine.process (channels, 2, 240);
    }

    EXPECT_EQ (counter.count(), 0);

    // Every routing, faded and steady, rendered by blocks as the per-sample formula says
    // (checked in debug builds).
    EXPECT_EQ (inspect (engine).getRenderMismatches(), 0);

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
        ASSERT_LT (std::abs (left[i]), 2.0f) << i;
        ASSERT_LT (std::abs (right[i]), 2.0f) << i;
    }

    EXPECT_TRUE (std::isfinite (engine.getBandReductionDb()));
}

TEST (EngineRouting, MonoEngineRunsEveryRouting)
{
    const auto rate = 44100.0;

    for (int code = 0; code < 12; ++code)
    {
        auto s = hardSettings();
        s.mode = RoutingCode::modeOf (code);
        s.phase = RoutingCode::linearPhaseOf (code) ? Phase::automatic : Phase::fast;
        s.listen = RoutingCode::listenOf (code);
        auto engine = makeEngine (rate, s, 1);
        auto x = test::voiceLike (rate, 8820, 3);
        float* channels[1] = { x.data() };
        engine.process (channels, 1, (int) x.size());

        for (auto v : x)
            ASSERT_TRUE (std::isfinite (v));

        EXPECT_LT (engine.getReductionDb(), 0.0f) << code;
    }
}
} // namespace keldaro

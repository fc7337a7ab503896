/*
 * Feeds synthetic sines, voice-like signals and bursts through the de-esser and checks when it
 * detects a sibilant, how deeply it reduces and how the reduction moves over time. The tests share
 * no engine: an engine is prepared, given its settings and then run, in that order, and the
 * results are read from its meters or its output. Meter tests go through traceMeters, which takes
 * one reading per control step, so sample n belongs to index n / 32. Where output is compared with
 * input, the input is shifted by 72 samples, the latency that a 1.5 ms look-ahead gives at 48 kHz.
 */
#include "engine/deesser/DeEsserEngine.h"
#include "engine/deesser/DeEsserEngineInspection.h"

#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace keldaro
{
namespace
{
using Settings = DeEsserEngine::Settings;

// The engine's meter outputs after every 32-sample call (each call runs one control step).
struct MeterTrace
{
    // The three vectors grow in step, so index k in each of them stands for samples 32 * k to 32 *
    // k + 31.
    std::vector<float> reductionDb, detectorDb;
    std::vector<bool> sibilant;
};

// Runs the signal through the engine in place and reads the meters after each call. A null right
// pointer means a one-channel run. beforeCall runs ahead of the block whose index it receives, so
// settings changed there are already set when that block is processed. A tail shorter than 32
// samples is dropped: 22050 samples give 689 calls and leave out the last 2.
MeterTrace traceMeters (DeEsserEngine& engine, const std::vector<float>& left, const std::vector<float>* right,
                        const std::function<void (int callIndex)>& beforeCall = {})
{
    MeterTrace trace;
    // The engine writes its output over its input, so it works on copies and the caller can go on
    // using the originals.
    auto l = left;
    auto r = right != nullptr ? *right : std::vector<float>();

    for (int start = 0, call = 0; start + 32 <= (int) l.size(); start += 32, ++call)
    {
        if (beforeCall)
            beforeCall (call);

        float* channels[2] = { l.data() + start, right != nullptr ? r.data() + start : nullptr };
        engine.process (channels, right != nullptr ? 2 : 1, 32);
        trace.reductionDb.push_back (engine.getReductionDb());
        trace.detectorDb.push_back (engine.getDetectorLevelDb());
        trace.sibilant.push_back (engine.isSibilantActive());
    }

    return trace;
}

// Mean power in dB over the half-open range from..to, which must not be empty because the sum is
// divided by its length. A sine of amplitude 0.5 over whole periods gives 10 * log10 (0.125) =
// -9.03 dB.
double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];

    return 10.0 * std::log10 (sum / (double) (to - from));
}

TEST (DeEsserEngine, DefaultsReduceSibilantFrequenciesOnly)
{
    struct Case
    {
        double frequency, relativeDb, reductionDb, tolerance;
    };

    // The expected reductions follow from a -12 dB threshold, a 4:1 ratio and a 6 dB range. At 3
    // kHz the level is 6 dB over the threshold, and 6 * (1 - 1 / 4) = 4.5 dB. At 6 kHz 11.4 * 0.75
    // = 8.55 dB is capped at 6. Levels below the threshold must give exactly 0, hence the zero
    // tolerance. The 3 kHz case is uncapped, so it follows the measured level and needs a wider
    // tolerance.
    for (auto c : { Case { 6000.0, -0.6, -6.0, 0.01 }, Case { 3000.0, -6.0, -4.5, 0.3 }, Case { 2000.0, -15.9, 0.0, 0.0 },
                    Case { 10000.0, -2.0, -6.0, 0.01 }, Case { 500.0, -62.7, 0.0, 0.0 } })
    {
        DeEsserEngine engine;
        engine.prepare (48000.0, 512, 1, 1.5);
        engine.setSettings (test::defaultSettings());
        // 14400 samples are 300 ms or 450 readings, so the last one shows the settled state and
        // not the attack.
        const auto trace = traceMeters (engine, test::sine (c.frequency, 0.5, 48000.0, 14400), nullptr);

        EXPECT_NEAR (trace.detectorDb.back(), c.relativeDb, 0.3) << c.frequency;
        EXPECT_NEAR (trace.reductionDb.back(), c.reductionDb, c.tolerance) << c.frequency;
        EXPECT_EQ (trace.sibilant.back(), c.relativeDb > -12.0) << c.frequency;
    }
}

TEST (DeEsserEngine, SilentBandIsNeverReduced)
{
    struct Case
    {
        float amplitude;
        bool reduced;
    };

    // -80 dBFS puts the band level below -70 dB; at -60 dBFS the same relative level is reduced.
    for (auto c : { Case { 1.0e-4f, false }, Case { 1.0e-3f, true } })
    {
        DeEsserEngine engine;
        engine.prepare (48000.0, 512, 1, 1.5);
        auto s = test::defaultSettings();
        // The relative level of about -0.6 dB is then far above the threshold for both amplitudes,
        // which leaves the absolute level of the band as the one thing that can tell the two cases
        // apart.
        s.threshold = -30.0f;
        engine.setSettings (s);
        const auto trace = traceMeters (engine, test::sine (6000.0, c.amplitude, 48000.0, 9600), nullptr);

        EXPECT_NEAR (trace.detectorDb.back(), -0.6, 0.3);
        EXPECT_EQ (trace.reductionDb.back(), c.reduced ? -6.0f : 0.0f) << c.amplitude;
        // Counting over the whole trace also catches a flag that was raised briefly at the onset
        // and had dropped again by the last reading.
        EXPECT_EQ (std::count (trace.sibilant.begin(), trace.sibilant.end(), true) > 0, c.reduced) << c.amplitude;
    }
}

TEST (DeEsserEngine, RangeCapsByModeAndPhase)
{
    struct Case
    {
        Mode mode;
        Phase phase;
        float range, expected;
    };

    // The minimum-phase split (Split with phase Fast) never takes more than 9 dB.
    for (auto c : { Case { Mode::split, Phase::fast, 12.0f, -9.0f },
                    Case { Mode::split, Phase::automatic, 12.0f, -12.0f },
                    Case { Mode::split, Phase::linear, 12.0f, -12.0f },
                    Case { Mode::wide, Phase::fast, 12.0f, -12.0f },
                    Case { Mode::split, Phase::fast, 6.0f, -6.0f } })
    {
        DeEsserEngine engine;
        engine.prepare (48000.0, 512, 2, 1.5);
        auto s = test::defaultSettings();
        s.mode = c.mode;
        s.phase = c.phase;
        s.range = c.range;
        // A threshold of -30 dB with a 20:1 ratio asks for up to 30 * 0.95 = 28.5 dB, well beyond
        // 12, so the meter settles on the cap itself.
        s.threshold = -30.0f;
        s.ratio = 20.0f;
        engine.setSettings (s);
        // The same vector serves as left and right, so both channels ask for the same reduction.
        const auto x = test::sine (8000.0, 0.5, 48000.0, 9600);
        const auto trace = traceMeters (engine, x, &x);
        EXPECT_NEAR (trace.reductionDb.back(), c.expected, 1.0e-4) << (int) c.mode << " " << (int) c.phase;
    }
}

TEST (DeEsserEngine, RelativeDetectionIgnoresTheRecordingLevel)
{
    const auto voice = test::voiceLike (48000.0, 48000);

    const auto reductions = [&] (float gainDb)
    {
        DeEsserEngine engine;
        engine.prepare (48000.0, 512, 1, 1.5);
        engine.setSettings (test::defaultSettings());
        return traceMeters (engine, test::scaled (voice, std::pow (10.0f, gainDb / 20.0f)), nullptr);
    };

    // The two runs lie 20 dB apart, a factor of 10 in amplitude. A detector that compared the band
    // with a fixed level would give different traces.
    const auto quiet = reductions (-26.0f);
    const auto loud = reductions (-6.0f);
    ASSERT_EQ (quiet.reductionDb.size(), loud.reductionDb.size());
    // Guards against an empty result: two traces without any reduction would also match each
    // other.
    EXPECT_LT (*std::min_element (loud.reductionDb.begin(), loud.reductionDb.end()), -2.0f);

    for (size_t k = 0; k < loud.reductionDb.size(); ++k)
    {
        ASSERT_NEAR (quiet.reductionDb[k], loud.reductionDb[k], 0.02) << k;
        ASSERT_EQ (quiet.sibilant[k], loud.sibilant[k]) << k;
    }
}

// 100 ms of silence, 20 ms of an 8 kHz sine, then silence: in Wide mode with a low threshold the
// static reduction is capped at 12 dB from the first grid points of the burst until the band
// decays below the -70 dB gate, and 0 after it.
std::vector<float> burstSignal()
{
    std::vector<float> x (48000, 0.0f);
    const auto burst = test::sine (8000.0, 0.5, 48000.0, 960);
    std::copy (burst.begin(), burst.end(), x.begin() + 4800);
    return x;
}

// Traces one burst with a fresh engine, so that runs differ in attack, hold and release alone. The
// times are in milliseconds. The burst starts at sample 4800, which is index 150, and ends at
// 5760, index 180, out of 1500 readings.
MeterTrace burstTrace (float attack, float hold, float release)
{
    DeEsserEngine engine;
    engine.prepare (48000.0, 512, 1, 1.5);
    auto s = test::defaultSettings();
    s.mode = Mode::wide;
    s.range = 12.0f;
    s.threshold = -30.0f;
    s.ratio = 20.0f;
    s.attack = attack;
    s.hold = hold;
    s.release = release;
    engine.setSettings (s);
    return traceMeters (engine, burstSignal(), nullptr);
}

TEST (DeEsserEngine, HoldDelaysTheReleaseByWholeGridSteps)
{
    const auto hold0 = burstTrace (0.05f, 0.0f, 50.0f);
    const auto hold20 = burstTrace (0.05f, 20.0f, 50.0f);

    // 20 ms at 48 kHz is 120 grid steps, 30 control steps.
    const size_t shift = 30;
    // Stays 0 until the first reading above -11.999 dB is found. The search begins at 160, inside
    // the burst, where the fast attack has already reached the full 12 dB.
    size_t releaseStart = 0;

    for (size_t k = 160; k < hold0.reductionDb.size(); ++k)
        if (hold0.reductionDb[k] > -11.999f && releaseStart == 0)
            releaseStart = k;

    // Fails both when no release was found, which leaves 0, and when the reduction was not yet
    // complete at index 160.
    ASSERT_GT (releaseStart, 160u);

    // With hold, the release must be the same curve 30 readings later, so index k of the short
    // trace is compared with k + 30 of the long one. Before the release starts, both sit at the 12
    // dB cap.
    for (size_t k = 152; k + shift < hold0.reductionDb.size(); ++k)
    {
        if (k >= releaseStart)
            ASSERT_NEAR (hold20.reductionDb[k + shift], hold0.reductionDb[k], 1.0e-4) << k;
        else
            ASSERT_NEAR (hold20.reductionDb[k], -12.0f, 1.0e-4) << k;
    }

    // The loop above checks the held trace up to releaseStart and again from releaseStart + 30.
    // This covers the 30 readings between, where the hold alone keeps the reduction up.
    for (size_t k = releaseStart; k < releaseStart + shift; ++k)
        ASSERT_NEAR (hold20.reductionDb[k], -12.0f, 1.0e-4) << k;

    // Once the held value is 0 the reduction falls by 1/e per release time (50 ms, 75 control
    // steps), and finally snaps to exactly 0.
    const auto k1 = releaseStart + 2;
    EXPECT_NEAR (hold0.reductionDb[k1 + 75] / hold0.reductionDb[k1], std::exp (-1.0), 1.0e-4);
    EXPECT_NEAR (hold0.reductionDb[k1 + 150] / hold0.reductionDb[k1], std::exp (-2.0), 1.0e-4);
    EXPECT_EQ (hold0.reductionDb.back(), 0.0f);
}

TEST (DeEsserEngine, AttackTimeOnTheGrid)
{
    // The burst begins at control step 150. Step 158 reports the grid point 248 samples later.
    const auto slow = burstTrace (5.0f, 0.0f, 50.0f);
    // Step 158 begins at sample 5056 and reports sample 5048, 8 samples earlier. By the same count
    // step 150 reports sample 4792, which is still silence.
    EXPECT_EQ (slow.reductionDb[150], 0.0f);
    EXPECT_GT (slow.reductionDb[158], -7.9f);
    EXPECT_LT (slow.reductionDb[158], -7.2f); // 12 * (1 - exp (-248 / 240)) = 7.7, less the detector's rise

    const auto fast = burstTrace (0.05f, 0.0f, 50.0f);
    // An attack of 0.05 ms is 2.4 samples, so two control steps into the burst nothing of the rise
    // is left to see.
    EXPECT_NEAR (fast.reductionDb[152], -12.0f, 0.01f);
}

TEST (DeEsserEngine, SibilantHangsThirtyMilliseconds)
{
    // At 44.1 kHz 1323 hang samples are 42 control steps. A steady sibilant is seen until the
    // switch to Side mode, where the identical channels leave nothing in the side detector.
    DeEsserEngine engine;
    engine.prepare (44100.0, 512, 2, 1.5);
    engine.setSettings (test::defaultSettings());
    const auto x = test::sine (6000.0, 0.5, 44100.0, 44100 / 2);
    const int switchCall = 200;

    // The change is made from the callback so that it falls exactly on the start of call 200.
    const auto trace = traceMeters (engine, x, &x, [&] (int call)
    {
        if (call == switchCall)
        {
            auto s = test::defaultSettings();
            s.stereo = Stereo::side;
            engine.setSettings (s);
        }
    });

    // The first ten readings are left out to give the detector time to rise.
    for (int k = 10; k < switchCall; ++k)
        ASSERT_TRUE (trace.sibilant[(size_t) k]) << k;

    // 1323 / 32 = 41.3, so the flag covers 42 control steps, from call 200 to call 241, and is off
    // from call 242.
    for (int k = switchCall; k < switchCall + 42; ++k)
        ASSERT_TRUE (trace.sibilant[(size_t) k]) << k;

    for (int k = switchCall + 42; k < (int) trace.sibilant.size(); ++k)
        ASSERT_FALSE (trace.sibilant[(size_t) k]) << k;

    // In Side mode the meters follow the side detector, which hears nothing here.
    EXPECT_EQ (trace.reductionDb.back(), 0.0f);
}

TEST (DeEsserEngine, StereoLinkBlendsEachChannelWithTheMidDetector)
{
    struct Case
    {
        float link;
        double rightGainDb;
    };

    // The left channel carries a sibilant, the right a low tone; the mid detector sees both.
    for (auto c : { Case { 0.0f, 0.0 }, Case { 0.5f, -3.0 }, Case { 1.0f, -6.0 } })
    {
        DeEsserEngine engine;
        engine.prepare (48000.0, 512, 2, 1.5);
        auto s = test::defaultSettings();
        s.mode = Mode::wide;
        s.threshold = -30.0f;
        s.ratio = 20.0f;
        s.stereoLink = c.link;
        engine.setSettings (s);

        // Long enough for the onset click's reduction to have released completely.
        const auto left = test::sine (8000.0, 0.5, 48000.0, 48000);
        const auto right = test::sine (500.0, 0.5, 48000.0, 48000);
        const auto out = test::runEngine (engine, left, &right, 512);

        // With a full link the left channel's own detector has no say in the result, and it is
        // expected to be switched off.
        EXPECT_EQ (inspect (engine).isDetectorEnabled (DeEsserEngine::leftDetector), c.link < 1.0f);
        // The last 200 ms are compared with the input 72 samples earlier, so both windows hold the
        // same stretch of signal.
        EXPECT_NEAR (rmsDb (out.right, 38400, 48000) - rmsDb (right, 38400 - 72, 48000 - 72), c.rightGainDb, 0.01) << c.link;
        EXPECT_NEAR (rmsDb (out.left, 38400, 48000) - rmsDb (left, 38400 - 72, 48000 - 72), -6.0, 0.01) << c.link;
        EXPECT_NEAR (engine.getReductionDb(), -6.0f, 1.0e-3f);
    }
}

TEST (DeEsserEngine, OneChannelTreatsMidAndSideAsLinked)
{
    const auto voice = test::voiceLike (48000.0, 24000);
    std::vector<std::vector<float>> outputs;

    // Runs 0 to 2 use the three stereo values with a full link. Run 3 repeats value 2 with a link
    // of 0.3, so the link has to be overridden as well.
    for (auto stereo : { 0, 1, 2, 3 })
    {
        DeEsserEngine engine;
        engine.prepare (48000.0, 512, 1, 1.5);
        auto s = test::defaultSettings();
        s.stereo = (Stereo) std::min (stereo, 2);
        s.stereoLink = stereo == 3 ? 0.3f : 1.0f;
        engine.setSettings (s);
        outputs.push_back (test::runEngine (engine, voice, nullptr, 300).left);
        EXPECT_EQ (inspect (engine).getAppliedSettings().stereo, Stereo::linked);
        EXPECT_EQ (inspect (engine).getAppliedSettings().stereoLink, 1.0f);
        EXPECT_FALSE (inspect (engine).isDetectorEnabled (DeEsserEngine::sideDetector));
    }

    // Exact equality holds because all four runs must end up with the same applied settings.
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_EQ (outputs[i], outputs[0]) << i;
}

TEST (DeEsserEngine, MidAndSideLeaveTheOtherComponentAlone)
{
    struct Case
    {
        Stereo stereo;
        Mode mode;
        bool oppositePolarity, changed;
    };

    // Mid acts on L + R only, Side on L - R only.
    for (auto c : { Case { Stereo::mid, Mode::wide, true, false },
                    Case { Stereo::mid, Mode::split, true, false },
                    Case { Stereo::side, Mode::wide, false, false },
                    Case { Stereo::side, Mode::split, false, false },
                    Case { Stereo::mid, Mode::wide, false, true },
                    Case { Stereo::side, Mode::split, true, true } })
    {
        DeEsserEngine engine;
        engine.prepare (48000.0, 512, 2, 1.5);
        auto s = test::defaultSettings();
        s.stereo = c.stereo;
        s.mode = c.mode;
        s.phase = Phase::fast;
        engine.setSettings (s);

        const auto left = test::added (test::sine (7000.0, 0.4, 48000.0, 9600), test::sine (200.0, 0.3, 48000.0, 9600));
        // Opposite polarity makes L + R zero and leaves everything in L - R; equal channels do the
        // reverse. The component being treated is therefore either empty or the whole signal.
        const auto right = c.oppositePolarity ? test::scaled (left, -1.0f) : left;
        const auto out = test::runEngine (engine, left, &right, 256);

        // The untouched cases must match bit for bit, so even a rounding error from converting to
        // mid and side and back would show. The comparison starts at 72 because the output before
        // that is the empty delay line.
        auto identical = true;

        for (size_t i = 72; i < left.size(); ++i)
            identical = identical && out.left[i] == left[i - 72] && out.right[i] == right[i - 72];

        EXPECT_EQ (! identical, c.changed) << (int) c.stereo << " " << (int) c.mode << " " << c.oppositePolarity;
    }
}

TEST (DeEsserEngine, SplitTakesTheBandAndLeavesTheLowsAlone)
{
    DeEsserEngine engine;
    engine.prepare (48000.0, 512, 1, 1.5);
    auto s = test::defaultSettings();
    s.phase = Phase::fast;
    s.threshold = -30.0f;
    engine.setSettings (s);

    // A loud sibilant over a voice tone: Split turns the sibilant down by the range and keeps
    // the tone, so the output loses about 6 dB of the 8 kHz part only.
    const auto tone = test::sine (300.0, 0.3, 48000.0, 19200);
    const auto hiss = test::sine (8000.0, 0.3, 48000.0, 19200);
    const auto out = test::runEngine (engine, test::added (tone, hiss), nullptr, 480);
    ASSERT_NEAR (engine.getReductionDb(), -6.0f, 1.0e-3f);

    // Each correlation divided by its energy gives the gain of that part in the output. From 9600
    // to 19200 the tones complete 60 and 1600 whole periods, so they do not leak into each other's
    // sums.
    double toneCorrelation = 0.0, hissCorrelation = 0.0, toneEnergy = 0.0, hissEnergy = 0.0;

    for (size_t i = 9600; i < 19200; ++i)
    {
        toneCorrelation += out.left[i] * tone[i - 72];
        hissCorrelation += out.left[i] * hiss[i - 72];
        toneEnergy += tone[i - 72] * tone[i - 72];
        hissEnergy += hiss[i - 72] * hiss[i - 72];
    }

    EXPECT_NEAR (toneCorrelation / toneEnergy, 1.0, 0.02);
    // A cut of 6 dB is a gain of 0.501. The correlation sees the in-phase part alone, so a phase
    // shift from the split lowers it a little, and the bounds leave room for that.
    EXPECT_LT (hissCorrelation / hissEnergy, 0.6);
    EXPECT_GT (hissCorrelation / hissEnergy, 0.4);
}
} // namespace
} // namespace keldaro

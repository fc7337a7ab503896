#include "engine/dsp/GainToDecibels.h"
#include "engine/feeds/SibilanceMeter.h"
#include "tests/support/TestSupport.h"

#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using keldaro::MeterFrame;
using keldaro::SibilanceMeter;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Sizes the result by what is ready and empties the ring, so a second drain returns only frames
// closed since the first.
std::vector<MeterFrame> drain (SibilanceMeter& meter)
{
    std::vector<MeterFrame> out ((size_t) meter.frames.getNumReady());
    meter.frames.read (out.data(), (int) out.size());
    return out;
}

// One call with silent audio and the given engine outputs.
void call (SibilanceMeter& meter, int n, float reduction, float detector, bool sibilant, float frequency = 3000.0f)
{
    // At least one sample, so that data() points to real storage even when n is 0 or negative.
    std::vector<float> silence ((size_t) std::max (n, 1), 0.0f);
    meter.process (silence.data(), silence.data(), n, frequency, reduction, detector, sibilant);
}

// Magnitude response of a biquad at a frequency.
double responseAt (const SibilanceMeter::BandFilter& f, double frequency, double rate)
{
    // Evaluates the transfer function on the unit circle, where z1 and z2 are delays of one and
    // two samples. The coefficients are taken as normalised, with a leading 1 in the denominator
    // and a1 and a2 added, the same signs as in the reference filter further down.
    const auto w = 2.0 * pi * frequency / rate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return std::abs ((f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2));
}
} // namespace

// The value is 20 log10 of the gain, so halving costs 6.02 dB. A gain of 1e-6 is exactly the
// floor, and zero, negative and NaN input, for which the logarithm gives no usable number, must
// land on the floor as well.
TEST (GainToDecibels, FloorsAtMinus120)
{
    EXPECT_FLOAT_EQ (keldaro::gainToDecibels (1.0f), 0.0f);
    EXPECT_NEAR (keldaro::gainToDecibels (0.5f), -6.0206f, 1.0e-4);
    EXPECT_NEAR (keldaro::gainToDecibels (2.0e-6f), -113.98f, 0.01);
    EXPECT_EQ (keldaro::gainToDecibels (1.0e-6f), -120.0f);
    EXPECT_EQ (keldaro::gainToDecibels (0.0f), -120.0f);
    EXPECT_EQ (keldaro::gainToDecibels (-1.0f), -120.0f);
    EXPECT_EQ (keldaro::gainToDecibels (std::nanf ("")), -120.0f);
}

struct PrepareCase
{
    double rate;
    // The rate the meter keeps, which differs from the given one only for rates of 0 or less.
    double expectedRate;
    int expectedFrame;
};

class SibilanceMeterPrepare : public ::testing::TestWithParam<PrepareCase> {};

// Half to even matters at 44100 Hz, where 5 ms is 220.5 samples and ordinary rounding would give
// 221. Rates of 0 or less fall back to 48000 Hz. At 1000 Hz, 5 ms would be 5 samples, but the
// frame length does not go below 16.
TEST_P (SibilanceMeterPrepare, FrameIsFiveMillisecondsRoundedHalfToEven)
{
    const auto c = GetParam();
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (c.rate);
    EXPECT_EQ (meter->sampleRate, c.expectedRate);
    EXPECT_EQ (meter->frameLength, c.expectedFrame);
}

INSTANTIATE_TEST_SUITE_P (Rates, SibilanceMeterPrepare,
                          ::testing::Values (PrepareCase { 44100.0, 44100.0, 220 },   // 220.5 rounds to 220
                                             PrepareCase { 48000.0, 48000.0, 240 },
                                             PrepareCase { 88200.0, 88200.0, 441 },
                                             PrepareCase { 192000.0, 192000.0, 960 },
                                             PrepareCase { 0.0, 48000.0, 240 },
                                             PrepareCase { -1.0, 48000.0, 240 },
                                             PrepareCase { 1000.0, 1000.0, 16 }));

TEST (SibilanceMeter, ConstructedAtFortyEightKilohertzWithPassThroughFilters)
{
    auto meter = std::make_unique<SibilanceMeter>();
    EXPECT_EQ (meter->sampleRate, 48000.0);
    EXPECT_EQ (meter->frameLength, 240);
    // Zero stands for "nothing designed yet": a usual first frequency is far more than half a
    // hertz away from it and so triggers a design.
    EXPECT_EQ (meter->lastFrequency, 0.0f);
    EXPECT_EQ (meter->dryBandFilter.b0, 1.0);
    EXPECT_EQ (meter->dryBandFilter.a1, 0.0);
    EXPECT_EQ (meter->getEventCount(), 0);
    EXPECT_EQ (meter->frames.getNumReady(), 0);
}

TEST (SibilanceMeter, RedesignsOnlyBeyondHalfAHertz)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);
    call (*meter, 16, 0.0f, -120.0f, false, 3000.0f);
    EXPECT_EQ (meter->lastFrequency, 3000.0f);
    const auto designed = meter->dryBandFilter.b0;

    call (*meter, 16, 0.0f, -120.0f, false, 3000.4f);
    EXPECT_EQ (meter->lastFrequency, 3000.0f);
    EXPECT_EQ (meter->dryBandFilter.b0, designed);

    // Only 0.2 Hz from the previous request but 0.6 Hz from the last design. The distance is
    // therefore measured from the design, and a slow drift cannot go unnoticed.
    call (*meter, 16, 0.0f, -120.0f, false, 3000.6f);
    EXPECT_EQ (meter->lastFrequency, 3000.6f);
    EXPECT_NE (meter->dryBandFilter.b0, designed);
    // Both bands must share one design, or the band change would show a difference between filters
    // instead of a difference between signals.
    EXPECT_EQ (meter->processedBandFilter.b0, meter->dryBandFilter.b0);
}

TEST (SibilanceMeter, BandFilterIsASecondOrderHighPassAtTheFrequency)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);
    call (*meter, 16, 0.0f, -120.0f, false, 4000.0f);

    const auto& f = meter->dryBandFilter;
    EXPECT_NEAR (responseAt (f, 4000.0, 48000.0), std::sqrt (0.5), 1.0e-9);   // -3 dB at the corner (Q = 1/sqrt 2)
    EXPECT_NEAR (responseAt (f, 1.0e-3, 48000.0), 0.0, 1.0e-9);
    EXPECT_NEAR (responseAt (f, 24000.0, 48000.0), 1.0, 1.0e-9);
    // The exact analogue value one octave down is 0.25 / sqrt (1 + 1/16), about 0.243; 0.25 is the
    // straight-line slope, hence the wide tolerance.
    EXPECT_NEAR (responseAt (f, 2000.0, 48000.0), 0.25, 0.03);                 // 12 dB per octave below
}

// The design is held between 20 Hz and 0.45 of the rate, 21600 Hz here. lastFrequency keeps the
// raw request: if it held the clamped 20 Hz, a steady request of 5 Hz would seem 15 Hz away at
// every call and cause a redesign each time.
TEST (SibilanceMeter, DesignFrequencyIsClampedButTheRequestIsRemembered)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);

    call (*meter, 16, 0.0f, -120.0f, false, 5.0f);
    EXPECT_EQ (meter->lastFrequency, 5.0f);
    EXPECT_NEAR (responseAt (meter->dryBandFilter, 20.0, 48000.0), std::sqrt (0.5), 1.0e-6);

    call (*meter, 16, 0.0f, -120.0f, false, 30000.0f);
    EXPECT_EQ (meter->lastFrequency, 30000.0f);
    EXPECT_NEAR (responseAt (meter->dryBandFilter, 0.45 * 48000.0, 48000.0), std::sqrt (0.5), 1.0e-6);
}

// The coefficients depend on the rate as well as on the frequency. Kept over the change to 96 kHz,
// the 3000 Hz design would put its corner at 6000 Hz, and the unchanged request would never
// replace it.
TEST (SibilanceMeter, PrepareForgetsTheDesignSoTheNextCallRedesigns)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);
    call (*meter, 16, 0.0f, -120.0f, false, 3000.0f);
    const auto at48 = meter->dryBandFilter.b0;

    meter->prepare (96000.0);
    EXPECT_EQ (meter->lastFrequency, 0.0f);
    call (*meter, 16, 0.0f, -120.0f, false, 3000.0f);
    EXPECT_EQ (meter->lastFrequency, 3000.0f);
    EXPECT_NE (meter->dryBandFilter.b0, at48);
}

// One call of exactly one frame (240 samples at 48 kHz) of silent audio. A call's engine values
// go to the frame that closes in it and to the one open after it, so the frame after the last
// sibilant call is still active.
void frameCall (SibilanceMeter& meter, float reduction, bool sibilant)
{
    call (meter, meter.frameLength, reduction, sibilant ? -20.0f : -60.0f, sibilant);
}

// Inactive frames at the end of what the meter has made since the last drain, added to run.
int trailingInactiveFrames (SibilanceMeter& meter, int run)
{
    for (const auto& frame : drain (meter))
        run = frame.active ? 0 : run + 1;

    return run;
}

// Event statistics: each row is one sibilant of three calls reaching the given cut, followed
// by quiet calls; the columns are the statistics once it has ended.
struct EventStep
{
    float cutDb;
    int count;
    float average;
    float deepest;
};

TEST (SibilanceMeter, ASibilantCountsOnceSevenQuietFramesHaveEndedItWhenItCutMoreThanFiveHundredthsOfADecibel)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);

    const EventStep steps[] = {
        { -0.04f, 0, 0.0f, 0.0f },
        { -3.0f, 1, -3.0f, -3.0f },
        { -1.0f, 2, -2.0f, -3.0f },
        { 2.0f, 2, -2.0f, -3.0f },    // a positive reduction counts as no cut
        { -6.0f, 3, -10.0f / 3.0f, -6.0f },
    };

    for (const auto& s : steps)
    {
        const auto countBefore = meter->getEventCount();
        frameCall (*meter, 0.0f, true);        // the sibilant starts at no cut ...
        frameCall (*meter, s.cutDb, true);     // ... and reaches its deepest here
        frameCall (*meter, s.cutDb * 0.5f, true);
        drain (*meter);

        // Still one sibilant while the quiet frames after it are six or fewer.
        int quiet = 0;

        while (quiet < 7)
        {
            frameCall (*meter, 0.0f, false);
            quiet = trailingInactiveFrames (*meter, quiet);

            if (quiet < 7)
            {
                ASSERT_EQ (meter->getEventCount(), countBefore) << "counted after " << quiet << " quiet frames, cut " << s.cutDb;
            }
        }

        EXPECT_EQ (meter->getEventCount(), s.count) << s.cutDb;
        EXPECT_FLOAT_EQ (meter->getAverageCut(), s.average) << s.cutDb;
        EXPECT_FLOAT_EQ (meter->getDeepestCut(), s.deepest) << s.cutDb;

        // Further quiet frames count nothing more.
        for (int i = 0; i < 10; ++i)
            frameCall (*meter, 0.0f, false);

        EXPECT_EQ (meter->getEventCount(), s.count) << s.cutDb;
    }
}

// A sibilant whose detector lets go for a moment is still one: up to six quiet frames inside
// it join its parts, seven part them. Its deepest cut is the deepest of its parts.
TEST (SibilanceMeter, QuietFramesInsideASibilantJoinItUpToSix)
{
    struct Case
    {
        int quietCalls;
        int gapFrames;   // the quiet frames the calls make between the two parts
        int count;
        float average;
    };

    const Case cases[] = {
        { 2, 1, 1, -8.0f },
        { 7, 6, 1, -8.0f },
        { 8, 7, 2, -5.0f },
    };

    for (const auto& c : cases)
    {
        auto meter = std::make_unique<SibilanceMeter>();
        meter->prepare (48000.0);

        for (int i = 0; i < 4; ++i)
            frameCall (*meter, -8.0f, true);

        for (int i = 0; i < c.quietCalls; ++i)
            frameCall (*meter, -0.5f, false);   // the release still cuts a little between the parts

        for (int i = 0; i < 4; ++i)
            frameCall (*meter, -2.0f, true);

        for (int i = 0; i < 12; ++i)
            frameCall (*meter, 0.0f, false);

        // The gap as the frames show it.
        int run = 0, longestInside = 0;
        bool seenActive = false;

        for (const auto& frame : drain (*meter))
        {
            if (frame.active)
            {
                if (seenActive)
                    longestInside = std::max (longestInside, run);

                seenActive = true;
                run = 0;
            }
            else
            {
                ++run;
            }
        }

        ASSERT_EQ (longestInside, c.gapFrames) << c.quietCalls;
        EXPECT_EQ (meter->getEventCount(), c.count) << c.gapFrames;
        EXPECT_FLOAT_EQ (meter->getAverageCut(), c.average) << c.gapFrames;
        EXPECT_FLOAT_EQ (meter->getDeepestCut(), -8.0f) << c.gapFrames;
    }
}

TEST (SibilanceMeter, AOneFrameSibilantIsNotCounted)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);

    // A sibilant flag seen by one short call in the middle of a frame marks that frame alone.
    call (*meter, 100, 0.0f, -60.0f, false);
    call (*meter, 20, -9.0f, -20.0f, true);
    call (*meter, 120, 0.0f, -60.0f, false);

    for (int i = 0; i < 12; ++i)
        frameCall (*meter, 0.0f, false);

    const auto frames = drain (*meter);
    ASSERT_EQ (std::count_if (frames.begin(), frames.end(), [] (const MeterFrame& f) { return f.active; }), 1);
    EXPECT_EQ (meter->getEventCount(), 0);
    EXPECT_EQ (meter->getDeepestCut(), 0.0f);
}

TEST (SibilanceMeter, ResetRequestDropsAnOpenSibilantAndClearsTheStatistics)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);

    const auto sibilant = [&meter] (float cut)
    {
        for (int i = 0; i < 3; ++i)
            frameCall (*meter, cut, true);
    };
    const auto quiet = [&meter]
    {
        for (int i = 0; i < 10; ++i)
            frameCall (*meter, 0.0f, false);
    };

    sibilant (-4.0f);
    quiet();
    ASSERT_EQ (meter->getEventCount(), 1);

    sibilant (-9.0f);                          // open sibilant ...
    meter->resetRequested.store (true);
    quiet();                                   // ... dropped by the request at the next call

    EXPECT_FALSE (meter->resetRequested.load());
    EXPECT_EQ (meter->getEventCount(), 0);
    EXPECT_EQ (meter->getAverageCut(), 0.0f);
    EXPECT_EQ (meter->getDeepestCut(), 0.0f);
    EXPECT_EQ (meter->totalCutDb, 0.0);

    // Counting starts afresh.
    sibilant (-2.0f);
    quiet();
    EXPECT_EQ (meter->getEventCount(), 1);
    EXPECT_FLOAT_EQ (meter->getAverageCut(), -2.0f);
}

TEST (SibilanceMeter, ResetKeepsTheStatisticsButDropsTheOpenSibilant)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);

    for (int i = 0; i < 3; ++i)
        frameCall (*meter, -4.0f, true);

    for (int i = 0; i < 10; ++i)
        frameCall (*meter, 0.0f, false);

    for (int i = 0; i < 3; ++i)
        frameCall (*meter, -8.0f, true);

    meter->reset();
    call (*meter, 64, 0.0f, -60.0f, false);
    EXPECT_EQ (meter->sampleCount, 64);   // the open frame restarted at the reset

    for (int i = 0; i < 10; ++i)
        frameCall (*meter, 0.0f, false);

    EXPECT_EQ (meter->getEventCount(), 1);
    EXPECT_FLOAT_EQ (meter->getDeepestCut(), -4.0f);
}

TEST (SibilanceMeter, SilenceGivesBlankLevelsInOneFramePerFrameLength)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (44100.0);
    // 1200 samples: five frames of 220, and 100 left in the open one.
    call (*meter, 220 * 5 + 100, 0.0f, -120.0f, false);

    const auto frames = drain (*meter);
    ASSERT_EQ (frames.size(), 5u);
    EXPECT_EQ (meter->sampleCount, 100);

    for (const auto& f : frames)
    {
        EXPECT_EQ (f.inputDb, -120.0f);
        EXPECT_EQ (f.bandInDb, -120.0f);
        EXPECT_EQ (f.bandOutDb, -120.0f);
        EXPECT_EQ (f.bandChangeDb, 0.0f);
        EXPECT_EQ (f.reductionDb, 0.0f);
        EXPECT_EQ (f.detectorDb, -120.0f);
        EXPECT_FALSE (f.active);
    }
}

// The engine values are given once per call, not per sample, so a frame merges those of the calls
// that touch it: the lowest reduction, the highest detector level, and active if one of the calls
// was sibilant. The calls end at samples 100, 700, 720 and 960, against frame ends at 240, 480,
// 720 and 960.
TEST (SibilanceMeter, EngineValuesOfACallGoToEveryFrameThatClosesInIt)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);

    call (*meter, 100, -1.0f, -40.0f, false);       // frame 0 open: 100 of 240
    call (*meter, 600, -5.0f, -10.0f, true);        // closes frames 0 and 1, leaves 220 in frame 2
    call (*meter, 20, -0.5f, -70.0f, false);        // closes frame 2
    call (*meter, 240, 0.0f, -90.0f, false);        // closes frame 3

    const auto frames = drain (*meter);
    ASSERT_EQ (frames.size(), 4u);

    // Frame 0 saw both calls: the deepest cut, the highest detector, active.
    EXPECT_EQ (frames[0].reductionDb, -5.0f);
    EXPECT_EQ (frames[0].detectorDb, -10.0f);
    EXPECT_TRUE (frames[0].active);

    EXPECT_EQ (frames[1].reductionDb, -5.0f);
    EXPECT_EQ (frames[1].detectorDb, -10.0f);
    EXPECT_TRUE (frames[1].active);

    // Frame 2 was open at the end of the second call and closed in the third.
    EXPECT_EQ (frames[2].reductionDb, -5.0f);
    EXPECT_EQ (frames[2].detectorDb, -10.0f);
    EXPECT_TRUE (frames[2].active);

    // The third call ended exactly on a frame end, so its values also count for frame 3, the
    // frame open at its end.
    EXPECT_EQ (frames[3].reductionDb, -0.5f);
    EXPECT_EQ (frames[3].detectorDb, -70.0f);
    EXPECT_FALSE (frames[3].active);
}

TEST (SibilanceMeter, FrameLevelsFollowTheDryAndProcessedBands)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);

    // A 9 kHz tone, turned down by 6 dB in the processed signal: the band passes it and loses 6 dB.
    auto dry = keldaro::test::sine (9000.0, 0.5f, 48000.0, 4800);
    auto processed = dry;

    for (auto& x : processed)
        x *= 0.5f;

    meter->process (dry.data(), processed.data(), 4800, 3000.0f, -6.0f, -10.0f, true);
    const auto frames = drain (*meter);
    ASSERT_EQ (frames.size(), 20u);

    // Skips the first two frames, in which the filters still settle from their zero state.
    for (size_t j = 2; j < frames.size(); ++j)
    {
        EXPECT_NEAR (frames[j].inputDb, -6.02f, 0.1f);
        // Wider than the input tolerance: the samples of this tone fall on phases 22.5 degrees
        // apart, so after the filter's phase shift the highest one can miss the crest by 11.25
        // degrees, about 0.17 dB.
        EXPECT_NEAR (frames[j].bandInDb, -6.02f, 0.3f);
        EXPECT_NEAR (frames[j].bandOutDb, -12.04f, 0.3f);
        // Tight, because both bands go through the same filter and miss the crest alike, so the
        // error cancels in the difference.
        EXPECT_NEAR (frames[j].bandChangeDb, -6.02f, 0.05f);
    }

    // A 200 Hz tone hardly reaches the band above 3 kHz.
    auto low = keldaro::test::sine (200.0, 0.5f, 48000.0, 4800);
    meter->process (low.data(), low.data(), 4800, 3000.0f, 0.0f, -60.0f, false);
    const auto lowFrames = drain (*meter);
    ASSERT_EQ (lowFrames.size(), 20u);
    EXPECT_NEAR (lowFrames.back().inputDb, -6.02f, 0.1f);
    // (200 / 3000) squared is about -47 dB, and the tone itself peaks at -6 dB. The last frame is
    // used because the filters still carry the end of the 9 kHz tone at the start.
    EXPECT_NEAR (lowFrames.back().bandInDb, -53.0f, 1.0f);   // 12 dB per octave, almost four octaves down
}

TEST (SibilanceMeter, BandChangeIsZeroWhileTheBandIsBelowMinus80)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);

    // Band input about -85 dB, processed band far louder: still reported as no change.
    auto dry = keldaro::test::sine (11000.0, 5.6e-5f, 48000.0, 2400);
    auto processed = keldaro::test::sine (11000.0, 0.5f, 48000.0, 2400);
    meter->process (dry.data(), processed.data(), 2400, 3000.0f, 0.0f, -90.0f, false);
    auto frames = drain (*meter);
    ASSERT_EQ (frames.size(), 10u);
    // 20 log10 of 5.6e-5 is about -85, so the dry band lies under the limit but well above the
    // -120 floor.
    EXPECT_NEAR (frames.back().bandInDb, -85.0f, 0.5f);
    EXPECT_EQ (frames.back().bandChangeDb, 0.0f);

    // And a louder processed band than dry band is never a positive change.
    auto loud = keldaro::test::sine (11000.0, 0.25f, 48000.0, 2400);
    // Here the dry band is at about -12 dB, above the limit, and the processed band is 6 dB
    // louder; the change is cut off at 0.
    meter->process (loud.data(), processed.data(), 2400, 3000.0f, 0.0f, -90.0f, false);
    frames = drain (*meter);
    ASSERT_EQ (frames.size(), 10u);
    EXPECT_EQ (frames.back().bandChangeDb, 0.0f);
}

TEST (SibilanceMeter, FullFrameRingDropsNewFramesUntilDrained)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (192000.0);   // 960-sample frames
    const int frameLength = meter->frameLength;

    // Each call is exactly one frame long, so 5000 frames are offered and the last 905 find the
    // ring full.
    for (int j = 0; j < 5000; ++j)
        call (*meter, frameLength, (float) -(j % 10), -50.0f, false);

    EXPECT_EQ (meter->frames.getNumReady(), 4095);
    EXPECT_EQ ((int) drain (*meter).size(), 4095);

    // Shows that the meter goes on pushing after the drops and that drained space is used again.
    call (*meter, frameLength, -1.0f, -50.0f, false);
    EXPECT_EQ (meter->frames.getNumReady(), 1);
}

TEST (SibilanceMeter, ProcessDoesNotAllocate)
{
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (48000.0);
    const auto dry = keldaro::test::sine (7000.0, 0.5f, 48000.0, 1024);
    const auto processed = keldaro::test::sine (7000.0, 0.25f, 48000.0, 1024);

    keldaro::test::AllocationCounter counter;

    // The frequency moves 1 Hz per call, more than the half-hertz limit, so every call redesigns
    // the filters. The flag switches on every third call, so events open and close too, and 51200
    // samples close 213 frames.
    for (int k = 0; k < 50; ++k)
        meter->process (dry.data(), processed.data(), 1024, 3000.0f + (float) k, -3.0f, -20.0f, (k % 3) == 0);

    EXPECT_EQ (counter.count(), 0);
    // Makes sure that the measured calls did produce frames.
    EXPECT_GT (meter->frames.getNumReady(), 0);
}

// The meter's frames against a plain per-sample reference of the band filters, fed in uneven
// chunks (odd sizes, single samples) at a rate with an odd frame length.
TEST (SibilanceMeter, FramesMatchAPerSampleReferenceWhateverTheChunking)
{
    constexpr double rate = 88200.0;   // 441-sample frames
    constexpr int total = 441 * 40;
    auto meter = std::make_unique<SibilanceMeter>();
    meter->prepare (rate);

    // A fixed seed gives the same noise in each run.
    juce::Random random (3);
    std::vector<float> dry ((size_t) total), processed ((size_t) total);

    for (int i = 0; i < total; ++i)
    {
        const auto tone = 0.3f * (float) std::sin (2.0 * pi * 440.0 * i / rate);
        dry[(size_t) i] = tone + 0.2f * (random.nextFloat() - 0.5f);
        processed[(size_t) i] = 0.7f * dry[(size_t) i] - 0.05f * tone;
    }

    // Sizes just under, at and over the 441-sample frame, and 1000, which closes at least two
    // frames in one call. The list adds up to 2883, which is not a multiple of 441, so each pass
    // through it meets the frames at a different offset.
    const int chunks[] = { 1, 2, 3, 7, 440, 441, 442, 1, 1, 1000, 33, 512 };
    int done = 0;

    for (int c = 0; done < total; ++c)
    {
        // Cuts the last chunk so that exactly 40 frames close and nothing is left open.
        const auto n = std::min (chunks[c % 12], total - done);
        meter->process (dry.data() + done, processed.data() + done, n, 5000.0f, 0.0f, -60.0f, false);
        done += n;
    }

    const auto frames = drain (*meter);
    ASSERT_EQ (frames.size(), 40u);

    // Reference: a fresh copy of the designed filters, run sample by sample.
    SibilanceMeter::BandFilter d = meter->dryBandFilter, p = meter->processedBandFilter;
    // The copies still hold the filter state from the end of the run, while the reference has to
    // begin at the first sample. The coefficients can be taken over because the frequency stayed
    // at 5000 Hz throughout.
    d.z1 = d.z2 = p.z1 = p.z2 = 0.0;

    // One step of a transposed direct form II biquad. z1 has to be updated before z2, because it
    // needs the z2 of the previous sample. The arithmetic is in double and only the result is
    // rounded to float.
    const auto step = [] (SibilanceMeter::BandFilter& f, float sample)
    {
        const double x = sample;
        const auto y = f.b0 * x + f.z1;
        f.z1 = f.b1 * x - f.a1 * y + f.z2;
        f.z2 = f.b2 * x - f.a2 * y;
        return std::abs ((float) y);
    };

    for (size_t j = 0; j < frames.size(); ++j)
    {
        // The peaks start anew in each frame, but d and p live outside the loop, since the filter
        // state runs on across frame ends.
        float in = 0.0f, bandIn = 0.0f, bandOut = 0.0f;

        for (int i = 0; i < 441; ++i)
        {
            const auto index = j * 441 + (size_t) i;
            in = std::max (in, std::abs (dry[index]));
            bandIn = std::max (bandIn, step (d, dry[index]));
            bandOut = std::max (bandOut, step (p, processed[index]));
        }

        // The input peak is a plain maximum of the same floats, so it must match exactly; the band
        // peaks go through filter arithmetic and get a small tolerance.
        EXPECT_EQ (frames[j].inputDb, keldaro::gainToDecibels (in)) << j;
        EXPECT_NEAR (frames[j].bandInDb, keldaro::gainToDecibels (bandIn), 1.0e-4f) << j;
        EXPECT_NEAR (frames[j].bandOutDb, keldaro::gainToDecibels (bandOut), 1.0e-4f) << j;
        // Keeps the comparison meaningful: two levels resting at the floor would agree as well.
        EXPECT_GT (frames[j].bandInDb, -40.0f);
    }
}

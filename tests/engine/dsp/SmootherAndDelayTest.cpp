/*
 * Tests how ParameterSmoother jumps, glides and settles, and that LookaheadDelay shifts a signal
 * by whole samples. The smoother tests build theirs through makeSmoother, then call update with
 * true to jump to a starting value and with false to glide one control step towards a target. The
 * expected values follow from a 20 ms time constant and steps of 32 samples.
 */
#include "engine/dsp/LookaheadDelay.h"
#include "engine/dsp/ParameterSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace keldaro
{
namespace
{
// The share of the remaining distance covered per step. At 48 kHz, 20 ms is 960 samples, so the
// exponent is -32 / 960 = -1/30 and the result about 0.0328; after 30 steps 1/e of the distance is
// left.
float controlCoefficient (double rate)
{
    return (float) (1.0 - std::exp (-32.0 / (0.02 * rate)));
}

ParameterSmoother makeSmoother (bool logarithmic, float minimum, float maximum, double rate)
{
    ParameterSmoother s;
    s.setCoefficient (controlCoefficient (rate));
    s.configure (logarithmic, minimum, maximum);
    return s;
}

TEST (ParameterSmoother, FirstStepJumpsToTheTarget)
{
    auto s = makeSmoother (true, 2000.0f, 12000.0f, 48000.0);
    // Exact equality: a round trip through a logarithm that came back slightly off would fail.
    EXPECT_EQ (s.update (5000.0f, true), 5000.0f);
    EXPECT_TRUE (s.isSettled());
    EXPECT_EQ (s.update (5000.0f, false), 5000.0f);
    EXPECT_TRUE (s.isSettled());

    // The output is clamped to the bounds, the domain value is not.
    EXPECT_EQ (s.update (50000.0f, true), 12000.0f);
}

TEST (ParameterSmoother, LinearGlideHasATwentyMillisecondTimeConstant)
{
    auto s = makeSmoother (false, -30.0f, 0.0f, 48000.0);
    s.update (-12.0f, true);

    // 20 ms at 48 kHz is 30 control steps of 32 samples.
    for (int i = 0; i < 30; ++i)
        s.update (-30.0f, false);

    // The glide covers 18, of which 18 / e, about 6.62, is left, so the output is near -23.38.
    EXPECT_NEAR (s.getOutput(), -30.0f + 18.0f * std::exp (-1.0f), 0.01f);
    EXPECT_FALSE (s.isSettled());
}

TEST (ParameterSmoother, LogarithmicGlideMovesInOctaves)
{
    auto s = makeSmoother (true, 2000.0f, 12000.0f, 48000.0);
    s.update (3000.0f, true);

    for (int i = 0; i < 30; ++i)
        s.update (12000.0f, false);

    // Two octaves up, 1 - 1/e of the way after one time constant.
    EXPECT_NEAR (std::log2 (s.getOutput() / 3000.0f), 2.0f * (1.0f - std::exp (-1.0f)), 1.0e-3f);
}

TEST (ParameterSmoother, GlidesLandExactlyOnTheTarget)
{
    struct Case
    {
        double rate;
        bool logarithmic;
        float minimum, maximum, from, to;
    };

    // In single precision a one-pole step stalls short of a tight tolerance; every glide must
    // still end on the exact target.
    for (auto c : { Case { 48000.0, true, 2000.0f, 12000.0f, 3000.0f, 12000.0f },
                    Case { 48000.0, true, 2000.0f, 12000.0f, 12000.0f, 2000.0f },
                    Case { 48000.0, true, 6000.0f, 20000.0f, 11000.0f, 6000.0f },
                    Case { 48000.0, true, 6000.0f, 20000.0f, 6000.0f, 19999.0f },
                    Case { 48000.0, false, -30.0f, 0.0f, -12.0f, -30.0f },
                    Case { 48000.0, false, -30.0f, 0.0f, -30.0f, -0.5f },
                    Case { 192000.0, false, -30.0f, 0.0f, -12.0f, -29.9f },
                    Case { 192000.0, true, 1.5f, 20.0f, 4.0f, 20.0f },
                    Case { 44100.0, false, 20.0f, 200.0f, 50.0f, 200.0f },
                    Case { 44100.0, false, 0.0f, 1.0f, 1.0f, 0.0f } })
    {
        auto s = makeSmoother (c.logarithmic, c.minimum, c.maximum, c.rate);
        s.update (c.from, true);
        int steps = 0;
        auto previous = c.from;

        // The first glide step has to run before isSettled means anything, since the jump to
        // c.from leaves the smoother settled. The cap of 20000 turns a glide that never settles
        // into a failure instead of an endless loop.
        do
        {
            const auto out = s.update (c.to, false);
            // Monotonic towards the target.
            EXPECT_LE (std::abs (out - c.to), std::abs (previous - c.to) + 1.0e-3f);
            previous = out;
            ++steps;
        } while (! s.isSettled() && steps < 20000);

        EXPECT_TRUE (s.isSettled()) << c.from << " -> " << c.to << " at " << c.rate;
        EXPECT_EQ (s.getOutput(), c.to);
        // At 192 kHz a time constant is 120 steps, so 4000 steps allow about 33 of them.
        EXPECT_LT (steps, 4000);
    }
}

TEST (LookaheadDelay, DelaysByWholeSamplesAcrossTheRing)
{
    for (auto delay : { 0, 1, 72, 240 })
    {
        LookaheadDelay line;
        line.prepare (240);
        EXPECT_EQ (line.getSize(), 256);

        std::vector<float> in (1000), out (1000);

        // Starts at 1, so no input sample can be mistaken for the silence that the first `delay`
        // outputs must contain.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) (i + 1);

        // 1000 is not a multiple of 32, so the last block has 8 samples.
        for (size_t start = 0; start < in.size(); start += 32)
            line.process (in.data() + start, out.data() + start, (int) std::min<size_t> (32, in.size() - start), delay);

        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], i >= (size_t) delay ? in[i - (size_t) delay] : 0.0f) << delay << " " << i;
    }
}
} // namespace
} // namespace keldaro

/*
 * Checks the conversions between power, decibels and gain, and the soft-knee curve that turns a
 * level into a reduction. The single-value functions are held against the standard library over
 * wide random ranges, then at their limits and with invalid input. The batch versions are then
 * held against the single ones bit for bit, so the accuracy shown for single values carries over
 * to them.
 */
#include "engine/dsp/GainMath.h"
#include "engine/dsp/VectorPath.h"
#include "tests/support/AllowAvx2Scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <vector>

namespace keldaro
{
namespace
{
// The tolerance is relative once the logarithm exceeds 1 and absolute below that, where a relative
// one would shrink to nothing near x = 1. At 1e70 the logarithm is about 232.5, which allows an
// error of about 2.3e-11.
TEST (GainMath, FastLog2MatchesTheLibraryToDoublePrecision)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<double> exponent (-70.0, 70.0);

    for (int i = 0; i < 20000; ++i)
    {
        const auto x = std::pow (10.0, exponent (random));
        const auto expected = std::log2 (x);
        EXPECT_NEAR (fastLog2 (x), expected, 1.0e-13 * std::max (1.0, std::abs (expected))) << x;
    }

    // Powers of two must come out exact, not merely close.
    EXPECT_EQ (fastLog2 (1.0), 0.0);
    EXPECT_EQ (fastLog2 (0.25), -2.0);
}

TEST (GainMath, PowerToDecibelsIsAccurateToSinglePrecision)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> exponent (-20.0, 30.0);

    for (int i = 0; i < 20000; ++i)
    {
        const auto p = std::pow (10.0, exponent (random));
        // The added 1e-20 is the floor of the conversion: it leaves ordinary powers alone and
        // turns a power of 0 into -200 dB instead of minus infinity.
        EXPECT_NEAR (powerToDecibels (p), 10.0 * std::log10 (p + 1.0e-20), 2.0e-6) << p;
    }

    EXPECT_NEAR (powerToDecibels (0.0), -200.0, 1.0e-5);

    double powers[3] = { 1.0, 0.5, 1.0e-3 };
    double decibels[3] = {};
    powerToDecibels (powers, decibels, 3);
    EXPECT_NEAR (decibels[0], 0.0, 1.0e-6);
    EXPECT_NEAR (decibels[1], -3.0103, 1.0e-4);
    EXPECT_NEAR (decibels[2], -30.0, 1.0e-5);
}

TEST (GainMath, PowerToDecibelsStaysFiniteForHugeAndInvalidPowers)
{
    // A finite but huge sample squared overflows a float; the level must stay finite.
    for (auto p : { 1.0e38, 1.0e40, 1.0e300, std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::quiet_NaN(), -1.0 })
    {
        // Results must lie between the floor of -200 dB and a ceiling of 300 dB, which stands for
        // a power of 1e30. NaN and negative powers must land inside that range too.
        const auto db = powerToDecibels (p);
        EXPECT_TRUE (std::isfinite (db)) << p;
        EXPECT_LE (db, 300.0 + 1.0e-6);
        EXPECT_GE (db, -200.0 - 1.0e-6);
    }

    // Both powers lie above the ceiling, so they must give the same value although they differ by
    // a factor of 1e8.
    EXPECT_EQ (powerToDecibels (1.0e40), powerToDecibels (1.0e38 * 1.0e10));
}

TEST (GainMath, ReductionToGainMatchesTenToTheMinusXOverTwenty)
{
    // No reduction has to give exactly 1, for either sign of zero, so that a signal multiplied by
    // it stays unchanged.
    EXPECT_EQ (reductionToGain (0.0), 1.0f);
    EXPECT_EQ (reductionToGain (-0.0), 1.0f);

    std::mt19937 random (9);
    std::uniform_real_distribution<double> reduction (-700.0, 700.0);

    for (int i = 0; i < 20000; ++i)
    {
        // The first 100 values step from 0 to 0.99 dB, a range that random draws over 1400 dB
        // would seldom hit. At the ends of that range the gains are 1e35 and 1e-35, which a float
        // still holds at full precision.
        const auto x = i < 100 ? i * 0.01 : reduction (random);
        const auto expected = std::pow (10.0, -x / 20.0);
        EXPECT_NEAR ((double) reductionToGain (x), expected, 3.0e-7 * expected) << x;
    }

    EXPECT_NEAR (reductionToGain (6.020599913279624), 0.5f, 1.0e-7f);
}

TEST (GainMath, ReductionToGainLimits)
{
    // Exponent below -126: silence; above 126: capped.
    EXPECT_EQ (reductionToGain (800.0), 0.0f);
    EXPECT_EQ (reductionToGain (-800.0), std::ldexp (1.0f, 126));
    // 758 dB is a binary exponent of about -125.9, just inside the limit of -126, while 800 dB is
    // about -132.9 and gives silence.
    EXPECT_GT (reductionToGain (758.0), 0.0f);
    EXPECT_EQ (reductionToGain (std::numeric_limits<double>::quiet_NaN()), 1.0f);
}

TEST (GainMath, SoftKneeAtRatioFour)
{
    // The expected values follow from a slope of 1 - 1/4 = 0.75 and a knee 3 dB to either side of
    // the threshold. At 10 over, 0.75 * 10 = 7.5; at 2 over, inside the knee, 0.75 * (2 + 3)^2 /
    // 12 = 1.5625; at 30 over, 22.5 is cut to the range of 12.
    struct Case
    {
        double overThreshold, expected;
    };

    // Threshold -12, ratio 4, range 12.
    for (auto c : { Case { 10.0, 7.5 }, Case { 2.0, 1.5625 }, Case { -4.0, 0.0 }, Case { -3.0, 0.0 },
                    Case { 3.0, 2.25 }, Case { 0.0, 0.5625 }, Case { 30.0, 12.0 } })
        EXPECT_NEAR (softKneeReductionDb (-12.0 + c.overThreshold, -12.0, 4.0, 12.0), c.expected, 1.0e-12) << c.overThreshold;

    // Continuous at both ends of the knee.
    for (auto edge : { -3.0, 3.0 })
        EXPECT_NEAR (softKneeReductionDb (-12.0 + edge - 1.0e-9, -12.0, 4.0, 12.0),
                     softKneeReductionDb (-12.0 + edge + 1.0e-9, -12.0, 4.0, 12.0), 1.0e-8);

    // The range caps the reduction.
    EXPECT_EQ (softKneeReductionDb (0.0, -30.0, 20.0, 9.0), 9.0);
}

// The batch conversions run four values at a time in vectors, in an AVX2 build and a plain one;
// every value must be bit for bit the single conversion's, edge values included.
TEST (GainMathBatch, MatchesTheSingleConversionsBitForBitOnBothBuilds)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<double> exponent (-40.0, 40.0), decibels (-30.0, 800.0);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    // Edge values come first: both zeros, neighbouring doubles at the square root of two, powers
    // at and beyond the 300 dB ceiling, a denormal, a negative and the non-finite values. The
    // reductions likewise step over the silence limit, which lies between 758 and 759.
    std::vector<double> powers = { 0.0, -0.0, 1.0, 0.5, 2.0, 1.4142135623730951, 1.4142135623730954, 1.0e-20, 1.0e30,
                                   1.0e31, 1.0e-320, -1.0, nan, infinity, -infinity };
    std::vector<double> reductions = { 0.0, -0.0, 1.0e-300, 3.0, 6.0, 9.0, -3.0, 758.0, 759.0, 760.0, 1.0e6, -1.0e6,
                                       nan, infinity, -infinity, 301.03, 3.0102999566398 };

    for (int i = 0; i < 4000; ++i)
    {
        powers.push_back (std::pow (10.0, exponent (random)));
        reductions.push_back (decibels (random));
    }

    for (const auto avx2 : { true, false })
    {
        test::AllowAvx2Scope scope (avx2);

        // Every count from 1 to 9 at every offset: whole vectors and the scalar rest.
        for (int count = 1; count <= 9; ++count)
        {
            // The start moves on by count, so the windows lie side by side, and the changing
            // counts shift each edge value through different vector lanes. A remainder shorter
            // than count is left out: 4015 powers at count 9 give 446 windows and leave one value.
            for (size_t start = 0; start + (size_t) count <= powers.size(); start += (size_t) count)
            {
                double out[9];
                powerToDecibels (powers.data() + start, out, count);

                for (int i = 0; i < count; ++i)
                {
                    const auto x = powers[start + (size_t) i];
                    const auto expected = powerToDecibels (x);
                    // Comparing bytes tells 0.0 from -0.0 and accepts equal NaN patterns; a plain
                    // == would do neither.
                    ASSERT_EQ (std::memcmp (&out[i], &expected, sizeof (double)), 0) << "avx2 " << avx2 << ", power " << x;
                }
            }

            for (size_t start = 0; start + (size_t) count <= reductions.size(); start += (size_t) count)
            {
                float out[9];
                reductionToGain (reductions.data() + start, out, count);

                for (int i = 0; i < count; ++i)
                {
                    const auto expected = reductionToGain (reductions[start + (size_t) i]);
                    ASSERT_EQ (std::memcmp (&out[i], &expected, sizeof (float)), 0)
                        << "avx2 " << avx2 << ", reduction " << reductions[start + (size_t) i];
                }
            }
        }
    }
}
} // namespace
} // namespace keldaro

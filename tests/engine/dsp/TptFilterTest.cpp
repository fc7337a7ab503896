/*
 * Measures TptFilter against the textbook second-order Butterworth response and checks its tangent
 * approximation, cutoff clamp and state handling. Responses come from feeding an impulse to a copy
 * of the designed filter and summing its output against a rotating phasor. The last test runs the
 * dedicated low-pass and high-pass steps beside processSample and demands identical results.
 */
#include "engine/dsp/TptFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace keldaro
{
namespace
{
constexpr double pi = 3.141592653589793;

// |H| in dB of a filter at a frequency, from its impulse response.
double responseDb (TptFilter filter, double frequency, double rate)
{
    filter.reset();
    std::complex<double> sum;
    const auto w = 2.0 * pi * frequency / rate;

    for (int n = 0; n < 1 << 16; ++n)
        sum += filter.processSample (n == 0 ? 1.0 : 0.0) * std::polar (1.0, -w * n);

    return 20.0 * std::log10 (std::abs (sum));
}

// The second-order Butterworth by the bilinear transform with prewarping.
double butterworthDb (bool highPass, double cutoff, double frequency, double rate)
{
    // The squared magnitude is 1 / (1 + ratio^4). At the cutoff the ratio is 1, giving -10 log10
    // (2) = -3.0103 dB for both types; the high-pass uses the inverse ratio.
    const auto ratio = std::tan (pi * frequency / rate) / std::tan (pi * cutoff / rate);
    const auto r4 = std::pow (highPass ? 1.0 / ratio : ratio, 4.0);
    return -10.0 * std::log10 (1.0 + r4);
}

TEST (TptFilter, PadeTangentIsAccurateUpToTheClamp)
{
    // 0.45 pi is the largest argument a clamped cutoff can give, as pi * cutoff / rate. The
    // tolerance turns relative once the tangent exceeds 1; it reaches about 6.3 at the end.
    for (double x = 0.0; x <= 0.45 * pi; x += 0.001)
        EXPECT_NEAR (TptFilter::padeTan (x), std::tan (x), 1.0e-9 * std::max (1.0, std::tan (x))) << x;
}

TEST (TptFilter, ResponsesMatchTheBilinearButterworth)
{
    struct Case
    {
        TptFilter::Type type;
        double cutoff, rate;
    };

    for (auto c : { Case { TptFilter::Type::lowPass, 1000.0, 48000.0 }, Case { TptFilter::Type::highPass, 3000.0, 44100.0 },
                    Case { TptFilter::Type::lowPass, 11000.0, 96000.0 }, Case { TptFilter::Type::highPass, 80.0, 48000.0 },
                    Case { TptFilter::Type::highPass, 12000.0, 192000.0 } })
    {
        TptFilter filter (c.type);
        filter.design (c.cutoff, c.rate);
        const auto highPass = c.type == TptFilter::Type::highPass;

        EXPECT_NEAR (responseDb (filter, c.cutoff, c.rate), -3.0103, 2.0e-4);

        for (auto factor : { 0.25, 0.5, 2.0, 4.0 })
        {
            const auto f = c.cutoff * factor;

            // Keeps clear of half the rate, where the tangent in butterworthDb grows without
            // bound. The present cases all pass: the closest is 44000 against 47040 at 96 kHz.
            if (f < 0.49 * c.rate)
            {
                EXPECT_NEAR (responseDb (filter, f, c.rate), butterworthDb (highPass, c.cutoff, f, c.rate), 1.0e-3)
                    << c.cutoff << " at " << f;
            }
        }
    }
}

TEST (TptFilter, CutoffIsClampedToFortyFivePercentOfTheRate)
{
    TptFilter filter (TptFilter::Type::lowPass);
    filter.design (30000.0, 48000.0);
    // 0.45 * 48000 = 21600, though the request lay above half the rate.
    EXPECT_DOUBLE_EQ (filter.getCutoff(), 21600.0);
    EXPECT_NEAR (responseDb (filter, 21600.0, 48000.0), -3.0103, 2.0e-4);
}

TEST (TptFilter, RedesignKeepsTheStates)
{
    TptFilter filter (TptFilter::Type::lowPass);
    filter.design (1000.0, 48000.0);

    for (int i = 0; i < 4800; ++i)
        filter.processSample (1.0);

    // A low-pass at rest on DC: after a retune the next output is still the DC level; a
    // cleared filter would start again from 0.
    filter.design (3000.0, 48000.0);
    EXPECT_NEAR (filter.processSample (1.0), 1.0, 1.0e-9);
    // Settled on DC is not the same as at rest: the states still hold the level.
    EXPECT_FALSE (filter.isAtRest());

    // The same design again changes nothing.
    const auto g = filter.getG();
    filter.design (3000.0, 48000.0);
    EXPECT_EQ (filter.getG(), g);
}
} // namespace

TEST (TptFilterShortcuts, LowAndHighPassStepsMatchTheGeneralStep)
{
    std::mt19937 generator (4);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);

    for (const auto cutoff : { 80.0, 2666.67, 15000.0 })
    {
        TptFilter generalLow (TptFilter::Type::lowPass), low (TptFilter::Type::lowPass);
        // Two filters per type, because each step advances the states; sharing one would feed it
        // every sample twice.
        TptFilter generalHigh (TptFilter::Type::highPass), high (TptFilter::Type::highPass);

        for (auto* f : { &generalLow, &low, &generalHigh, &high })
            f->design (cutoff, 48000.0);

        for (int i = 0; i < 5000; ++i)
        {
            const auto x = distribution (generator);
            ASSERT_EQ (low.processLowPass (x), generalLow.processSample (x));
            ASSERT_EQ (high.processHighPass (x), generalHigh.processSample (x));
        }
    }
}
} // namespace keldaro

/*
 * Measures filters from the outside: a unit impulse is rung through a TptFilter, its response is
 * turned into dB at one frequency, and that is compared with a closed-form Butterworth curve. The
 * later tests feed sines through DetectorBank in short calls and compare the power it reports for
 * the band with that of the full signal. Both types keep state between calls, so readings are
 * taken after the signal has settled, except where clearing or retuning is itself under test.
 */
#include "engine/deesser/DetectorBank.h"
#include "engine/dsp/GainMath.h"
#include "engine/dsp/TptFilter.h"

#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace keldaro
{
namespace
{
constexpr double pi = 3.141592653589793;

// |H| in dB of a filter at a frequency, from its impulse response.
double responseDb (TptFilter filter, double frequency, double rate)
{
    // The filter came in by value, so clearing and ringing this copy leaves the caller's states
    // alone.
    filter.reset();
    std::complex<double> sum;
    const auto w = 2.0 * pi * frequency / rate;

    // One bin of a Fourier sum over 65536 samples. The tail must have died away by then: the
    // slowest case, 80 Hz at 48 kHz, decays within a few hundredths of a second, against 1.37 s
    // summed.
    for (int n = 0; n < 1 << 16; ++n)
        sum += filter.processSample (n == 0 ? 1.0 : 0.0) * std::polar (1.0, -w * n);

    return 20.0 * std::log10 (std::abs (sum));
}

// The second-order Butterworth by the bilinear transform with prewarping.
double butterworthDb (bool highPass, double cutoff, double frequency, double rate)
{
    // The tangents undo the frequency warping of the bilinear transform. For a 1000 Hz low-pass at
    // 48 kHz read at 2000 Hz, the ratio is about 2.009, its fourth power 16.28, and the result
    // about -12.4 dB. At the cutoff the ratio is 1, giving -3.0103 dB for both types.
    const auto ratio = std::tan (pi * frequency / rate) / std::tan (pi * cutoff / rate);
    const auto r4 = std::pow (highPass ? 1.0 / ratio : ratio, 4.0);
    return -10.0 * std::log10 (1.0 + r4);
}

TEST (TptFilter, PadeTangentIsAccurateUpToTheClamp)
{
    // The tangent reaches about 6.31 at the end of the range, so the tolerance is absolute while
    // it is below 1 and relative above.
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

            // Stays clear of half the rate, where the tangent in the reference runs to infinity.
            // The closest case is 44000 Hz at 96 kHz, under the limit of 47040.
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
    EXPECT_DOUBLE_EQ (filter.getCutoff(), 21600.0);
    // The response is 3 dB down at the clamped 21600 Hz, so the clamp reaches the coefficients and
    // not just the reported cutoff.
    EXPECT_NEAR (responseDb (filter, 21600.0, 48000.0), -3.0103, 2.0e-4);
}

TEST (TptFilter, RedesignKeepsTheStates)
{
    TptFilter filter (TptFilter::Type::lowPass);
    filter.design (1000.0, 48000.0);

    // 100 ms of DC, many time constants of a 1000 Hz low-pass, so the output has settled at 1.
    for (int i = 0; i < 4800; ++i)
        filter.processSample (1.0);

    // A low-pass at rest on DC: after a retune the next output is still the DC level; a
    // cleared filter would start again from 0.
    filter.design (3000.0, 48000.0);
    EXPECT_NEAR (filter.processSample (1.0), 1.0, 1.0e-9);
    EXPECT_FALSE (filter.isAtRest());

    // The same design again changes nothing.
    const auto g = filter.getG();
    filter.design (3000.0, 48000.0);
    EXPECT_EQ (filter.getG(), g);
}

//==============================================================================
struct BandLevels
{
    // In dB, converted from the squared-signal peaks that the bank reports.
    double band, full;
};

BandLevels steadyLevels (DetectorBank& bank, double frequency, double amplitude, double rate)
{
    const auto x = test::sine (frequency, amplitude, rate, (int) (0.25 * rate));
    // One pair of peaks comes back for each of these sample indices, so every call of 32 samples
    // fills four.
    const int grid[4] = { 7, 15, 23, 31 };
    double bandPeaks[4], fullPeaks[4];

    for (size_t start = 0; start + 32 <= x.size(); start += 32)
        bank.run (x.data() + start, 32, grid, 4, bandPeaks, fullPeaks, nullptr);

    // Each call overwrites the peaks, so these belong to the end of the quarter second, when the
    // filters have settled.
    return { powerToDecibels (bandPeaks[3]), powerToDecibels (fullPeaks[3]) };
}

TEST (DetectorBank, PrepareDesignsTheDefaultBand)
{
    DetectorBank bank;
    bank.prepare (48000.0);
    EXPECT_EQ (bank.getBandHighPass().getCutoff(), 3000.0);
    EXPECT_EQ (bank.getBandLowPass().getCutoff(), 11000.0);

    // The band passes a 6 kHz sine nearly as the full band does.
    const auto levels = steadyLevels (bank, 6000.0, 0.5, 48000.0);
    EXPECT_NEAR (levels.band - levels.full, -0.6, 0.3);
}

TEST (DetectorBank, RelativeLevelsOfSteadySines)
{
    struct Case
    {
        double frequency, relativeDb;
    };

    // The edge at 3000 Hz reads -6 dB, twice the 3 dB of one second-order section, and from 1000
    // down to 500 Hz the level falls by 24 dB, a fourth-order slope.
    for (auto c : { Case { 500.0, -62.7 }, Case { 1000.0, -38.7 }, Case { 2000.0, -15.9 }, Case { 3000.0, -6.0 },
                    Case { 6000.0, -0.6 }, Case { 10000.0, -2.0 } })
    {
        DetectorBank bank;
        bank.prepare (48000.0);
        const auto levels = steadyLevels (bank, c.frequency, 0.5, 48000.0);
        EXPECT_NEAR (levels.band - levels.full, c.relativeDb, 0.3) << c.frequency;

        // Between the mean power of the sine (0.125, -9 dB) and its peak (0.25, -6 dB): the
        // 40 us smoothing leaves most of the ripple of the squared signal.
        EXPECT_GT (levels.full, -9.03) << c.frequency;
        EXPECT_LT (levels.full, -5.99) << c.frequency;
    }
}

TEST (DetectorBank, BandNeverCloses)
{
    DetectorBank bank;
    bank.prepare (48000.0);
    // The upper edge asked for lies below the lower one. The lower edge is kept and the upper one
    // lifted to 15000 Hz, which leaves the band 3000 Hz wide.
    bank.setBand (12000.0, 6000.0);
    EXPECT_EQ (bank.getBandHighPass().getCutoff(), 12000.0);
    EXPECT_EQ (bank.getBandLowPass().getCutoff(), 15000.0);

    // Both edges clamp at 0.45 times the rate.
    DetectorBank low;
    low.prepare (44100.0);
    low.setBand (12000.0, 20000.0);
    EXPECT_DOUBLE_EQ (low.getBandLowPass().getCutoff(), 19845.0);
}

TEST (DetectorBank, BandSignalAndClear)
{
    DetectorBank bank;
    bank.prepare (48000.0);
    const auto x = test::sine (8000.0, 0.5, 48000.0, 32);
    std::vector<float> band (32, 0.0f);
    const int grid[1] = { 31 };
    double bandPeak = 0, fullPeak = 0;
    bank.run (x.data(), 32, grid, 1, &bandPeak, &fullPeak, band.data());
    EXPECT_GT (bandPeak, 0.0);
    EXPECT_GT (std::abs (band[31]), 0.01f);

    bank.clear();
    const std::vector<float> silence (32, 0.0f);
    // Silence after a clear must read exactly 0; a state left over from the sine would still ring
    // into the peaks.
    bank.run (silence.data(), 32, grid, 1, &bandPeak, &fullPeak, nullptr);
    EXPECT_EQ (bandPeak, 0.0);
    EXPECT_EQ (fullPeak, 0.0);
}
} // namespace
} // namespace keldaro

/*
 * Checks the linear-phase FIR that separates the sibilance band from the voice, together with the
 * Bessel function behind its Kaiser window. A splitter has to be prepared for a rate and then
 * designed for a crossover before it gives a band; its taps are examined directly through their
 * frequency response, and its streaming by running noise, sines and an impulse through it. Since
 * the filter keeps past input per channel, several tests compare two splitters fed differently,
 * with other block lengths, a refilled history or a stereo call, and demand identical samples.
 */
#include "engine/dsp/LinearPhaseSplitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace keldaro
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Evaluates the transfer function at one frequency: the sum of each tap times a unit phasor turned
// by its delay. Taking the magnitude drops the filter's own delay. The splitter must have been
// designed first, as a sum of zero has no finite level.
double responseDb (const LinearPhaseSplitter& splitter, double frequency)
{
    const auto* taps = splitter.getCoefficients();
    std::complex<double> sum;

    for (int j = 0; j < splitter.getNumTaps(); ++j)
        sum += (double) taps[j] * std::polar (1.0, -2.0 * pi * frequency / splitter.getRate() * j);

    return 20.0 * std::log10 (std::abs (sum));
}

// n samples of a power-of-two ring from a position (wrapped both ways), as the engine reads
// its look-ahead ring for the splitter.
std::vector<float> fromRing (const std::vector<float>& ring, int mask, int position, int n)
{
    // The mask must be a power of two less one. It wraps negative positions as well: with a mask
    // of 255, position -48 reads index 208.
    std::vector<float> out ((size_t) n);

    for (int i = 0; i < n; ++i)
        out[(size_t) i] = ring[(size_t) ((position + i) & mask)];

    return out;
}

// Uniform noise fixed by its seed, so two splitters can be given the same input and a failure can
// be repeated.
std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> samples ((size_t) length);

    for (auto& s : samples)
        s = distribution (generator);

    return samples;
}

// Runs the whole signal through a splitter in blocks of the given lengths (cycled).
std::vector<float> runInBlocks (LinearPhaseSplitter& splitter, const std::vector<float>& input,
                                const std::vector<int>& lengths)
{
    // The last block is cut to what remains: 3000 samples in blocks of 32 end with one of 24.
    // Lengths must be above zero, or the loop would never advance. Only channel 0 is used.
    std::vector<float> output (input.size());
    size_t done = 0;

    for (size_t k = 0; done < input.size(); ++k)
    {
        const auto n = std::min ((size_t) lengths[k % lengths.size()], input.size() - done);
        splitter.process (0, input.data() + done, (int) n, output.data() + done);
        done += n;
    }

    return output;
}
} // namespace

TEST (BesselI0, MatchesKnownValues)
{
    EXPECT_EQ (besselI0 (0.0), 1.0);
    // 6.0 is the argument that sets the window's edges below, 1 / 67.23 or about 0.0149. The last
    // check allows no difference at all, since the function is even.
    EXPECT_NEAR (besselI0 (6.0), 67.23440697647797, 67.23440697647797 * 1.0e-13);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1.0e-14);
    EXPECT_NEAR (besselI0 (-6.0), besselI0 (6.0), 0.0);
}

TEST (LinearPhaseSplitter, TapsAndLatencyFollowTheRate)
{
    // The tap count is odd at every rate and the latency is the index of the middle tap, (taps -
    // 1) / 2: 49 taps at 48 kHz give 24 samples. Both grow with the rate, so the delay stays at
    // about half a millisecond.
    struct Case { double rate; int taps; int latency; };
    const Case cases[] = { { 44100.0, 45, 22 }, { 48000.0, 49, 24 }, { 88200.0, 89, 44 },
                           { 96000.0, 97, 48 }, { 176400.0, 177, 88 }, { 192000.0, 193, 96 } };

    for (const auto& c : cases)
    {
        LinearPhaseSplitter splitter;
        splitter.prepare (c.rate, 2);
        EXPECT_EQ (splitter.getNumTaps(), c.taps) << c.rate;
        EXPECT_EQ (splitter.getLatency(), c.latency) << c.rate;
        EXPECT_EQ (LinearPhaseSplitter::tapsForRate (c.rate), c.taps);
        EXPECT_FALSE (splitter.hasDesign());
    }
}

TEST (LinearPhaseSplitter, KaiserWindowIsSymmetricAndPeaksAtTheCentre)
{
    LinearPhaseSplitter splitter;
    splitter.prepare (48000.0, 1);
    const auto* window = splitter.getWindow();

    // At 48 kHz there are 49 taps, so index 24 is the centre and 48 - i mirrors i. The window must
    // also rise strictly from the edge to the centre.
    EXPECT_DOUBLE_EQ (window[24], 1.0);
    EXPECT_NEAR (window[0], 1.0 / besselI0 (6.0), 1.0e-15);

    for (int i = 0; i < 24; ++i)
    {
        EXPECT_NEAR (window[i], window[48 - i], 1.0e-14);
        EXPECT_LT (window[i], window[i + 1]);
    }
}

TEST (LinearPhaseSplitter, HighPassResponseAt48kHz)
{
    LinearPhaseSplitter splitter;
    splitter.prepare (48000.0, 2);
    // The crossover for a band starting at 3000 Hz is 8/9 of it, 2666.67 Hz. There the response is
    // -6 dB, half the amplitude, unlike the -3 dB cutoff usual for recursive filters.
    splitter.design (3000.0 * 8.0 / 9.0);

    // The deep stop-band figures are known to the whole decibel, the rest to a tenth.
    struct Point { double frequency; double db; double tolerance; };
    const Point points[] = { { 200.0, -68.0, 0.5 },  { 500.0, -56.0, 0.5 },   { 1000.0, -43.2, 0.1 },
                             { 2000.0, -14.1, 0.1 }, { 2666.67, -6.0, 0.1 },  { 4000.0, -0.3, 0.1 },
                             { 5000.0, 0.0, 0.1 },   { 8000.0, 0.0, 0.1 },    { 12000.0, 0.0, 0.1 },
                             { 20000.0, 0.0, 0.1 },  { 23999.0, 0.0, 0.1 } };

    for (const auto& p : points)
        EXPECT_NEAR (responseDb (splitter, p.frequency), p.db, p.tolerance) << p.frequency << " Hz";
}

TEST (LinearPhaseSplitter, PrototypeHasUnityDcAndBandHasNone)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        LinearPhaseSplitter splitter;
        splitter.prepare (rate, 1);
        splitter.design (2666.67);

        // The sum of the taps is the gain at 0 Hz: 1 for the low-pass prototype, which passes a
        // constant, and 0 for the band, which blocks it. The band's tolerance is wider because its
        // taps are stored as float.
        double prototypeSum = 0.0, bandSum = 0.0;

        for (int i = 0; i < splitter.getNumTaps(); ++i)
        {
            prototypeSum += splitter.getPrototype()[i];
            bandSum += (double) splitter.getCoefficients()[i];
            // Linear phase: the taps are symmetric about the centre.
            EXPECT_NEAR (splitter.getCoefficients()[i], splitter.getCoefficients()[splitter.getNumTaps() - 1 - i], 1.0e-8);
        }

        EXPECT_NEAR (prototypeSum, 1.0, 1.0e-12) << rate;
        EXPECT_NEAR (bandSum, 0.0, 2.0e-7) << rate;
    }
}

TEST (LinearPhaseSplitter, BandIsSilentUntilDesigned)
{
    LinearPhaseSplitter splitter;
    splitter.prepare (48000.0, 2);
    const auto input = noise (32, 3);
    // The buffer starts at 1, so reading zeros afterwards proves that the splitter wrote silence
    // and did not just return.
    std::vector<float> output (32, 1.0f);

    splitter.process (0, input.data(), 32, output.data());

    for (auto s : output)
        EXPECT_EQ (s, 0.0f);

    // An unusable crossover leaves the design as it was.
    splitter.design (std::nan (""));
    splitter.design (-10.0);
    EXPECT_FALSE (splitter.hasDesign());

    // Once a valid design exists, a rejected crossover must leave it in force: after the 0.0
    // below, the splitter still reports 3000.
    splitter.design (3000.0);
    EXPECT_TRUE (splitter.hasDesign());
    EXPECT_EQ (splitter.getDesignedCrossoverHz(), 3000.0);
    splitter.design (0.0);
    EXPECT_EQ (splitter.getDesignedCrossoverHz(), 3000.0);
}

TEST (LinearPhaseSplitter, ImpulsePeaksAtTheLatency)
{
    LinearPhaseSplitter splitter;
    splitter.prepare (48000.0, 1);
    splitter.design (2666.67);

    // An impulse at sample 0 plays the taps back one by one, so the largest output sits at the
    // middle tap, 24. From sample 49 on, the impulse has left the filter and the output must be
    // exactly zero. The 96 samples span three blocks, so the response also crosses a block edge.
    std::vector<float> input (96, 0.0f);
    input[0] = 1.0f;
    const auto output = runInBlocks (splitter, input, { 32 });

    int peak = 0;

    for (int i = 1; i < (int) output.size(); ++i)
        if (std::abs (output[(size_t) i]) > std::abs (output[(size_t) peak]))
            peak = i;

    EXPECT_EQ (peak, 24);
    EXPECT_EQ (output[24], splitter.getCoefficients()[24]);

    for (size_t i = 49; i < output.size(); ++i)
        EXPECT_EQ (output[i], 0.0f);
}

TEST (LinearPhaseSplitter, SinesBelowAndAboveTheCrossover)
{
    struct Case { double frequency; double expectedGain; double tolerance; };
    // An expected gain of 0 demands silence and 1 demands the delayed input itself. At 1000 Hz the
    // response is -43.2 dB, a gain of about 0.007, which fits the tolerance of 0.01.
    const Case cases[] = { { 1000.0, 0.0, 0.01 }, { 10000.0, 1.0, 0.01 } };

    for (const auto& c : cases)
    {
        LinearPhaseSplitter splitter;
        splitter.prepare (48000.0, 1);
        splitter.design (2666.67);

        std::vector<float> input (4800);

        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) std::sin (2.0 * pi * c.frequency * (double) i / 48000.0);

        const auto output = runInBlocks (splitter, input, { 32 });

        // After the filter has filled, the band is the input delayed by the latency, scaled.
        double worst = 0.0;

        // From sample 100 on, all 49 taps see the sine and no longer the silence before it. The
        // latency of 24 is taken off the input index: output 100 is held against input 76.
        for (size_t i = 100; i < input.size(); ++i)
            worst = std::max (worst, std::abs ((double) output[i] - c.expectedGain * input[i - 24]));

        EXPECT_LT (worst, c.tolerance) << c.frequency << " Hz";
    }
}

TEST (LinearPhaseSplitter, BlockLengthsDoNotChangeTheBand)
{
    LinearPhaseSplitter a, b;

    for (auto* s : { &a, &b })
    {
        s->prepare (96000.0, 1);
        s->design (5000.0);
    }

    const auto input = noise (3000, 7);
    const auto whole = runInBlocks (a, input, { 32 });
    // The eight lengths add up to 121, so the block edges keep moving against the regular grid of
    // 32. An exact match means the history is carried over at every edge.
    const auto pieces = runInBlocks (b, input, { 1, 7, 32, 4, 28, 31, 2, 16 });

    ASSERT_EQ (whole.size(), pieces.size());

    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ (whole[i], pieces[i]) << i;
}

TEST (LinearPhaseSplitter, RefilledHistoryGivesTheSameBandAsRunningAllAlong)
{
    // A look-ahead ring as the engine keeps it: the splitter reads from it some samples behind
    // the write position. One splitter runs on every block; the other skips stretches (as the
    // engine does while every gain is 1) and refills its history before it runs again.
    constexpr int ringSize = 256, mask = ringSize - 1, behind = 48;
    // The ring must hold the refill as well as the block: reads reach from 96 samples behind the
    // write position to the 32 just written, 128 in all, well within 256.
    std::vector<float> ring (ringSize, 0.0f);
    const auto input = noise (32 * 200, 11);

    LinearPhaseSplitter continuous, skipping;

    for (auto* s : { &continuous, &skipping })
    {
        s->prepare (48000.0, 1);
        s->design (2666.67);
    }

    int write = 0;
    bool stale = false;
    std::vector<float> bandA (32), bandB (32);
    int compared = 0;

    for (int block = 0; block < 200; ++block)
    {
        // Taken before the write position moves on, because the read position counts back from the
        // start of the new block.
        const auto start = write;

        for (int i = 0; i < 32; ++i)
            ring[(size_t) ((write + i) & mask)] = input[(size_t) (block * 32 + i)];

        write = (write + 32) & mask;
        const auto readPosition = start - behind;

        // The vector from fromRing is a temporary that lives until the end of this statement, so
        // its pointer is valid during the call but must not be kept.
        continuous.process (0, fromRing (ring, mask, readPosition, 32).data(), 32, bandA.data());

        // Runs seven blocks out of 21: blocks 14 to 20, then 35 to 41, and so on. Over 200 blocks
        // that makes 63 compared, which the count at the end guards, so the test cannot pass by
        // comparing nothing.
        const bool runsNow = (block / 7) % 3 == 2;

        if (! runsNow)
        {
            stale = true;
            continue;
        }

        if (stale)
        {
            // The output depends on the current sample and the taps - 1 before it, here 48. The
            // refill is therefore the 48 samples directly ahead of the read position, oldest
            // first; one sample off would change the first outputs after a pause.
            const auto keep = skipping.getNumTaps() - 1;
            skipping.setHistory (0, fromRing (ring, mask, readPosition - keep, keep).data());
        }

        // Cleared once the history is current. The following blocks of a running stretch are
        // contiguous and must carry the splitter's own history on without a refill.
        stale = false;
        skipping.process (0, fromRing (ring, mask, readPosition, 32).data(), 32, bandB.data());

        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (bandA[(size_t) i], bandB[(size_t) i]) << block << " " << i;

        ++compared;
    }

    EXPECT_GT (compared, 50);
}

TEST (LinearPhaseSplitter, StereoCallMatchesTwoChannelCalls)
{
    constexpr int ringSize = 512, mask = ringSize - 1;
    const auto left = noise (ringSize, 21), right = noise (ringSize, 22);
    LinearPhaseSplitter single, stereo;

    for (auto* s : { &single, &stereo })
    {
        s->prepare (192000.0, 2);
        s->design (9000.0);
    }

    std::vector<float> a0 (32), a1 (32), b0 (32), b1 (32);

    for (int block = 0; block < 40; ++block)
    {
        // The position runs from -100 to 1031 over a ring of 512. It advances 29 per block while
        // the lengths go from 1 to 32, so successive blocks may overlap or leave gaps; that does
        // no harm, as both splitters get the same input.
        const auto position = block * 29 - 100; // wraps both ways
        const auto n = 1 + block % 32;
        const auto l = fromRing (left, mask, position, n);
        const auto r = fromRing (right, mask, position, n);
        single.process (0, l.data(), n, a0.data());
        single.process (1, r.data(), n, a1.data());
        stereo.processStereo (l.data(), r.data(), n, b0.data(), b1.data());

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (a0[(size_t) i], b0[(size_t) i]);
            ASSERT_EQ (a1[(size_t) i], b1[(size_t) i]);
        }
    }
}

TEST (LinearPhaseSplitter, RedesignSwapsToTheNewSetAndKeepsTheHistory)
{
    LinearPhaseSplitter splitter;
    splitter.prepare (48000.0, 2);
    splitter.design (2666.67);
    // The taps are copied because the splitter reuses its memory: the third design writes into the
    // first set again, so the pointer alone would have nothing to compare with.
    const std::vector<float> first (splitter.getCoefficients(), splitter.getCoefficients() + 49);
    const auto* firstSet = splitter.getCoefficients();

    splitter.design (8000.0);
    // Designs alternate between two sets: a new one goes into the set not in use, and the pointer
    // moves to it. A pointer fetched earlier therefore shows the former taps until a second
    // redesign overwrites them.
    EXPECT_NE (splitter.getCoefficients(), firstSet);
    EXPECT_NEAR (responseDb (splitter, 8000.0), -6.0, 0.2);

    splitter.design (2666.67);
    EXPECT_EQ (splitter.getCoefficients(), firstSet);

    for (int i = 0; i < 49; ++i)
        EXPECT_EQ (splitter.getCoefficients()[i], first[(size_t) i]);
}

TEST (LinearPhaseSplitter, ChannelsAreIndependentAndResetClears)
{
    LinearPhaseSplitter splitter;
    splitter.prepare (48000.0, 2);
    splitter.design (2666.67);

    const auto input = noise (32, 5);
    const std::vector<float> silence (32, 0.0f);
    std::vector<float> out (32);

    // With a null output the call still takes the input into the channel's history. Channel 1 must
    // stay silent afterwards, while channel 0, fed silence next, must still give the tail of the
    // noise.
    splitter.process (0, input.data(), 32, nullptr);
    splitter.process (1, silence.data(), 32, out.data());

    for (auto s : out)
        EXPECT_EQ (s, 0.0f);

    splitter.process (0, silence.data(), 32, out.data());
    EXPECT_NE (out[0], 0.0f);

    // After the reset the same silent input must give exact zeros, so no trace of the earlier
    // noise is left in the history.
    splitter.reset();
    splitter.process (0, silence.data(), 32, out.data());

    for (auto s : out)
        EXPECT_EQ (s, 0.0f);

    // A channel that was not prepared is ignored.
    LinearPhaseSplitter mono;
    mono.prepare (48000.0, 1);
    mono.design (2666.67);
    // The value 2 marks the buffer as untouched: a splitter prepared for one channel must write
    // nothing, not even silence, when asked for channel 1.
    std::fill (out.begin(), out.end(), 2.0f);
    mono.process (1, input.data(), 32, out.data());
    EXPECT_EQ (out[0], 2.0f);
    EXPECT_EQ (mono.getNumChannels(), 1);
}
} // namespace keldaro

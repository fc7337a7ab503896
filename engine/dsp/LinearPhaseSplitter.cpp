/*
 * Splits off the high band of one or two channels with a linear-phase FIR: the input delayed by
 * half the filter length, minus a windowed-sinc low-pass of it. prepare sizes the window, taps and
 * histories and has to run first; its taps are zero, so the output is silent until design
 * succeeds. design fills the idle one of two coefficient sets and then makes it the active one.
 * process and processStereo place up to 32 new samples after the numTaps - 1 kept ones, convolve
 * with the active set, and shift the history down for the next block.
 */
#include "engine/dsp/LinearPhaseSplitter.h"

#include "engine/dsp/VectorPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace keldaro
{
// Modified Bessel function of order zero from its power series, where term k is the previous one
// times (x * x / 4) / k^2. For x = 6 the terms run 1, 9, 20.25, 20.25, 11.39 and then shrink. All
// are positive, so nothing cancels and the stop test can compare the last term with the sum.
double besselI0 (double x) noexcept
{
    const auto y = x * x * 0.25;
    double sum = 1.0;
    double term = 1.0;

    for (int k = 1; k < 500; ++k)
    {
        term *= y / ((double) k * (double) k);
        sum += term;

        if (term < 1.0e-12 * sum)
            break;
    }

    return sum;
}

LinearPhaseSplitter::LinearPhaseSplitter() = default;

int LinearPhaseSplitter::tapsForRate (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return 1;

    // About one millisecond of taps, made odd so that there is a centre tap and the latency is a
    // whole number of samples: 48000 gives 48, then 49 taps and a latency of 24; 44100 gives 45
    // and 22.
    return (int) std::lround (sampleRate / 1000.0) | 1;
}

void LinearPhaseSplitter::prepare (double sampleRate, int channels)
{
    rate = sampleRate;
    numTaps = tapsForRate (sampleRate);
    latency = (numTaps - 1) / 2;
    numChannels = std::clamp (channels, 1, 2);

    window.assign ((size_t) numTaps, 0.0);
    // Kaiser window with beta 6: 1 at the centre, about 0.015 at both ends.
    const auto i0Beta = besselI0 (6.0);

    for (int i = 0; i < numTaps; ++i)
    {
        // b runs from -1 to 1 across the taps. A single tap would divide zero by zero, so it takes
        // the centre value instead.
        const auto b = numTaps < 2 ? 0.0 : 2.0 * (double) i / (double) (numTaps - 1) - 1.0;
        window[(size_t) i] = besselI0 (6.0 * std::sqrt (std::max (0.0, 1.0 - b * b))) / i0Beta;
    }

    prototype.assign ((size_t) numTaps, 0.0);
    coefficients[0].assign ((size_t) numTaps, 0.0f);
    coefficients[1].assign ((size_t) numTaps, 0.0f);

    for (int c = 0; c < 2; ++c)
    {
        // The kernel reads 32 samples starting at index numTaps - 1 whatever the block length, so
        // historyExtra must be at least 31.
        if (c < numChannels)
            history[c].assign ((size_t) (numTaps + historyExtra), 0.0f);
        else
            history[c].clear();
    }

    activeSet = 0;
    // No accepted crossover is negative, so -1 marks that nothing has been designed yet.
    designedCrossoverHz = -1.0;
}

void LinearPhaseSplitter::design (double crossoverHz) noexcept
{
    // A rejected crossover leaves the taps in force untouched.
    if (numTaps < 1 || ! std::isfinite (crossoverHz) || crossoverHz <= 0.0)
        return;

    const auto pi = 3.14159265358979323846;
    const auto omega = 2.0 * pi * crossoverHz / rate;
    const auto centre = (size_t) latency;

    // The limit of sin (i * omega) / (i * pi) at i = 0, which the loop below cannot compute. A
    // 6000 Hz crossover at 48000 gives omega = pi / 4 and a centre value of 0.25.
    prototype[centre] = omega / pi * window[centre];

    // sin (i * omega) by the recurrence sin ((i + 1) w) = 2 cos (w) sin (i w) - sin ((i - 1) w).
    const auto twoCos = 2.0 * std::cos (omega);
    double sinPrevious = 0.0;
    double sinCurrent = std::sin (omega);

    for (int i = 1; i <= latency; ++i)
    {
        const auto value = sinCurrent / ((double) i * pi);
        prototype[centre + (size_t) i] = value * window[centre + (size_t) i];
        prototype[centre - (size_t) i] = value * window[centre - (size_t) i];

        const auto sinNext = twoCos * sinCurrent - sinPrevious;
        sinPrevious = sinCurrent;
        sinCurrent = sinNext;
    }

    double sum = 0.0;

    for (auto tap : prototype)
        sum += tap;

    // Only the prototype has been overwritten so far, so leaving here keeps the previous filter
    // running.
    if (! std::isfinite (sum) || sum == 0.0)
        return;

    // Unit sum gives the low-pass a gain of exactly one at DC, up to rounding; the complementary
    // taps then sum to zero and the band carries no DC.
    for (auto& tap : prototype)
        tap /= sum;

    auto& next = coefficients[1 - activeSet];

    // Unit impulse at the centre minus the low-pass: a centre tap near 0.25 becomes about 0.75,
    // and the others just change sign.
    for (int i = 0; i < numTaps; ++i)
        next[(size_t) i] = (float) ((i == latency ? 1.0 : 0.0) - prototype[(size_t) i]);

    // The histories are shared by both sets, so the next block applies the new taps to the samples
    // already kept, without a fade.
    activeSet = 1 - activeSet;
    designedCrossoverHz = crossoverHz;
}

namespace
{
// out[c][i] = sum over j of taps[j] * last[c][i - j], for i = 0 .. 31, each sum taken in tap
// order. The 32 sums of a channel stay in four eight-wide registers while the taps run; the
// loop works across outputs, so nothing is reassociated, and two channels run side by side so
// that eight independent sums hide the adder's latency. Built for AVX2 machines and for any
// x86-64; the results are the same (no fused multiply-add in either).
KELDARO_SHARED_BODY void convolveBlocksBody (const float* taps, int numTaps, const float* last0, const float* last1,
                     float* out0, float* out1) noexcept
{
    Float8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
    Float8 b0 = {}, b1 = {}, b2 = {}, b3 = {};
    Float8 x0, x1, x2, x3;

    for (int j = 0; j < numTaps; ++j)
    {
        const float c = taps[j];
        const Float8 cv = { c, c, c, c, c, c, c, c };

        // Tap j reads j samples back, so the reads span last0 - (numTaps - 1) to last0 + 31.
        // memcpy is used because these addresses move by one float per tap and are rarely
        // vector-aligned.
        std::memcpy (&x0, last0 - j, sizeof (Float8));
        std::memcpy (&x1, last0 - j + 8, sizeof (Float8));
        std::memcpy (&x2, last0 - j + 16, sizeof (Float8));
        std::memcpy (&x3, last0 - j + 24, sizeof (Float8));
        a0 += cv * x0;
        a1 += cv * x1;
        a2 += cv * x2;
        a3 += cv * x3;

        std::memcpy (&x0, last1 - j, sizeof (Float8));
        std::memcpy (&x1, last1 - j + 8, sizeof (Float8));
        std::memcpy (&x2, last1 - j + 16, sizeof (Float8));
        std::memcpy (&x3, last1 - j + 24, sizeof (Float8));
        b0 += cv * x0;
        b1 += cv * x1;
        b2 += cv * x2;
        b3 += cv * x3;
    }

    std::memcpy (out0, &a0, sizeof (a0));
    std::memcpy (out0 + 8, &a1, sizeof (a1));
    std::memcpy (out0 + 16, &a2, sizeof (a2));
    std::memcpy (out0 + 24, &a3, sizeof (a3));
    std::memcpy (out1, &b0, sizeof (b0));
    std::memcpy (out1 + 8, &b1, sizeof (b1));
    std::memcpy (out1 + 16, &b2, sizeof (b2));
    std::memcpy (out1 + 24, &b3, sizeof (b3));
}

// One-channel form with the same order of additions, so a channel gets the same values here as in
// the pair.
KELDARO_SHARED_BODY void convolveBlockBody (const float* taps, int numTaps, const float* last, float* out) noexcept
{
    Float8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
    Float8 x0, x1, x2, x3;

    for (int j = 0; j < numTaps; ++j)
    {
        const float c = taps[j];
        const Float8 cv = { c, c, c, c, c, c, c, c };

        std::memcpy (&x0, last - j, sizeof (Float8));
        std::memcpy (&x1, last - j + 8, sizeof (Float8));
        std::memcpy (&x2, last - j + 16, sizeof (Float8));
        std::memcpy (&x3, last - j + 24, sizeof (Float8));
        a0 += cv * x0;
        a1 += cv * x1;
        a2 += cv * x2;
        a3 += cv * x3;
    }

    std::memcpy (out, &a0, sizeof (a0));
    std::memcpy (out + 8, &a1, sizeof (a1));
    std::memcpy (out + 16, &a2, sizeof (a2));
    std::memcpy (out + 24, &a3, sizeof (a3));
}

void convolveBlocksPlain (const float* taps, int numTaps, const float* last0, const float* last1, float* out0, float* out1) noexcept
{
    convolveBlocksBody (taps, numTaps, last0, last1, out0, out1);
}

KELDARO_AVX2_BUILD void convolveBlocksAvx2 (const float* taps, int numTaps, const float* last0, const float* last1,
                                            float* out0, float* out1) noexcept
{
    convolveBlocksBody (taps, numTaps, last0, last1, out0, out1);
}

void convolveBlocks (const float* taps, int numTaps, const float* last0, const float* last1, float* out0, float* out1) noexcept
{
    // The AVX2 build is entered only behind this test, since its instructions would fault on a
    // processor that lacks them.
    if (VectorPath::useAvx2())
        convolveBlocksAvx2 (taps, numTaps, last0, last1, out0, out1);
    else
        convolveBlocksPlain (taps, numTaps, last0, last1, out0, out1);
}

void convolveBlockPlain (const float* taps, int numTaps, const float* last, float* out) noexcept
{
    convolveBlockBody (taps, numTaps, last, out);
}

KELDARO_AVX2_BUILD void convolveBlockAvx2 (const float* taps, int numTaps, const float* last, float* out) noexcept
{
    convolveBlockBody (taps, numTaps, last, out);
}

void convolveBlock (const float* taps, int numTaps, const float* last, float* out) noexcept
{
    if (VectorPath::useAvx2())
        convolveBlockAvx2 (taps, numTaps, last, out);
    else
        convolveBlockPlain (taps, numTaps, last, out);
}
} // namespace

void LinearPhaseSplitter::filterBlock (float* buffer, int n, float* output) const noexcept
{
    // The buffer always has room for a full block, so the block length is fixed; outputs past
    // n are computed from stale samples and dropped.
    static_assert (maxBlockSize == 32, "the kernel computes 32 outputs");
    float block[maxBlockSize];
    // buffer + (numTaps - 1) is the first new sample. The local block takes all 32 results, so
    // output needs room for n only.
    convolveBlock (coefficients[activeSet].data(), numTaps, buffer + (numTaps - 1), block);
    std::memcpy (output, block, sizeof (float) * (size_t) n);
}

void LinearPhaseSplitter::processStereo (const float* input0, const float* input1, int n, float* output0, float* output1) noexcept
{
    if (numChannels < 2 || n <= 0)
        return;

    // Samples past the block limit are neither filtered nor stored: with n = 40 the last 8 are
    // ignored, so callers have to split longer runs.
    n = std::min (n, maxBlockSize);
    const auto keep = numTaps - 1;
    auto* buffer0 = history[0].data();
    auto* buffer1 = history[1].data();
    std::memcpy (buffer0 + keep, input0, sizeof (float) * (size_t) n);
    std::memcpy (buffer1 + keep, input1, sizeof (float) * (size_t) n);

    float block0[maxBlockSize], block1[maxBlockSize];
    convolveBlocks (coefficients[activeSet].data(), numTaps, buffer0 + keep, buffer1 + keep, block0, block1);
    std::memcpy (output0, block0, sizeof (float) * (size_t) n);
    std::memcpy (output1, block1, sizeof (float) * (size_t) n);

    // Keeps the newest numTaps - 1 samples. With 49 taps and n = 32, samples 32 to 79 move to 0 to
    // 47; the ranges overlap, hence memmove.
    std::memmove (buffer0, buffer0 + n, sizeof (float) * (size_t) keep);
    std::memmove (buffer1, buffer1 + n, sizeof (float) * (size_t) keep);
}

// Replaces the kept samples with numTaps - 1 given ones, oldest first, so the next block continues
// as if they had just been processed.
void LinearPhaseSplitter::setHistory (int channel, const float* samples) noexcept
{
    if (channel < 0 || channel >= numChannels)
        return;

    std::memcpy (history[channel].data(), samples, sizeof (float) * (size_t) (numTaps - 1));
}

void LinearPhaseSplitter::process (int channel, const float* input, int n, float* output) noexcept
{
    if (channel < 0 || channel >= numChannels || n <= 0)
        return;

    n = std::min (n, maxBlockSize);
    auto* buffer = history[channel].data();
    const auto keep = numTaps - 1;

    std::memcpy (buffer + keep, input, sizeof (float) * (size_t) n);

    // With a null output the convolution is skipped but the history still advances, so filtering
    // can resume later with the right past samples.
    if (output != nullptr)
        filterBlock (buffer, n, output);

    std::memmove (buffer, buffer + n, sizeof (float) * (size_t) keep);
}

// Clears the samples only; the taps and the designed crossover stay in force.
void LinearPhaseSplitter::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);
}
} // namespace keldaro

// The de-esser heard through the processor, as the program and the export run it: a voice-like
// signal in 512-sample blocks through a non-live processor.
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "engine/dsp/TptFilter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace keldaro
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double rate = 48000.0;
constexpr int block = 512;

// A voiced tone (150 Hz and three harmonics, all below 1 kHz) and, for 100 ms of every 400 ms,
// noise band-limited to the sibilance band (two high-pass sections at 5 kHz, a low-pass at
// 9 kHz).
struct Voice
{
    std::vector<float> tone, sibilants, mix;

    // True from 200 to 300 ms of each 400 ms period: samples 9600 to 14399, then 28800 to 33599,
    // and so on.
    static bool inBurst (int i) { return std::fmod (i / rate, 0.4) >= 0.2 && std::fmod (i / rate, 0.4) < 0.3; }

    explicit Voice (int length, float sibilantLevel = 0.5f)
        : tone ((size_t) length), sibilants ((size_t) length), mix ((size_t) length)
    {
        // A fixed seed repeats the same noise on each run, so the tolerances below are held
        // against one known signal.
        std::mt19937 random (5);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        TptFilter hp1 (TptFilter::Type::highPass), hp2 (TptFilter::Type::highPass), lp (TptFilter::Type::lowPass);
        hp1.design (5000.0, rate);
        hp2.design (5000.0, rate);
        lp.design (9000.0, rate);

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            double v = 0.0;

            for (int h = 1; h <= 4; ++h)
                v += 0.2 / h * std::sin (twoPi * 150.0 * h * t);

            // Noise and filters run on outside the bursts and only their output is gated, so a
            // burst starts at full level instead of with the filters settling.
            const auto s = lp.processSample (hp2.processSample (hp1.processSample (noise (random))));
            tone[(size_t) i] = (float) v;
            sibilants[(size_t) i] = inBurst (i) ? sibilantLevel * (float) s : 0.0f;
            mix[(size_t) i] = tone[(size_t) i] + sibilants[(size_t) i];
        }
    }
};

void setParameter (KeldaroAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

struct Output
{
    std::vector<float> left, right;
    int latency = 0;
};

// Runs one signal through a new processor, so no state carries over from an earlier render. left
// and right must have equal lengths, as the block count comes from left. The output is as long as
// the input, so the last latency samples of the signal are not seen.
Output render (const std::map<std::string, float>& parameters, const std::vector<float>& left,
               const std::vector<float>& right)
{
    KeldaroAudioProcessor p (false);

    for (const auto& [id, value] : parameters)
        setParameter (p, id.c_str(), value);

    p.prepareToPlay (rate, block);
    Output out { left, right, p.getLatencySamples() };
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < left.size(); start += block)
    {
        const auto n = (int) std::min ((size_t) block, left.size() - start);
        // Only the last block can be shorter, such as 256 samples at the end of 96000. The final
        // argument avoids a new allocation when the buffer shrinks.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, left.data() + start, n);
        buffer.copyFrom (1, 0, right.data() + start, n);
        p.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, out.left.begin() + (long) start);
        std::copy_n (buffer.getReadPointer (1), n, out.right.begin() + (long) start);
    }

    p.releaseResources();
    return out;
}

// Energy of a signal through a filter chain over the samples where `take` holds.
template <typename Take>
double energyDb (const std::vector<float>& x, bool highBand, int delay, Take take)
{
    // High band: 4th-order high-pass at 4.5 kHz; low band: 4th-order low-pass at 2 kHz.
    const auto type = highBand ? TptFilter::Type::highPass : TptFilter::Type::lowPass;
    TptFilter a (type), b (type);
    a.design (highBand ? 4500.0 : 2000.0, rate);
    b.design (highBand ? 4500.0 : 2000.0, rate);
    double sum = 0.0;

    for (int i = 0; i < (int) x.size(); ++i)
    {
        // The filters must see all samples, also those not counted, or their state would be wrong
        // where a counted stretch begins.
        const auto y = b.processSample (a.processSample ((double) x[(size_t) i]));

        if (i >= delay && take (i - delay))
            sum += y * y;
    }

    // The small term keeps silence finite: it gives -300 dB instead of the logarithm of 0.
    return 10.0 * std::log10 (sum + 1.0e-30);
}

// Shifts the input by the processor's latency and fills the start with zeros, so that input and
// output can be compared sample by sample and measured over the same window.
std::vector<float> delayed (const std::vector<float>& x, int latency)
{
    std::vector<float> y (x.size(), 0.0f);

    for (size_t i = (size_t) latency; i < x.size(); ++i)
        y[i] = x[i - (size_t) latency];

    return y;
}

// The middle of each burst (its first 10 ms left out for the attack), and the stretch of tone
// well after the release.
bool burstMiddle (int i) { return Voice::inBurst (i) && Voice::inBurst (i - 480) && i > 19200; }
// Runs from 200 ms after a burst ends until the next one begins. Like burstMiddle it skips the
// first 400 ms, 19200 samples, so the start of the render does not count.
bool afterRelease (int i) { return std::fmod (i / rate, 0.4) >= 0.1 && std::fmod (i / rate, 0.4) < 0.2 && i > 19200; }
} // namespace

// The lowest threshold and the highest ratio ask for more reduction than the range allows, so the
// range alone sets the cut: 6 or 9 dB.
TEST (ProcessorRouting, SplitTakesTheRangeOutOfTheSibilantsAndLeavesTheVoice)
{
    const Voice voice ((int) (2.0 * rate));

    for (const auto phase : { 0.0f, 1.0f })
    {
        for (const auto range : { 6.0f, 9.0f })
        {
            const auto out = render ({ { ParamIDs::threshold, -30.0f }, { ParamIDs::ratio, 20.0f },
                                       { ParamIDs::range, range }, { ParamIDs::phase, phase } },
                                     voice.mix, voice.mix);
            // 72 samples are 1.5 ms at 48 kHz, the same for both phase settings tried here.
            // Delaying the input by them lines up the two energy windows.
            ASSERT_EQ (out.latency, 72);
            const auto in = delayed (voice.mix, out.latency);

            const auto highLoss = energyDb (out.left, true, 0, burstMiddle) - energyDb (in, true, 0, burstMiddle);
            const auto lowChange = energyDb (out.left, false, 0, [] (int i) { return i > 19200; })
                                   - energyDb (in, false, 0, [] (int i) { return i > 19200; });

            // About the range in the band (Fast overshoots a little near the crossover, which
            // lifts what is left of the band), and the voice below the band untouched.
            EXPECT_NEAR (highLoss, -range, phase == 0.0f ? 0.5 : 1.5) << "phase " << phase << " range " << range;
            EXPECT_NEAR (lowChange, 0.0, 0.1) << "phase " << phase << " range " << range;
            EXPECT_EQ (out.left, out.right);
        }
    }
}

// Unlike in the split mode, the low band falls by the range too. A release of 20 ms is the
// shortest there is, and afterRelease begins 200 ms after a burst, so the gain is back at 1 there.
TEST (ProcessorRouting, WideTurnsTheWholeVoiceDownWhileASibilantLasts)
{
    const Voice voice ((int) (2.0 * rate));
    const auto out = render ({ { ParamIDs::threshold, -30.0f }, { ParamIDs::ratio, 20.0f }, { ParamIDs::range, 6.0f },
                               { ParamIDs::mode, 1.0f }, { ParamIDs::release, 20.0f } },
                             voice.mix, voice.mix);
    const auto in = delayed (voice.mix, out.latency);

    const auto lowDuring = energyDb (out.left, false, 0, burstMiddle) - energyDb (in, false, 0, burstMiddle);
    const auto highDuring = energyDb (out.left, true, 0, burstMiddle) - energyDb (in, true, 0, burstMiddle);
    const auto lowAfter = energyDb (out.left, false, 0, afterRelease) - energyDb (in, false, 0, afterRelease);

    EXPECT_NEAR (lowDuring, -6.0, 0.5);
    EXPECT_NEAR (highDuring, -6.0, 0.5);
    EXPECT_NEAR (lowAfter, 0.0, 0.05);
}

// Checks for equality, not nearness: at unity gain the split has to join its bands again without a
// trace of rounding, and what the third listen choice plays, the part taken out, must be exactly
// zero.
TEST (ProcessorRouting, UnityGainsGiveTheDelayedInputAndRemovedGivesSilence)
{
    // The tone alone never reaches the band: every gain stays 1.
    const Voice voice ((int) (0.5 * rate));

    for (const auto mode : { 0.0f, 1.0f })
    {
        const auto out = render ({ { ParamIDs::mode, mode } }, voice.tone, voice.tone);
        const auto expected = delayed (voice.tone, out.latency);
        EXPECT_EQ (out.left, expected) << mode;
        EXPECT_EQ (out.right, expected) << mode;

        const auto removed = render ({ { ParamIDs::mode, mode }, { ParamIDs::listen, 2.0f } }, voice.tone, voice.tone);

        for (size_t i = 0; i < removed.left.size(); ++i)
        {
            ASSERT_EQ (removed.left[i], 0.0f) << i;
            ASSERT_EQ (removed.right[i], 0.0f) << i;
        }
    }
}

// Equal channels have no side signal and opposite ones no mid signal, so the part that the setting
// works on is silent and both outputs must equal the delayed input. Stereo 2 is Side and 1 is Mid.
// Without that, these settings would allow a cut of up to 12 dB.
TEST (ProcessorRouting, SideIgnoresWhatBothChannelsShareAndMidWhatTheyOppose)
{
    const Voice voice ((int) (1.0 * rate));
    std::vector<float> inverted (voice.mix.size());

    for (size_t i = 0; i < inverted.size(); ++i)
        inverted[i] = -voice.mix[i];

    struct Case { float stereo; float mode; bool opposite; };
    const Case cases[] = { { 2.0f, 0.0f, false }, { 2.0f, 1.0f, false }, { 1.0f, 0.0f, true }, { 1.0f, 1.0f, true } };

    for (const auto& c : cases)
    {
        const auto& right = c.opposite ? inverted : voice.mix;
        const auto out = render ({ { ParamIDs::threshold, -30.0f }, { ParamIDs::range, 12.0f }, { ParamIDs::stereo, c.stereo },
                                   { ParamIDs::mode, c.mode } },
                                 voice.mix, right);
        EXPECT_EQ (out.left, delayed (voice.mix, out.latency)) << c.stereo << " " << c.mode;
        EXPECT_EQ (out.right, delayed (right, out.latency)) << c.stereo << " " << c.mode;
    }
}

TEST (ProcessorRouting, MetersReportTheReductionOfTheBand)
{
    const Voice voice ((int) (1.0 * rate));
    KeldaroAudioProcessor p (false);
    setParameter (p, ParamIDs::threshold, -30.0f);
    setParameter (p, ParamIDs::ratio, 20.0f);
    setParameter (p, ParamIDs::range, 6.0f);
    p.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float lowestBand = 0.0f, lowestGain = 0.0f;

    // Only whole blocks run: 93 of them, leaving out the last 384 of 48000 samples. The meters are
    // read after each block and the lowest reading is kept, since the reduction ends between
    // bursts.
    for (int start = 0; start + block <= (int) voice.mix.size(); start += block)
    {
        buffer.copyFrom (0, 0, voice.mix.data() + start, block);
        buffer.copyFrom (1, 0, voice.mix.data() + start, block);
        p.processBlock (buffer, midi);
        lowestBand = std::min (lowestBand, p.meters.bandReductionDb.load());
        lowestGain = std::min (lowestGain, p.meters.reductionDb.load());
    }

    EXPECT_NEAR (lowestGain, -6.0f, 0.05f);
    // The measure follows the band's energy with a 50 ms time constant, so it approaches the
    // reduction from above.
    EXPECT_LT (lowestBand, -4.0f);
    // A burst lasts 100 ms, two of those time constants, so the measure comes near -6 dB without
    // having to reach it. The two limits bracket that.
    EXPECT_GT (lowestBand, -7.0f);
}
TEST (ProcessorRouting, RoutingChangesEveryFiveMillisecondsAllocateNothing)
{
    const Voice voice ((int) (0.5 * rate));
    KeldaroAudioProcessor p (false);
    setParameter (p, ParamIDs::threshold, -30.0f);
    p.prepareToPlay (rate, block);
    // Storing into the raw atomics goes around setValueNotifyingHost and its listeners, so that
    // what is counted is the work of processBlock.
    auto* mode = p.apvts.getRawParameterValue (ParamIDs::mode);
    auto* listen = p.apvts.getRawParameterValue (ParamIDs::listen);
    auto* stereo = p.apvts.getRawParameterValue (ParamIDs::stereo);

    juce::AudioBuffer<float> buffer (2, 240);
    juce::MidiBuffer midi;
    int step = 0;
    // Created after the buffers and prepareToPlay, which are free to allocate. From here on
    // nothing may.
    test::AllocationCounter counter;

    for (int start = 0; start + 240 <= (int) voice.mix.size(); start += 240, ++step)
    {
        // Mode changes with each block, listen with every second and stereo with every sixth,
        // which runs through all 18 combinations; 100 blocks cover them five times. Step 7, for
        // example, gives mode 1, listen 0 and stereo 1.
        mode->store ((float) (step % 2));
        listen->store ((float) ((step / 2) % 3));
        stereo->store ((float) ((step / 6) % 3));
        buffer.copyFrom (0, 0, voice.mix.data() + start, 240);
        buffer.copyFrom (1, 0, voice.mix.data() + start, 240);
        p.processBlock (buffer, midi);

        // The bound also catches NaN, since a comparison with NaN is false.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 240; ++i)
                ASSERT_TRUE (std::abs (buffer.getSample (c, i)) < 2.0f);
    }

    EXPECT_EQ (counter.count(), 0);
}
} // namespace keldaro

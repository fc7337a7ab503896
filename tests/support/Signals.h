#pragma once

// Test and benchmark signals, one set for every test program and the benchmarks (header-only,
// so the benchmarks, which have their own main, use it without the test support library).

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace keldaro::test
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// amplitude * sin (2 pi frequency i / rate + phase) for i = 0 .. numSamples - 1.
inline std::vector<float> sine (double frequency, double amplitude, double rate, int numSamples, double phase = 0.0)
{
    std::vector<float> out ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (twoPi * frequency * i / rate + phase));

    return out;
}

// A sine that fades in over `fadeSamples` (a raised cosine), so that its start is no click.
inline std::vector<float> fadedSine (double frequency, double amplitude, double rate, int numSamples, int fadeSamples)
{
    auto out = sine (frequency, amplitude, rate, numSamples);

    for (int i = 0; i < fadeSamples && i < numSamples; ++i)
        out[(size_t) i] *= (float) (0.5 - 0.5 * std::cos (pi * i / fadeSamples));

    return out;
}

inline std::vector<float> scaled (std::vector<float> x, float gain)
{
    for (auto& v : x)
        v *= gain;

    return x;
}

inline std::vector<float> added (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];

    return a;
}

// A voice-like signal, sample by sample: a 180 Hz tone of 0.3 with an overtone at 540 Hz, and
// 80 ms bursts of uniform noise of 0.4 (the sibilants) at the start of every `period` seconds.
class VoiceLikeStream
{
public:
    explicit VoiceLikeStream (double sampleRate, uint32_t seed = 7, double burstPeriod = 0.25, double overtone = 0.1)
        : rate (sampleRate), period (burstPeriod), overtoneLevel (overtone), random (seed)
    {
    }

    float next()
    {
        const auto t = index++ / rate;
        const auto tone = 0.3 * std::sin (twoPi * 180.0 * t) + overtoneLevel * std::sin (twoPi * 540.0 * t);
        const auto burst = std::fmod (t, period) < 0.08 ? 0.4 * noise (random) : 0.0;
        return (float) (tone + burst);
    }

private:
    double rate, period, overtoneLevel;
    int64_t index = 0;
    std::mt19937 random;
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
};

inline std::vector<float> voiceLike (double rate, int numSamples, uint32_t seed = 7, double burstPeriod = 0.25,
                                     double overtone = 0.1)
{
    VoiceLikeStream stream (rate, seed, burstPeriod, overtone);
    std::vector<float> out ((size_t) numSamples);

    for (auto& v : out)
        v = stream.next();

    return out;
}

// A voice-like sample that any position can be asked for (files of any length): a tone of 0.3
// at 180 Hz (200 Hz on channel 1), and in the first 80 ms of every 250 ms a burst of twelve
// sines from 5 to 8 kHz with scrambled phases.
inline float sineBurstVoice (int channel, int64_t index, double rate)
{
    const auto t = (double) index / rate;
    const auto tone = 0.3 * std::sin (2.0 * pi * (180.0 + 20.0 * channel) * t);
    double burst = 0.0;

    if (std::fmod (t, 0.25) < 0.08)
        for (int k = 0; k < 12; ++k)
        {
            const auto f = 5000.0 + 250.0 * k;
            burst += 0.03 * std::sin (2.0 * pi * f * t + 1.7 * k * k + channel);
        }

    return (float) (tone + burst);
}

// What the band-noise voices are made of: a vowel at 180 Hz with three harmonics, and white
// noise band-limited to 4.5 to 10 kHz (the sibilance band), the noise from its own seed.
class VowelAndHiss
{
public:
    VowelAndHiss (double sampleRate, int seed) : random (seed)
    {
        highPass1.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 4500.0));
        highPass2.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 4500.0));
        lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 10000.0));
    }

    // The vowel at `t` seconds.
    static double vowel (double t)
    {
        double v = 0.0;

        for (int h = 1; h <= 4; ++h)
            v += 0.25 / h * std::sin (2.0 * pi * 180.0 * h * t);

        return v;
    }

    // The next sample of the band-limited noise.
    float nextHiss()
    {
        return lowPass.processSingleSampleRaw (highPass2.processSingleSampleRaw (
            highPass1.processSingleSampleRaw (random.nextFloat() * 2.0f - 1.0f)));
    }

private:
    juce::Random random;
    juce::IIRFilter highPass1, highPass2, lowPass;
};

// A stereo voice whose gain reduction almost never rests: a 180 Hz tone with three harmonics
// and, for 110 ms of every 160 ms, noise band-limited to 4.5 to 10 kHz well above any
// threshold. The right channel is 0.9 of the left plus a quiet 300 Hz tone.
inline juce::AudioBuffer<float> bandNoiseVoice (double rate, double seconds, bool withSibilants)
{
    const auto length = (int) (rate * seconds);
    juce::AudioBuffer<float> buffer (2, length);
    VowelAndHiss parts (rate, 1);

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        const auto voice = VowelAndHiss::vowel (t);
        const auto noise = parts.nextHiss();
        const auto inBurst = withSibilants && std::fmod (t, 0.16) < 0.11;
        const auto s = (float) voice + (inBurst ? 0.5f * noise : 0.0f);

        buffer.setSample (0, i, s);
        buffer.setSample (1, i, 0.9f * s + 0.02f * (float) std::sin (2.0 * pi * 300.0 * t));
    }

    return buffer;
}
} // namespace keldaro::test

#pragma once

// Signals and a small runner shared by the engine tests.

#include "engine/deesser/DeEsserEngine.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace keldaro::test
{
constexpr double twoPi = 6.283185307179586;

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
        out[(size_t) i] *= (float) (0.5 - 0.5 * std::cos (3.141592653589793 * i / fadeSamples));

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

// A voice-like test signal: a low tone with bursts of noise (the sibilants) four times a second.
inline std::vector<float> voiceLike (double rate, int numSamples, uint32_t seed = 7)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> out ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / rate;
        const auto tone = 0.3 * std::sin (twoPi * 180.0 * t) + 0.1 * std::sin (twoPi * 540.0 * t);
        const auto burst = std::fmod (t, 0.25) < 0.08 ? 0.4 * noise (random) : 0.0;
        out[(size_t) i] = (float) (tone + burst);
    }

    return out;
}

inline DeEsserEngine::Settings defaultSettings()
{
    return {};
}

// Runs a stereo (or mono, when right is null) signal through the engine in calls of
// `callSize` samples; `onCall` runs after each call with the index of its first sample.
struct EngineRun
{
    std::vector<float> left, right;
};

inline EngineRun runEngine (DeEsserEngine& engine, const std::vector<float>& left, const std::vector<float>* right,
                            int callSize, const std::function<void (int64_t)>& onCall = {})
{
    EngineRun run { left, right != nullptr ? *right : std::vector<float>() };
    const auto numSamples = (int) left.size();

    for (int start = 0; start < numSamples; start += callSize)
    {
        const auto n = std::min (callSize, numSamples - start);
        float* channels[2] = { run.left.data() + start, right != nullptr ? run.right.data() + start : nullptr };
        engine.process (channels, right != nullptr ? 2 : 1, n);

        if (onCall)
            onCall (start);
    }

    return run;
}
} // namespace keldaro::test

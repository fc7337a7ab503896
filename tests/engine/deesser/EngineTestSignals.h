#pragma once

// A small runner shared by the engine tests, and the shared test signals.

#include "engine/deesser/DeEsserEngine.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace keldaro::test
{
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

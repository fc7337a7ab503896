#pragma once

#include "engine/deesser/DeEsserEngine.h"

#include <cstdint>

namespace keldaro
{
// A read-only view of a de-esser engine's inner state, for tests and benchmarks only: the
// program itself reads nothing but the engine's public outputs.
class DeEsserEngineInspection
{
public:
    explicit DeEsserEngineInspection (const DeEsserEngine& engineToInspect) noexcept : engine (engineToInspect) {}

    // Configuration.
    double getLookaheadMs() const noexcept { return engine.lookaheadMs; }
    int getLookaheadSamples() const noexcept { return engine.lookaheadSamples; }
    int getMaxLookaheadSamples() const noexcept { return engine.maxLookaheadSamples; }
    int getLookaheadRingSize() const noexcept { return engine.lookahead[0].getSize(); }
    int getCrossfadeSamples() const noexcept { return engine.crossfadeSamples; }
    int getSibilantHangSamples() const noexcept { return engine.sibilantHangSamples; }

    // Control state.
    const DeEsserEngine::Settings& getAppliedSettings() const noexcept { return engine.appliedSettings; }
    int64_t getSampleCounter() const noexcept { return engine.sampleCounter; }
    int getHoldWindowLength() const noexcept { return engine.gainEnvelopes[DeEsserEngine::mainDetector].holdWindow.getWindow(); }
    int getHoldWindowCapacity() const noexcept { return engine.gainEnvelopes[DeEsserEngine::mainDetector].holdWindow.getCapacity(); }
    bool isDetectorEnabled (int detector) const noexcept { return engine.detectorEnabled[(size_t) detector]; }
    bool isLinearPhaseActive() const noexcept { return engine.linearPhaseActive; }
    double getCrossoverHz() const noexcept { return engine.crossoverHz; }

    // Routing.
    int getRoutingCode() const noexcept { return engine.routingCode; }
    const RoutingCrossfader& getCrossfader() const noexcept { return engine.crossfader; }
    bool isLinearSplitInUse() const noexcept { return engine.linearSplitInUse; }

    // The last sub-block's linear-phase band of a channel (valid when the splitter ran with
    // output), and whether every gain of that sub-block was 1.
    const float* getLinearPhaseBand (int channel) const noexcept { return engine.linearPhaseBand[(size_t) channel].data(); }
    bool lastSubBlockHadUnityGains() const noexcept { return engine.allGainsUnity; }

    // Debug builds only: how many block-rendered output samples differed from the per-sample
    // definition (always 0 in release builds).
    int getRenderMismatches() const noexcept { return engine.renderMismatches; }

private:
    const DeEsserEngine& engine;
};

inline DeEsserEngineInspection inspect (const DeEsserEngine& engine) noexcept
{
    return DeEsserEngineInspection (engine);
}
} // namespace keldaro

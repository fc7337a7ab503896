#pragma once

namespace keldaro
{
// One number from 0 to 35 that fixes how the engine builds its output:
// code = stereo * 12 + mode * 6 + linearPhaseSplit * 3 + listen, where the linear-phase bit is
// set only for Split while the linear-phase splitter is active. Codes 24 to 35 are the Side
// routings.
struct RoutingCode
{
    enum Mode { split = 0, wide = 1 };
    enum Stereo { linked = 0, mid = 1, side = 2 };
    enum Listen { listenOff = 0, listenBand = 1, listenRemoved = 2 };
    enum Phase { phaseAuto = 0, phaseFast = 1, phaseLinear = 2 };

    static constexpr int numCodes = 36;

    static constexpr int encode (int stereo, int mode, bool linearPhaseActive, int listen) noexcept
    {
        return stereo * 12 + mode * 6 + ((linearPhaseActive && mode == split) ? 3 : 0) + listen;
    }

    // Auto and Linear use the linear-phase split whenever the look-ahead covers its latency;
    // Fast always uses the minimum-phase split.
    static constexpr bool isLinearPhaseActive (int phase, int lookaheadSamples, int linearPhaseLatency) noexcept
    {
        return phase != phaseFast && lookaheadSamples >= linearPhaseLatency;
    }

    static constexpr int forSettings (int stereo, int mode, int phase, int listen,
                                      int lookaheadSamples, int linearPhaseLatency) noexcept
    {
        return encode (stereo, mode, isLinearPhaseActive (phase, lookaheadSamples, linearPhaseLatency), listen);
    }

    static constexpr int listenOf (int code) noexcept      { return code % 3; }
    static constexpr bool linearPhaseOf (int code) noexcept { return (code / 3) % 2 != 0; }
    static constexpr int modeOf (int code) noexcept        { return (code / 6) % 2; }
    static constexpr int stereoOf (int code) noexcept      { return code / 12; }

    static constexpr bool isSplit (int code) noexcept { return modeOf (code) == split; }
    static constexpr bool isSide (int code) noexcept  { return stereoOf (code) == side; }
};
} // namespace keldaro

#pragma once

#include "engine/parameters/ParameterTable.h"

namespace keldaro
{
// One number from 0 to 35 that fixes how the engine builds its output:
// code = stereo * 12 + mode * 6 + linearPhaseSplit * 3 + listen, where the linear-phase bit is
// set only for Split while the linear-phase splitter is active. Codes 24 to 35 are the Side
// routings.
struct RoutingCode
{
    static constexpr int numCodes = 36;

    static constexpr int encode (Stereo stereo, Mode mode, bool linearPhaseActive, Listen listen) noexcept
    {
        return (int) stereo * 12 + (int) mode * 6 + ((linearPhaseActive && mode == Mode::split) ? 3 : 0) + (int) listen;
    }

    // Auto and Linear use the linear-phase split whenever the look-ahead covers its latency;
    // Fast always uses the minimum-phase split.
    static constexpr bool isLinearPhaseActive (Phase phase, int lookaheadSamples, int linearPhaseLatency) noexcept
    {
        return phase != Phase::fast && lookaheadSamples >= linearPhaseLatency;
    }

    static constexpr Listen listenOf (int code) noexcept    { return (Listen) (code % 3); }
    static constexpr bool linearPhaseOf (int code) noexcept { return (code / 3) % 2 != 0; }
    static constexpr Mode modeOf (int code) noexcept        { return (Mode) ((code / 6) % 2); }
    static constexpr Stereo stereoOf (int code) noexcept    { return (Stereo) (code / 12); }
};

// Every code decodes back to the fields it was built from.
static_assert (RoutingCode::encode (Stereo::side, Mode::wide, false, Listen::removed) == 32);
static_assert (RoutingCode::linearPhaseOf (RoutingCode::encode (Stereo::linked, Mode::split, true, Listen::off)));
static_assert (! RoutingCode::linearPhaseOf (RoutingCode::encode (Stereo::linked, Mode::wide, true, Listen::off)));
static_assert (RoutingCode::stereoOf (RoutingCode::numCodes - 1) == Stereo::side);
} // namespace keldaro

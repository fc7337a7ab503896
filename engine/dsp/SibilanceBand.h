#pragma once

#include "engine/dsp/TptFilter.h"

namespace keldaro
{
// The sibilance band: two high-pass sections at the band's lower edge, then a low-pass at its
// top, in double precision. The detectors, the listen filters and the band-reduction measure
// all hear the band through this chain, so all three agree to the bit.
struct SibilanceBand
{
    // The edges for a band from frequency to bandTop: from min (frequency, 0.45 rate) to
    // min (max (bandTop, 1.25 frequency), 0.45 rate).
    static double lowerEdge (double frequency, double sampleRate) noexcept;
    static double upperEdge (double frequency, double bandTop, double sampleRate) noexcept;

    void design (double frequency, double bandTop, double sampleRate) noexcept;

    // One sample through the chain, over three sections held by the caller: loops keep local
    // copies of the sections (highPass1, highPass2, lowPass), which the compiler keeps in
    // registers where it would not keep a whole chain.
    static inline double processSample (TptFilter& highPass1, TptFilter& highPass2, TptFilter& lowPass, double x) noexcept
    {
        return lowPass.processLowPass (highPass2.processHighPass (highPass1.processHighPass (x)));
    }

    void reset() noexcept;
    void flushDenormals() noexcept;
    bool isAtRest() const noexcept;

    TptFilter highPass1 { TptFilter::Type::highPass };
    TptFilter highPass2 { TptFilter::Type::highPass };
    TptFilter lowPass { TptFilter::Type::lowPass };
};
} // namespace keldaro

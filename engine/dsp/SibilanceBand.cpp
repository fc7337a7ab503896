/*
 * Sets the band's edges and applies design, reset and flushing to all three sections together.
 */
#include "engine/dsp/SibilanceBand.h"

#include <algorithm>

namespace keldaro
{
double SibilanceBand::lowerEdge (double frequency, double sampleRate) noexcept
{
    return std::min (frequency, 0.45 * sampleRate);
}

double SibilanceBand::upperEdge (double frequency, double bandTop, double sampleRate) noexcept
{
    // For 6000 Hz and a top of 7000, the 1.25 factor gives 7500. The rate cap comes last, so at 48
    // kHz neither edge passes 21600 Hz, and a very high frequency puts both there.
    return std::min (std::max (bandTop, 1.25 * frequency), 0.45 * sampleRate);
}

void SibilanceBand::design (double frequency, double bandTop, double sampleRate) noexcept
{
    const auto low = lowerEdge (frequency, sampleRate);
    highPass1.design (low, sampleRate);
    highPass2.design (low, sampleRate);
    lowPass.design (upperEdge (frequency, bandTop, sampleRate), sampleRate);
}

void SibilanceBand::reset() noexcept
{
    highPass1.reset();
    highPass2.reset();
    lowPass.reset();
}

void SibilanceBand::flushDenormals() noexcept
{
    highPass1.flushDenormals();
    highPass2.flushDenormals();
    lowPass.flushDenormals();
}

bool SibilanceBand::isAtRest() const noexcept
{
    // True only when all six integrator states are exactly zero.
    return highPass1.isAtRest() && highPass2.isAtRest() && lowPass.isAtRest();
}
} // namespace keldaro

/*
 * Turns successive clock readings into limited time steps, remembering only the last reading.
 */
#include "ui/kit/TickClock.h"

#include <juce_core/juce_core.h>

namespace keldaro
{
TickClock::TickClock()
    : now ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
}

double TickClock::nextStepSeconds()
{
    const auto current = now();
    // A stored 0 means no previous tick. A 250 ms gap gives 0.1 s, a clock running backwards 0.
    const auto step = lastTimeMs > 0.0 ? juce::jlimit (0.0, longestStepSeconds, (current - lastTimeMs) * 0.001)
                                       : firstStepSeconds;
    lastTimeMs = current;
    return step;
}
} // namespace keldaro

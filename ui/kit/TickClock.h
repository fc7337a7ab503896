#pragma once

#include <functional>

namespace keldaro
{
// The elapsed time between two ticks of a display's ballistics. The time comes from JUCE's
// high-resolution millisecond counter unless a test puts its own clock in now; the first step
// is 0.016 s and no step is longer than 0.1 s (a window that was hidden does not jump).
class TickClock
{
public:
    TickClock();

    // Seconds since the previous call, by the rules above.
    double nextStepSeconds();

    // Forgets the previous tick: the next step is a first one again.
    void restart() noexcept { lastTimeMs = 0.0; }

    // The clock read at every step, in milliseconds.
    std::function<double()> now;

    static constexpr double firstStepSeconds = 0.016;
    static constexpr double longestStepSeconds = 0.1;

private:
    double lastTimeMs = 0.0;
};
} // namespace keldaro

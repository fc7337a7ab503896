#include "ui/kit/TickClock.h"

#include <gtest/gtest.h>

namespace keldaro
{
TEST (TickClock, FirstStepIsSixteenMillisecondsThenElapsedTimeClampedToATenth)
{
    double nowMs = 1000.0;
    TickClock clock;
    clock.now = [&] { return nowMs; };

    struct Step { double advanceMs; double expectedSeconds; };
    const Step steps[] = {
        { 0.0, 0.016 },     // first tick, whatever the time
        { 33.0, 0.033 },
        { 5000.0, 0.1 },    // a long pause (a hidden window) counts as a tenth
        { 0.0, 0.0 },
        { -20.0, 0.0 },     // a clock that went back gives no negative step
    };

    for (const auto& step : steps)
    {
        nowMs += step.advanceMs;
        EXPECT_NEAR (clock.nextStepSeconds(), step.expectedSeconds, 1e-12) << "after " << step.advanceMs << " ms";
    }

    clock.restart();
    nowMs += 250.0;
    EXPECT_DOUBLE_EQ (clock.nextStepSeconds(), 0.016);
}
} // namespace keldaro

/*
 * Moves waiting meter frames through a staging batch into the ring, keeping its write position and
 * counters in step.
 */
#include "engine/feeds/MeterHistory.h"

#include <algorithm>

namespace keldaro
{
int MeterHistory::pull (MeterFrameFifo& fifo) noexcept
{
    int total = 0;

    for (;;)
    {
        const auto k = fifo.read (staging.data(), std::min (fifo.getNumReady(), stagingSize));

        if (k <= 0)
            return total;

        for (int i = 0; i < k; ++i)
        {
            const auto& frame = staging[(std::size_t) i];
            frames[(std::size_t) writeIndex] = frame;
            writeIndex = (writeIndex + 1) % size;
            // One louder frame restarts the run; otherwise it grows to 2048 and stays there, so it
            // cannot overflow.
            quietFrames = frame.inputDb > quietLevelDb ? 0 : std::min (quietFrames + 1, size);
        }

        numValid = std::min (numValid + k, size);
        totalFrames += k;
        total += k;
    }
}
} // namespace keldaro

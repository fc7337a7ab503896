/*
 * Merges active frames into one open sibilant and hands it out only once it has ended. A long
 * enough gap in addFrame or a call to finish ends it, and both leave it to close to decide whether
 * it counts.
 */
#include "engine/feeds/SibilantEventTracker.h"

#include <algorithm>

namespace keldaro
{
bool SibilantEventTracker::addFrame (int64_t frameNumber, bool active, float reductionDb, Event& ended) noexcept
{
    if (active)
    {
        if (! open)
        {
            current = { frameNumber, frameNumber, 0.0f };
            open = true;
        }

        current.lastFrame = frameNumber;
        current.deepestCut = std::min (current.deepestCut, reductionDb);
        gap = 0;
        return false;
    }

    // With longestGap at 6 and frame 14 the last active one, frames 15 to 20 keep it open; frame
    // 21 makes the gap 7 and closes it.
    if (open && ++gap > longestGap)
        return close (ended);

    return false;
}

bool SibilantEventTracker::finish (Event& ended) noexcept
{
    return open && close (ended);
}

void SibilantEventTracker::reset() noexcept
{
    open = false;
    gap = 0;
}

bool SibilantEventTracker::close (Event& ended) noexcept
{
    open = false;
    gap = 0;

    // A single active frame is a click of the detector, not a sibilant.
    if (current.lastFrame - current.firstFrame < 1)
        return false;

    ended = current;
    return true;
}
} // namespace keldaro

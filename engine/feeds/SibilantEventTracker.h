#pragma once

#include <cstdint>

namespace keldaro
{
// Tells one sibilant from the next in the sibilance meter's 5 ms frames, the same way for every
// display: a sibilant is a run of active frames in which up to longestGap inactive frames in a
// row still belong to it (a "s" whose detector dips for a moment stays one), and it counts only
// when its active frames span at least two frames. The ribbon tags exactly these sibilants and
// the meter's statistics count exactly these, so the two always agree.
//
// Frames go in oldest first, one call each, numbered one after another; nothing allocates.
class SibilantEventTracker
{
public:
    static constexpr int longestGap = 6;

    struct Event
    {
        int64_t firstFrame = 0;   // the number of its first active frame
        int64_t lastFrame = 0;    // ... and of its last
        float deepestCut = 0.0f;  // the deepest engine cut of its active frames, dB, 0 or below
    };

    // The next frame: whether a sibilant was active in it and the engine's deepest reduction in
    // it (dB). True when this frame ended a sibilant that counts, which is then in ended.
    bool addFrame (int64_t frameNumber, bool active, float reductionDb, Event& ended) noexcept;

    // Ends the open sibilant as if no frame followed. True when it counts (it is in ended).
    bool finish (Event& ended) noexcept;

    // Forgets the open sibilant without counting it.
    void reset() noexcept;

private:
    bool close (Event& ended) noexcept;

    Event current;
    bool open = false;
    int gap = 0;
};
} // namespace keldaro

#pragma once

#include "engine/feeds/MeterFrame.h"
#include "engine/feeds/SpscRing.h"

namespace keldaro
{
// Single-producer single-consumer ring of meter frames, filled by the sibilance meter on the
// audio thread and drained by the editor's meter history. One slot always stays empty, so at
// most capacity - 1 frames are held.
class MeterFrameFifo
{
public:
    static constexpr int capacity = 4096;

    MeterFrameFifo() noexcept = default;

    // Audio thread: stores the frame when there is room; returns false when it was dropped.
    bool push (const MeterFrame& frame) noexcept { return ring.push (&frame, 1) == 1; }

    // Message thread: frames ready to read, and reading up to maximum of them; returns how many
    // were read.
    int getNumReady() const noexcept { return ring.getNumReady(); }
    int read (MeterFrame* destination, int maximum) noexcept { return ring.read (destination, maximum); }

private:
    SpscRing<MeterFrame, capacity> ring;
};
} // namespace keldaro

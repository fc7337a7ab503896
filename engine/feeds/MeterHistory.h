#pragma once

#include "engine/feeds/MeterFrameFifo.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace keldaro
{
// The editor's ring of the last 2048 meter frames (about 10 s), filled from the sibilance
// meter's frame FIFO at every editor tick. Frame number j (counting from 0 since construction)
// sits at frames[j mod 2048] for the newest numValid values of j; writeIndex always equals
// totalFrames mod 2048. Message thread only.
class MeterHistory
{
public:
    static constexpr int size = 2048;
    static constexpr int stagingSize = 256;
    static constexpr float quietLevelDb = -70.0f;

    MeterHistory() noexcept = default;

    // Files every frame the FIFO holds, in batches of up to 256; returns the number filed.
    int pull (MeterFrameFifo& fifo) noexcept;

    // Frame number j (counting from 0 since construction); the newest is totalFrames - 1. Only
    // the newest numValid numbers hold frames still in the ring.
    const MeterFrame& frameNumber (int64_t j) const noexcept
    {
        static_assert ((size & (size - 1)) == 0, "the history's size must be a power of two");
        return frames[(std::size_t) (j & (size - 1))];
    }

    std::array<MeterFrame, size> frames {};
    int writeIndex = 0;
    int numValid = 0;
    int quietFrames = size;   // run of newest frames with inputDb not above -70 dB; a new history is quiet
    int64_t totalFrames = 0;

private:
    std::array<MeterFrame, stagingSize> staging {};
};
} // namespace keldaro

/*
 * Passes meter frames from one writing thread to one reading thread without locks. The writer
 * fills a slot before it publishes writeIndex, and the reader copies frames out before it
 * publishes readIndex, so neither touches a slot the other still uses.
 */
#include "engine/MeterFrameFifo.h"

#include <algorithm>

namespace keldaro
{
namespace
{
// Equal indices mean empty, which is why one slot stays free. With a capacity of 8, write 2 and
// read 6 give 8 - 6 + 2 = 4.
constexpr int readyBetween (int write, int read, int capacity) noexcept
{
    return write >= read ? write - read : capacity - read + write;
}
} // namespace

bool MeterFrameFifo::push (const MeterFrame& frame) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto r = readIndex.load (std::memory_order_acquire);

    // When the ring is full the new frame is refused, and the frames already queued stay.
    if (capacity - 1 - readyBetween (w, r, capacity) < 1)
        return false;

    frames[(std::size_t) w] = frame;
    writeIndex.store (w + 1 == capacity ? 0 : w + 1, std::memory_order_release);
    return true;
}

int MeterFrameFifo::getNumReady() const noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    return readyBetween (w, r, capacity);
}

int MeterFrameFifo::read (MeterFrame* destination, int maximum) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto k = std::min (maximum, readyBetween (w, r, capacity));

    if (k <= 0 || destination == nullptr)
        return 0;

    // The first run ends at the end of the storage at the latest; the second takes the remaining k
    // - first frames from the start.
    const auto first = std::min (k, capacity - r);
    std::copy (frames.begin() + r, frames.begin() + r + first, destination);
    std::copy (frames.begin(), frames.begin() + (k - first), destination + first);

    const auto next = r + k;
    readIndex.store (next >= capacity ? next - capacity : next, std::memory_order_release);
    return k;
}
} // namespace keldaro

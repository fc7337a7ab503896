#include "engine/SampleFifo.h"

#include <algorithm>

namespace keldaro
{
SampleFifo::SampleFifo() : buffer ((size_t) capacity, 0.0f) {}

int SampleFifo::getNumReady() const noexcept
{
    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto r = readIndex.load (std::memory_order_acquire);
    return (w - r + capacity) % capacity;
}

void SampleFifo::push (const float* samples, int numSamples) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto r = readIndex.load (std::memory_order_acquire);
    const auto freeSlots = capacity - 1 - (w - r + capacity) % capacity;
    const auto k = std::min (numSamples, freeSlots);

    if (k <= 0)
        return;

    const auto first = std::min (k, capacity - w);
    std::copy (samples, samples + first, buffer.begin() + w);
    std::copy (samples + first, samples + k, buffer.begin());
    writeIndex.store ((w + k) % capacity, std::memory_order_release);
}

int SampleFifo::read (float* destination, int maximum) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto k = std::min (maximum, (w - r + capacity) % capacity);

    if (k <= 0)
        return 0;

    const auto first = std::min (k, capacity - r);
    std::copy (buffer.begin() + r, buffer.begin() + r + first, destination);
    std::copy (buffer.begin(), buffer.begin() + (k - first), destination + first);
    readIndex.store ((r + k) % capacity, std::memory_order_release);
    return k;
}
} // namespace keldaro

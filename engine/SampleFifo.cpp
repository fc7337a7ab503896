/*
 * Carries mono samples from a writing thread to a reading thread without waiting. push and read
 * work alike: load the own index relaxed and the other with acquire, copy in at most two runs,
 * then publish the own index with release. That order makes the samples visible before the index
 * that announces them.
 */
#include "engine/SampleFifo.h"

#include <algorithm>

namespace keldaro
{
namespace
{
// The ring is empty when both indices are equal, so a full ring has to stop one sample short of
// that.
constexpr int readyBetween (int write, int read, int capacity) noexcept
{
    return write >= read ? write - read : capacity - read + write;
}
} // namespace

SampleFifo::SampleFifo() noexcept
{
    data.fill (0.0f);
}

int SampleFifo::getNumReady() const noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    return readyBetween (w, r, capacity);
}

int SampleFifo::getFreeSpace() const noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto r = readIndex.load (std::memory_order_acquire);
    // An empty ring offers 16383 places, not 16384.
    return capacity - 1 - readyBetween (w, r, capacity);
}

void SampleFifo::push (const float* samples, int numSamples) noexcept
{
    const auto w = writeIndex.load (std::memory_order_relaxed);
    const auto r = readIndex.load (std::memory_order_acquire);
    const auto k = std::min (numSamples, capacity - 1 - readyBetween (w, r, capacity));

    if (k <= 0 || samples == nullptr)
        return;

    // With w at 16380 and 10 samples, 4 go to the end and 6 to the start; next is 16390 and wraps
    // to 6.
    const auto first = std::min (k, capacity - w);
    std::copy (samples, samples + first, data.begin() + w);
    std::copy (samples + first, samples + k, data.begin());

    const auto next = w + k;
    writeIndex.store (next >= capacity ? next - capacity : next, std::memory_order_release);
}

int SampleFifo::read (float* destination, int maximum) noexcept
{
    const auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    const auto k = std::min (maximum, readyBetween (w, r, capacity));

    // A maximum of 0 or less, an empty ring or a null destination reads nothing and leaves the
    // index where it was.
    if (k <= 0 || destination == nullptr)
        return 0;

    const auto first = std::min (k, capacity - r);
    std::copy (data.begin() + r, data.begin() + r + first, destination);
    std::copy (data.begin(), data.begin() + (k - first), destination + first);

    const auto next = r + k;
    readIndex.store (next >= capacity ? next - capacity : next, std::memory_order_release);
    return k;
}
} // namespace keldaro

#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

namespace keldaro
{
// Single-producer single-consumer ring of Capacity slots: one thread pushes, another reads, and
// neither ever waits or allocates. One slot always stays empty, so at most Capacity - 1 items are
// held. Each side owns one index and publishes it (release) after copying; the other side reads
// it (acquire). A new ring holds value-initialised items (zeros for numbers).
template <typename T, int Capacity>
class SpscRing
{
public:
    static_assert (Capacity > 1, "a ring needs room for at least one item");

    static constexpr int capacity = Capacity;

    // Consumer side: items ready to read.
    int getNumReady() const noexcept
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        const auto w = writeIndex.load (std::memory_order_acquire);
        return readyBetween (w, r);
    }

    // Either side: items that could be pushed now.
    int getFreeSpace() const noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto r = readIndex.load (std::memory_order_acquire);
        return capacity - 1 - readyBetween (w, r);
    }

    // Producer side: copies the first items that fit and drops the rest; returns how many were
    // stored (0 for a null source or a count of zero or less).
    int push (const T* source, int numItems) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto r = readIndex.load (std::memory_order_acquire);
        const auto k = std::min (numItems, capacity - 1 - readyBetween (w, r));

        if (k <= 0 || source == nullptr)
            return 0;

        const auto first = std::min (k, capacity - w);
        std::copy (source, source + first, items.begin() + w);
        std::copy (source + first, source + k, items.begin());

        writeIndex.store (advance (w, k), std::memory_order_release);
        return k;
    }

    // Consumer side: reads up to maximum items, oldest first; returns how many were read (0 for a
    // null destination or a maximum of zero or less).
    int read (T* destination, int maximum) noexcept
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        const auto w = writeIndex.load (std::memory_order_acquire);
        const auto k = std::min (maximum, readyBetween (w, r));

        if (k <= 0 || destination == nullptr)
            return 0;

        const auto first = std::min (k, capacity - r);
        std::copy (items.begin() + r, items.begin() + r + first, destination);
        std::copy (items.begin(), items.begin() + (k - first), destination + first);

        readIndex.store (advance (r, k), std::memory_order_release);
        return k;
    }

private:
    static constexpr int readyBetween (int write, int read) noexcept
    {
        return write >= read ? write - read : capacity - read + write;
    }

    static constexpr int advance (int index, int count) noexcept
    {
        const auto next = index + count;
        return next >= capacity ? next - capacity : next;
    }

    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::array<T, (std::size_t) Capacity> items {};
};
} // namespace keldaro

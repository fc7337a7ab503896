#include "engine/dsp/SlidingMaximum.h"

#include <algorithm>

namespace keldaro
{
namespace
{
// i mod size for 0 <= i < 2 size, without a division.
inline int wrapped (int i, int size) noexcept
{
    return i >= size ? i - size : i;
}
} // namespace

void SlidingMaximum::prepare (int newCapacity)
{
    capacity = std::max (2, newCapacity);
    values.assign ((size_t) capacity, 0.0f);
    deque.assign ((size_t) capacity, 0);
    window = std::min (window, capacity - 1);
    writeIndex = 0;
    clear();
}

void SlidingMaximum::clear() noexcept
{
    count = 0;
    dequeHead = 0;
    dequeSize = 0;
    current = 0.0f;
    useDeque = window > maximumScanLength;
}

void SlidingMaximum::pushOntoDequeTail (int index) noexcept
{
    const auto x = values[(size_t) index];

    // Drop from the tail every index whose value is not above the newcomer.
    while (dequeSize > 0)
    {
        const auto tail = deque[(size_t) wrapped (dequeHead + dequeSize - 1, capacity)];

        if (values[(size_t) tail] > x)
            break;

        --dequeSize;
    }

    deque[(size_t) wrapped (dequeHead + dequeSize, capacity)] = index;
    ++dequeSize;
}

void SlidingMaximum::setWindow (int w) noexcept
{
    if (w <= 0)
    {
        window = 1;
        useDeque = false;
        return;
    }

    window = std::min (w, capacity - 1);

    if (window <= maximumScanLength || useDeque)
    {
        useDeque = window > maximumScanLength;
        return;
    }

    // From scanning to the deque: rebuild it from the values held, oldest first.
    dequeHead = 0;
    dequeSize = 0;

    for (int age = count - 1; age >= 0; --age)
        pushOntoDequeTail ((writeIndex - 1 - age + capacity) % capacity);

    current = dequeSize > 0 ? values[(size_t) deque[(size_t) dequeHead]] : 0.0f;
    useDeque = true;
}

float SlidingMaximum::push (float x) noexcept
{
    if (! useDeque)
    {
        const auto newest = writeIndex;
        values[(size_t) newest] = x;
        writeIndex = wrapped (writeIndex + 1, capacity);
        count = std::min (count + 1, window);

        // The `count` newest values end at `newest`: at most two runs of the ring. The values
        // are finite, so the order of the comparisons does not change the maximum. (A scan in
        // vectors measured slower: its wide loads overlap the store of the value just pushed.)
        const auto* v = values.data();
        const auto oldest = newest - count + 1;
        auto maximum = x;

        for (int i = std::max (0, oldest); i < newest; ++i)
            maximum = std::max (maximum, v[i]);

        for (int i = oldest < 0 ? oldest + capacity : capacity; i < capacity; ++i)
            maximum = std::max (maximum, v[i]);

        current = maximum;
        return maximum;
    }

    // Drop from the head the indices that are `window` or more pushes old once this value is
    // in, the new one at age 0.
    while (dequeSize > 0)
    {
        const auto head = deque[(size_t) dequeHead];
        const auto age = wrapped (writeIndex - head + capacity, capacity);

        if (age < window)
            break;

        dequeHead = wrapped (dequeHead + 1, capacity);
        --dequeSize;
    }

    values[(size_t) writeIndex] = x;
    pushOntoDequeTail (writeIndex);
    writeIndex = wrapped (writeIndex + 1, capacity);
    count = std::min (count + 1, window);

    current = values[(size_t) deque[(size_t) dequeHead]];
    return current;
}
} // namespace keldaro

#include "engine/dsp/SlidingMaximum.h"

#include <algorithm>
#include <cstring>

namespace keldaro
{
namespace
{
// i mod size for 0 <= i < 2 size, without a division.
inline int wrapped (int i, int size) noexcept
{
    return i >= size ? i - size : i;
}

typedef float Float8 __attribute__ ((vector_size (32)));

// The largest of maximum and the values from begin to end, as std::max takes it.
inline float runMaximum (const float* begin, const float* end, float maximum) noexcept
{
    if (end - begin >= 8)
    {
        Float8 lanes = { maximum, maximum, maximum, maximum, maximum, maximum, maximum, maximum };

        for (; end - begin >= 8; begin += 8)
        {
            Float8 next;
            std::memcpy (&next, begin, sizeof (next));
            lanes = lanes < next ? next : lanes;
        }

        for (int lane = 0; lane < 8; ++lane)
            maximum = std::max (maximum, lanes[lane]);
    }

    for (; begin < end; ++begin)
        maximum = std::max (maximum, *begin);

    return maximum;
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

        // The `count` newest values end at `newest`: at most two runs of the ring, scanned
        // eight at a time. The values are finite and never -0, so the order of the comparisons
        // does not change the maximum.
        const auto* v = values.data();
        const auto oldest = newest - count + 1;
        auto maximum = runMaximum (v + std::max (0, oldest), v + newest, x);
        maximum = runMaximum (v + (oldest < 0 ? oldest + capacity : capacity), v + capacity, maximum);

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

#pragma once

#include <vector>

namespace keldaro
{
// The maximum of the last `window` values pushed (fewer right after clear or a wider window:
// the count of values held grows by one per push). Windows up to 64 scan the ring; wider ones
// keep a monotonic deque of indices, so a push costs O(1) on average.
class SlidingMaximum
{
public:
    SlidingMaximum() = default;

    // Sizes the rings for windows up to capacity - 1 and empties them. Allocates.
    void prepare (int capacity);

    // Empties the window: no values held, the deque empty, the maximum 0.
    void clear() noexcept;

    void setWindow (int w) noexcept;
    float push (float x) noexcept;

    int getWindow() const noexcept { return window; }
    int getCapacity() const noexcept { return capacity; }
    int getCount() const noexcept { return count; }
    bool isUsingDeque() const noexcept { return useDeque; }
    float getCurrent() const noexcept { return current; }

    static constexpr int maximumScanLength = 64;

private:
    void pushOntoDequeTail (int index) noexcept;

    std::vector<float> values = std::vector<float> (2, 0.0f);
    std::vector<int> deque = std::vector<int> (2, 0);
    int capacity = 2;
    int writeIndex = 0;
    int count = 0;
    int window = 1;
    bool useDeque = false;
    int dequeHead = 0;
    int dequeSize = 0;
    float current = 0.0f;
};
} // namespace keldaro

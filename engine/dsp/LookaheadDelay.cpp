#include "engine/dsp/LookaheadDelay.h"

#include <algorithm>
#include <cstdint>

namespace keldaro
{
void LookaheadDelay::prepare (int maximumDelay)
{
    int size = 1;

    while (size < std::max (0, maximumDelay) + 8)
        size <<= 1;

    ring.assign ((size_t) size, 0.0f);
    mask = size - 1;
    writeIndex = 0;
}

void LookaheadDelay::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}

void LookaheadDelay::copyFrom (int position, float* destination, int n) const noexcept
{
    const auto* data = ring.data();
    const auto size = (int) ring.size();
    auto p = position & mask;

    while (n > 0)
    {
        const auto count = std::min (n, size - p);
        std::copy_n (data + p, count, destination);
        destination += count;
        n -= count;
        p = 0;
    }
}

void LookaheadDelay::process (const float* input, float* delayed, int n, int delay) noexcept
{
    if (n <= 0)
        return;

    auto* data = ring.data();
    const auto size = (int) ring.size();
    auto w = writeIndex;

    const auto in = (std::uintptr_t) input;
    const auto out = (std::uintptr_t) delayed;
    const auto bytes = (std::uintptr_t) n * sizeof (float);
    const auto overlapping = in < out + bytes && out < in + bytes;

    if (delay >= 0 && delay < size && n <= size && ! overlapping)
    {
        // Sample i is written at w + i and read back from w + i - delay. For i < delay that
        // position holds a sample from before this call, and this call only overwrites it
        // at its index i + size - delay > i, i.e. after it has been read: so all of them can
        // be read up front. For i >= delay it is input[i - delay].
        const auto fromRing = std::min (delay, n);
        copyFrom (w - delay, delayed, fromRing);
        std::copy_n (input, n - fromRing, delayed + fromRing);

        const auto first = std::min (n, size - w);
        std::copy_n (input, first, data + w);
        std::copy_n (input + first, n - first, data);

        writeIndex = (w + n) & mask;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        data[w] = input[i];
        delayed[i] = data[(w - delay) & mask];
        w = (w + 1) & mask;
    }

    writeIndex = w;
}
} // namespace keldaro

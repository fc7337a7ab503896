/*
 * Delays one channel through a ring whose power-of-two size lets a mask do the wrapping.
 */
#include "engine/LookaheadDelay.h"

#include <algorithm>

namespace keldaro
{
void LookaheadDelay::prepare (int maximumDelay)
{
    int size = 1;

    // A maximum of 240 needs 248 and gets 256; a maximum of 250 needs 258 and gets 512.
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

void LookaheadDelay::process (const float* input, float* delayed, int n, int delay) noexcept
{
    auto* data = ring.data();
    auto w = writeIndex;

    for (int i = 0; i < n; ++i)
    {
        data[w] = input[i];
        // The mask also wraps negative positions: with a mask of 7, 3 - 5 = -2 becomes 6.
        delayed[i] = data[(w - delay) & mask];
        w = (w + 1) & mask;
    }

    writeIndex = w;
}
} // namespace keldaro

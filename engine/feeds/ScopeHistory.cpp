/*
 * Writes samples into a zero-filled ring, each replacing the oldest.
 */
#include "engine/feeds/ScopeHistory.h"

namespace keldaro
{
ScopeHistory::ScopeHistory() noexcept
{
    samples.fill (0.0f);
}

void ScopeHistory::push (const float* batch, int numSamples) noexcept
{
    if (batch == nullptr)
        return;

    // A batch longer than 4096 leaves only its tail.
    for (int i = 0; i < numSamples; ++i)
    {
        samples[(std::size_t) writeIndex] = batch[i];
        writeIndex = (writeIndex + 1) % size;
    }
}
} // namespace keldaro

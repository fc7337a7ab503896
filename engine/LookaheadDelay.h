#pragma once

#include <cstddef>
#include <vector>

namespace keldaro
{
// The look-ahead delay of one channel: a power-of-two ring of floats. Each sample is written
// before the delayed sample is read, so a delay of 0 passes the input straight through and
// a delay up to the ring size minus one never reads a sample this call has overwritten.
class LookaheadDelay
{
public:
    LookaheadDelay() = default;

    // Sizes the ring to the smallest power of two at or above maximumDelay + 8 and clears it.
    // Allocates: call from prepare only.
    void prepare (int maximumDelay);
    void clear() noexcept;

    // Writes n input samples and reads, for each, the sample written `delay` samples earlier.
    void process (const float* input, float* delayed, int n, int delay) noexcept;

    // The sample at an absolute ring position (wrapped by the mask).
    float sampleAt (int position) const noexcept { return ring[(size_t) (position & mask)]; }

    int getSize() const noexcept { return (int) ring.size(); }
    int getMask() const noexcept { return mask; }
    int getWriteIndex() const noexcept { return writeIndex; }

private:
    std::vector<float> ring = std::vector<float> (8, 0.0f);
    int mask = 7;
    int writeIndex = 0;
};
} // namespace keldaro

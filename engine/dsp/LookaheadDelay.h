#pragma once

#include <cstddef>
#include <vector>

namespace keldaro
{
// The look-ahead delay of one channel: a power-of-two ring of floats. Each output sample is
// the input written `delay` samples earlier, so a delay of 0 passes the input straight through
// and a delay up to the ring size minus one never reads a sample this call has overwritten.
class LookaheadDelay
{
public:
    LookaheadDelay() = default;

    // Sizes the ring to the smallest power of two at or above maximumDelay + 8 and clears it.
    // Allocates: call from prepare only.
    void prepare (int maximumDelay);
    void clear() noexcept;

    // Writes n input samples and reads, for each, the sample written `delay` samples earlier.
    // For 0 <= delay < size, n <= size and separate buffers this works on whole segments: the
    // samples older than this call are read from the ring before the call's input overwrites
    // them, the rest come straight from the input. Otherwise it steps one sample at a time.
    void process (const float* input, float* delayed, int n, int delay) noexcept;

    // Copies n samples starting at an absolute ring position (wrapped by the mask), as
    // sampleAt (position + i) would give them: at most two contiguous pieces per lap.
    void copyFrom (int position, float* destination, int n) const noexcept;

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

#pragma once

#include "engine/feeds/SpscRing.h"

namespace keldaro
{
// Single-producer single-consumer ring of mono samples: the audio thread pushes, the message
// thread reads. One slot always stays empty, so at most capacity - 1 samples are held.
class SampleFifo
{
public:
    static constexpr int capacity = 16384;

    SampleFifo() noexcept = default;

    // Audio thread: copies the first samples that fit and drops the newest ones that do not;
    // never waits.
    void push (const float* samples, int numSamples) noexcept { ring.push (samples, numSamples); }

    // Message thread: samples ready to read, and reading up to maximum of them; returns how
    // many were read.
    int getNumReady() const noexcept { return ring.getNumReady(); }
    int read (float* destination, int maximum) noexcept { return ring.read (destination, maximum); }

    // Either thread: samples that could be pushed now.
    int getFreeSpace() const noexcept { return ring.getFreeSpace(); }

private:
    SpscRing<float, capacity> ring;
};
} // namespace keldaro

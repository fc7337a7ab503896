#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace keldaro
{
// Single-producer single-consumer ring of mono samples: the audio thread pushes, the message
// thread reads. One slot always stays empty, so at most capacity - 1 samples are held. Each side
// owns one index and publishes it (release) after copying; the other side reads it (acquire).
class SampleFifo
{
public:
    static constexpr int capacity = 16384;

    SampleFifo() noexcept;

    // Audio thread: copies the first samples that fit and drops the newest ones that do not;
    // never waits.
    void push (const float* samples, int numSamples) noexcept;

    // Message thread: samples ready to read, and reading up to maximum of them; returns how
    // many were read.
    int getNumReady() const noexcept;
    int read (float* destination, int maximum) noexcept;

    // Either thread: samples that could be pushed now.
    int getFreeSpace() const noexcept;

private:
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::array<float, (std::size_t) capacity> data;
};
} // namespace keldaro

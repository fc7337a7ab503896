#pragma once

#include <atomic>
#include <vector>

namespace keldaro
{
// Single-producer single-consumer ring of mono samples: the audio thread pushes, the message
// thread reads. One slot always stays empty, so at most capacity - 1 samples are held.
class SampleFifo
{
public:
    static constexpr int capacity = 16384;

    SampleFifo();

    // Audio thread: copies what fits, drops the rest; never waits.
    void push (const float* samples, int numSamples) noexcept;

    // Message thread.
    int getNumReady() const noexcept;
    int read (float* destination, int maximum) noexcept;

private:
    std::vector<float> buffer;
    std::atomic<int> writeIndex { 0 };
    std::atomic<int> readIndex { 0 };
};
} // namespace keldaro

#pragma once

// PLACEHOLDER: the recorder replaces this file. The processor uses exactly the call below.

namespace keldaro
{
class Recorder
{
public:
    Recorder();
    ~Recorder();

    // Audio thread: offers one block (two channel pointers); never waits.
    void write (const float* const* channels, int numSamples);
};
} // namespace keldaro

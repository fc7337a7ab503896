#pragma once

#include <array>
#include <cstddef>

namespace keldaro
{
// The editor's ring of the latest 4096 samples of the delayed input's mono mix, filled through
// the spectrum analyser's sample tap. The newest sample sits at writeIndex - 1 and the i-th
// newest at writeIndex - 1 - i, modulo 4096. Message thread only.
class ScopeHistory
{
public:
    static constexpr int size = 4096;

    ScopeHistory() noexcept;

    // Appends a batch, oldest first.
    void push (const float* batch, int numSamples) noexcept;

    std::array<float, size> samples;
    int writeIndex = 0;
};
} // namespace keldaro

#pragma once

#include <cstdint>

namespace keldaro
{
// While it lives, the calling thread's floating-point unit flushes denormal results to zero and
// reads denormal inputs as zero (x86: FTZ and DAZ; 64-bit ARM: FZ); the previous mode comes
// back at destruction. Elsewhere it does nothing, and the engine's own flushing of its filter
// states still keeps denormals out.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept;
    ~ScopedFlushDenormals() noexcept;

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    uint64_t previous = 0;
};
} // namespace keldaro

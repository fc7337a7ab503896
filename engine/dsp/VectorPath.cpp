#include "engine/dsp/VectorPath.h"

#include <atomic>

namespace keldaro
{
namespace
{
// Whether the AVX2 build runs: the processor's answer, unless a test or benchmark said no.
std::atomic<bool> avx2InUse { VectorPath::processorHasAvx2() };
} // namespace

bool VectorPath::processorHasAvx2() noexcept
{
   #if KELDARO_HAS_AVX2_BUILD
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return has;
   #else
    return false;
   #endif
}

bool VectorPath::useAvx2() noexcept
{
    return avx2InUse.load (std::memory_order_relaxed);
}

void VectorPath::allowAvx2 (bool allowed) noexcept
{
    avx2InUse.store (allowed && processorHasAvx2(), std::memory_order_relaxed);
}
} // namespace keldaro

#include "engine/dsp/VectorPath.h"

#include <atomic>

namespace keldaro
{
namespace
{
std::atomic<bool> avx2Allowed { true };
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
    return avx2Allowed.load (std::memory_order_relaxed) && processorHasAvx2();
}

void VectorPath::allowAvx2 (bool allowed) noexcept
{
    avx2Allowed.store (allowed, std::memory_order_relaxed);
}
} // namespace keldaro

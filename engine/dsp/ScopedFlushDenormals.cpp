/*
 * Saves the floating-point control register, sets its flush bits and restores the saved value at
 * scope end. The register belongs to the thread, so an object must be destroyed on the thread that
 * created it, nested ones in reverse order.
 */
#include "engine/dsp/ScopedFlushDenormals.h"

namespace keldaro
{
namespace
{
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE__))
constexpr uint64_t flushMask = 0x8040; // MXCSR: flush to zero, denormals are zero

uint64_t readMode() noexcept { return __builtin_ia32_stmxcsr(); }
void writeMode (uint64_t mode) noexcept { __builtin_ia32_ldmxcsr ((unsigned int) mode); }
#elif defined(__aarch64__)
constexpr uint64_t flushMask = uint64_t (1) << 24; // FPCR: flush to zero

uint64_t readMode() noexcept
{
    uint64_t mode;
    asm volatile ("mrs %0, fpcr" : "=r"(mode));
    return mode;
}

void writeMode (uint64_t mode) noexcept { asm volatile ("msr fpcr, %0" : : "r"(mode)); }
#else
// A zero mask makes constructor and destructor skip their writes.
constexpr uint64_t flushMask = 0;

uint64_t readMode() noexcept { return 0; }
void writeMode (uint64_t) noexcept {}
#endif
} // namespace

ScopedFlushDenormals::ScopedFlushDenormals() noexcept
    : previous (readMode())
{
    // The OR leaves rounding mode and the other control bits unchanged.
    if (flushMask != 0)
        writeMode (previous | flushMask);
}

ScopedFlushDenormals::~ScopedFlushDenormals() noexcept
{
    if (flushMask != 0)
        writeMode (previous);
}
} // namespace keldaro

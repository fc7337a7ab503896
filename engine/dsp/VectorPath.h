#pragma once

namespace keldaro
{
// Which build of the hot loops runs. Each hot loop is compiled twice from one source: for any
// x86-64 and for processors with AVX2 (four doubles per register instead of two). Floating-point
// contraction is off for the DSP core and neither build uses fused multiply-add, so both give
// the same bits; the AVX2 build is chosen where the processor has it.
class VectorPath
{
public:
    // True when the AVX2 build runs: the processor has AVX2 and it is allowed.
    static bool useAvx2() noexcept;

    // Tests and benchmarks: false runs the plain x86-64 build even where AVX2 is there.
    static void allowAvx2 (bool allowed) noexcept;

    static bool processorHasAvx2() noexcept;
};

// The vectors of the hot loops. On a plain x86-64 target the compiler splits the 32-byte ones
// in two halves.
typedef float Float4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef double Double2 __attribute__ ((vector_size (16)));
typedef double Double4 __attribute__ ((vector_size (32)));
} // namespace keldaro

// The AVX2 build of a function, on compilers and targets that can make one.
#if defined(__x86_64__) && defined(__GNUC__)
 #define KELDARO_HAS_AVX2_BUILD 1
 #define KELDARO_AVX2_BUILD __attribute__ ((target ("avx2")))
#else
 #define KELDARO_HAS_AVX2_BUILD 0
 #define KELDARO_AVX2_BUILD
#endif

// For the bodies that both builds share: inlined into each, so that each is compiled for its
// own target.
#define KELDARO_SHARED_BODY inline __attribute__ ((always_inline))

#pragma once

// KELDARO_WIDE_VECTORS before a function of plain loops: twice as many lanes per step where the
// processor has them; the same arithmetic. (Not under ThreadSanitizer: the loader runs the
// clones' chooser before the sanitizer's runtime is up.)
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
 #define KELDARO_WIDE_VECTORS __attribute__ ((target_clones ("avx2", "default")))
#else
 #define KELDARO_WIDE_VECTORS
#endif

#pragma once

#include "engine/dsp/VectorPath.h"

namespace keldaro::test
{
// While it lives, the hot loops run the AVX2 build only if allowed; the AVX2 build is allowed
// again afterwards, also when a test fails in between.
struct AllowAvx2Scope
{
    explicit AllowAvx2Scope (bool allowed) { VectorPath::allowAvx2 (allowed); }
    ~AllowAvx2Scope() { VectorPath::allowAvx2 (true); }

    AllowAvx2Scope (const AllowAvx2Scope&) = delete;
    AllowAvx2Scope& operator= (const AllowAvx2Scope&) = delete;
};
} // namespace keldaro::test

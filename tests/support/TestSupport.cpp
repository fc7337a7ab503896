/*
 * Replaces the global operator new and delete for the whole program so that AllocationCounter can
 * count heap allocations, and holds the temporary folder and message loop helpers. Every form of
 * new goes through allocate or allocateAligned, which raise a per-thread count while counting is
 * on. A counter reports how far that count has moved since its construction.
 */
#include "tests/support/TestSupport.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <new>

namespace
{
// Constant initial values let operator new read these at any time, even before main.
thread_local bool countingAllocations = false;
thread_local int64_t allocationCount = 0;

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    // malloc may return null for 0 bytes, which would look like a failure.
    if (size == 0)
        size = 1;

    if (void* p = std::malloc (size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace keldaro::test
{
// The count is never reset and the flag is restored afterwards, so counters can nest: an inner one
// ending leaves the outer one counting.
AllocationCounter::AllocationCounter()
    : start (allocationCount), previouslyCounting (countingAllocations)
{
    countingAllocations = true;
}

AllocationCounter::~AllocationCounter() { countingAllocations = previouslyCounting; }

int64_t AllocationCounter::count() const noexcept { return allocationCount - start; }

TempFolder::TempFolder()
{
    // This only picks a free name; the folder, and its parent when missing, is made by the next
    // call.
    folder = testHome().getChildFile ("tmp").getNonexistentChildFile ("t", {}, false);
    folder.createDirectory();
}

TempFolder::~TempFolder() { folder.deleteRecursively(); }

juce::File testHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool runMessageLoopUntil (std::function<bool()> predicate, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! predicate())
    {
        // Asked once more at the deadline, since the last run of the loop may have made it true.
        if (juce::Time::getMillisecondCounter() >= end)
            return predicate();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}
} // namespace keldaro::test

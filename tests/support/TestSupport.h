#pragma once

#include <juce_core/juce_core.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace keldaro::test
{
// Counts heap allocations made by the calling thread while it is alive. The test binaries
// replace the global operator new to feed it.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    int64_t count() const noexcept;

private:
    int64_t start = 0;
    bool previouslyCounting = false;
};

// A fresh folder under the test HOME, removed again at destruction.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// Makes every file of this process stop growing at the given size while it lives, as a full
// disk would: writing beyond fails (SIGXFSZ ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// The HOME folder this test program runs in (never the real one).
juce::File testHome();

// Runs the JUCE message loop for the given time, so that timers and posted messages run.
void runMessageLoop (int milliseconds);

// Runs the message loop until the predicate holds or the time-out passes; returns the predicate.
bool runMessageLoopUntil (std::function<bool()> predicate, int timeoutMilliseconds);
} // namespace keldaro::test

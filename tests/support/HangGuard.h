#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace keldaro::test
{
// Ends the whole test program with a message when the scope it guards has not ended within
// the given time: a call that blocks on a FIFO or loops for ever would otherwise hold the test
// run until CTest's own time-out, with nothing to say which call it was. The time is a guard
// against a hang, never a measure of speed: keep it generous (sanitizer builds are slow).
class HangGuard
{
public:
    HangGuard (const char* what, int seconds)
        : watcher ([this, what, seconds]
          {
              std::unique_lock<std::mutex> lock (mutex);

              if (! ended.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "hung for more than %d s: %s\n", seconds, what);
                  std::abort();
              }
          })
    {
    }

    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        ended.notify_all();
        watcher.join();
    }

    HangGuard (const HangGuard&) = delete;
    HangGuard& operator= (const HangGuard&) = delete;

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watcher;
};
} // namespace keldaro::test

/*
 * Turns the first ending signal into a stored number and one byte in a pipe, so that ordinary code
 * can react outside the handler. install() creates the pipe before it sets a handler, because the
 * handler writes to it. take() empties the pipe and reports the stored number, wait() repeats
 * take() around poll(), and endBy() restores the default action and raises the signal again.
 */
#include "platform/EndingSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace keldaro::platform
{
namespace
{
// What the handler may touch: plain values set before it is installed, and a lock-free atomic.
int pipeRead = -1;
int pipeWrite = -1;
// Goes from 0 to the first signal's number and is never set back, so take() keeps reporting that
// number after the pipe is empty.
std::atomic<int> caught { 0 };
int signalAtExit = 0;

static_assert (std::atomic<int>::is_always_lock_free, "the handler needs a lock-free atomic");

constexpr int endingSignals[] = { SIGINT, SIGTERM, SIGHUP };

void onEndingSignal (int number)
{
    // The handler can interrupt code that has yet to look at errno, and write() may change it.
    const auto savedErrno = errno;
    auto none = 0;

    // If SIGTERM (15) comes first and SIGINT later, the second exchange finds 15 instead of 0 and
    // takes the else branch.
    if (caught.compare_exchange_strong (none, number))
    {
        const auto byte = (char) number;
        [[maybe_unused]] const auto written = ::write (pipeWrite, &byte, 1);
    }
    else
    {
        // The program is ending already, or stuck on its way: this one ends it now. The ending
        // signals are blocked while the handler runs, so the signal lands when it returns.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        ::sigaction (number, &fallback, nullptr);
        ::raise (number);
    }

    errno = savedErrno;
}

void endAtExit()
{
    EndingSignals::endBy (signalAtExit);
}
} // namespace

int EndingSignals::install()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ::sigaction (SIGXFSZ, &ignore, nullptr);

        int ends[2] = { -1, -1 };

        // Non-blocking, so that the read loop in take() ends on an empty pipe and the handler does
        // not wait on a full one.
        if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        pipeRead = ends[0];
        pipeWrite = ends[1];

        struct sigaction handler {};
        handler.sa_handler = onEndingSignal;
        handler.sa_flags = SA_RESTART;
        sigemptyset (&handler.sa_mask);

        for (const auto number : endingSignals)
            sigaddset (&handler.sa_mask, number);

        for (const auto number : endingSignals)
        {
            struct sigaction current {};

            if (::sigaction (number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
                continue;

            ::sigaction (number, &handler, nullptr);
        }
    });

    return pipeRead;
}

int EndingSignals::take()
{
    if (pipeRead >= 0)
    {
        char bytes[16];

        while (::read (pipeRead, bytes, sizeof (bytes)) > 0)
        {
        }
    }

    return caught.load();
}

int EndingSignals::wait()
{
    for (;;)
    {
        // A signal that lands between this check and poll() leaves its byte in the pipe, so poll()
        // still wakes.
        if (const auto number = take(); number != 0)
            return number;

        pollfd ready { pipeRead, POLLIN, 0 };

        if (pipeRead < 0 || (::poll (&ready, 1, -1) < 0 && errno != EINTR))
            ::pause();
    }
}

void EndingSignals::endBy (int number)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset (&fallback.sa_mask);
    ::sigaction (number, &fallback, nullptr);

    // raise() signals the calling thread, where a blocked signal would only stay pending, so it is
    // unblocked first.
    sigset_t only;
    sigemptyset (&only);
    sigaddset (&only, number);
    ::pthread_sigmask (SIG_UNBLOCK, &only, nullptr);
    ::raise (number);

    // A signal whose default is not to end the process.
    ::_exit (128 + number);
}

void EndingSignals::endByAtExit (int number)
{
    if (signalAtExit != 0 || number <= 0)
        return;

    signalAtExit = number;
    std::atexit (endAtExit);
}
} // namespace keldaro::platform

// The ending signals, each case in a child process of its own (the handlers are the whole
// process's): what the program is told, how it ends, and what stays as it was.
#include "platform/EndingSignals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keldaro
{
namespace
{
using platform::EndingSignals;

struct Ending
{
    bool bySignal = false;
    int number = 0; // the signal, or the exit status
};

// Runs body in a child process and tells how the child ended; body's result is its status.
template <typename Body>
Ending inChild (Body&& body)
{
    const auto child = ::fork();

    if (child == 0)
        ::_exit (body());

    int status = 0;

    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return { false, -1 };

    if (WIFSIGNALED (status))
        return { true, WTERMSIG (status) };

    return { false, WEXITSTATUS (status) };
}

bool readableWithin (int descriptor, int milliseconds)
{
    pollfd ready { descriptor, POLLIN, 0 };
    return ::poll (&ready, 1, milliseconds) == 1;
}

const char* nameOf (int number)
{
    return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
}
} // namespace

TEST (EndingSignals, TheFirstSignalIsHandedOverAndTheSecondEndsTheProcessAtOnce)
{
    for (const auto first : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (nameOf (first));
        const auto second = first == SIGINT ? SIGTERM : SIGINT;

        const auto ending = inChild ([first, second]
        {
            const auto descriptor = EndingSignals::install();

            if (descriptor < 0 || EndingSignals::install() != descriptor || EndingSignals::take() != 0)
                return 10;

            // The program goes on: the signal only shows up on the descriptor.
            ::raise (first);

            if (! readableWithin (descriptor, 5000) || EndingSignals::take() != first || EndingSignals::wait() != first)
                return 11;

            if (readableWithin (descriptor, 0))
                return 12;

            ::raise (second);
            return 13;
        });

        EXPECT_TRUE (ending.bySignal) << ending.number;
        EXPECT_EQ (ending.number, second);
    }
}

TEST (EndingSignals, TheProcessEndsByTheSignalItWasToldOf)
{
    for (const auto number : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (nameOf (number));

        const auto now = inChild ([number]() -> int
        {
            EndingSignals::install();
            EndingSignals::endBy (number);
        });
        EXPECT_TRUE (now.bySignal);
        EXPECT_EQ (now.number, number);

        // After the normal exit, with whatever status main returns.
        const auto atExit = inChild ([number]
        {
            EndingSignals::install();
            ::raise (number);
            EndingSignals::endByAtExit (EndingSignals::wait());
            std::exit (0);
            return 20;
        });
        EXPECT_TRUE (atExit.bySignal);
        EXPECT_EQ (atExit.number, number);
    }
}

TEST (EndingSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    const auto ending = inChild ([]
    {
        std::signal (SIGHUP, SIG_IGN);
        const auto descriptor = EndingSignals::install();
        ::raise (SIGHUP);
        return readableWithin (descriptor, 200) || EndingSignals::take() != 0 ? 1 : 0;
    });

    EXPECT_FALSE (ending.bySignal) << ending.number;
    EXPECT_EQ (ending.number, 0);
}

TEST (EndingSignals, AWriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProcess)
{
    test::TempFolder temp;
    const auto path = temp.file ("limited").getFullPathName().toStdString();

    const auto ending = inChild ([&path]
    {
        EndingSignals::install();

        rlimit limit {};
        ::getrlimit (RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1000;
        ::setrlimit (RLIMIT_FSIZE, &limit);

        const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char bytes[1500] {};

        if (descriptor < 0 || ::write (descriptor, bytes, sizeof (bytes)) != 1000)
            return 1;

        return ::write (descriptor, bytes, 1) == -1 && errno == EFBIG ? 0 : 2;
    });

    EXPECT_FALSE (ending.bySignal) << "ended by signal " << ending.number;
    EXPECT_EQ (ending.number, 0);
}
} // namespace keldaro

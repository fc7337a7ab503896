#pragma once

namespace keldaro::platform
{
// The signals that end a program from outside: SIGINT (Ctrl+C), SIGTERM (a logout, a shutdown,
// `kill`) and SIGHUP (the terminal went away). Once installed, the first of them only writes
// its number into a pipe, which is all a signal handler may safely do; the program reads the
// pipe on a thread of its choice (its message loop polls it, or a thread waits on it), finishes
// what it was doing and then ends itself by that same signal, so that its parent sees the usual
// status. A second ending signal ends the process at once, for a program that does not manage
// to end by itself.
//
// A signal that was ignored when the process started (SIGHUP under nohup) stays ignored. A write
// beyond the file-size limit (RLIMIT_FSIZE) would end the process too, by SIGXFSZ: that signal
// is ignored, so that the write fails and the program can say so.
class EndingSignals
{
public:
    // Installs the handlers for the whole process; the descriptor that becomes readable when an
    // ending signal has come, or -1 when no pipe could be made (the signals then keep their
    // default actions). Calls after the first return the same descriptor.
    static int install();

    // The number of the ending signal that came, 0 while none has; drains the pipe.
    static int take();

    // Waits for the first ending signal and returns its number.
    static int wait();

    // Ends the process by the signal as if it had never been caught. Never returns.
    [[noreturn]] static void endBy (int number);

    // The same, once the process exits normally (after main returns and its statics are gone).
    static void endByAtExit (int number);
};
} // namespace keldaro::platform

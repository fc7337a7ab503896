/*
 * Runs the render tool as a separate process and checks its exit status, its printed output and
 * the files it leaves on disk. Plain runs go through runTool, which blocks and collects the
 * output; tests that need a process ID, a signal or strace go through Started, whose wait reports
 * how the program ended. The strace tests make chosen system calls fail, stall or kill the tool,
 * so they first ask tracer whether strace works here. The fixture gives each test a folder for
 * audio and another for logs, so the audio folder's listing can be compared exactly. The code is
 * built only when KELDARO_RENDER_TOOL is defined as the path of the tool.
 */
#include "engine/presets/PresetManager.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/engine/export/ExportFixtures.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef KELDARO_RENDER_TOOL

// POSIX leaves this declaration to the program. It stays at global scope, because inside the
// namespaces below it would name another variable.
extern char** environ;

using namespace keldaro;
using namespace keldaro::test;

namespace
{
struct ToolRun
{
    // Stays -1 when the tool could not be started or did not finish in time, so a test that
    // expects 0, 1 or 2 fails in those cases as well.
    int exitCode = -1;
    juce::String output;
};

// Standard output and standard error arrive merged in one string, so the tests cannot tell which
// of the two a message was written to.
ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { KELDARO_RENDER_TOOL };
    command.addArray (arguments);

    juce::ChildProcess process;
    ToolRun run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // Reading comes before waiting, since a tool that fills the pipe while nobody reads would
    // block and never finish. The time limit below starts once the output has ended.
    run.output = process.readAllProcessOutput();

    // Debug builds of JUCE announce their version when the tool starts; that line is not ours.
    if (run.output.startsWith ("JUCE v"))
        run.output = run.output.fromFirstOccurrenceOf ("\n", false, false);

    if (process.waitForProcessToFinish (60000))
        run.exitCode = (int) process.getExitCode();

    return run;
}

// How a started program ended.
struct Ending
{
    // The fields are read together. An exit with status 1 gives finished, exited, 1 and 0; an end
    // by SIGTERM gives finished, not exited, -1 and 15; a timeout or a failed start leaves all the
    // defaults.
    bool finished = false; // within the time allowed
    bool exited = false;
    int status = -1;       // the exit status, when it exited
    int signal = 0;        // the signal that ended it, when one did
};

// A program started with SIGINT, SIGTERM and SIGHUP at their defaults (the test runner may run
// us with some of them ignored) and its output in a log file. Under a tracer the leak check of
// a sanitizer build cannot run, so it is switched off there.
class Started
{
public:
    // The first element of the command must be a full path, as posix_spawn does not search PATH. A
    // failed start is not reported here: pid becomes -1 and wait then returns an unfinished Ending
    // at once.
    Started (const std::vector<std::string>& command, const juce::File& logFile, bool traced)
        : log (logFile)
    {
        std::vector<std::string> environment;

        // Untraced, the environment is passed on whole. Traced, an inherited ASAN_OPTIONS (13
        // characters with its equals sign) is left out, so that the entry added below is the only
        // one of that name.
        for (auto** entry = environ; *entry != nullptr; ++entry)
            if (! traced || std::strncmp (*entry, "ASAN_OPTIONS=", 13) != 0)
                environment.emplace_back (*entry);

        if (traced)
            environment.emplace_back ("ASAN_OPTIONS=detect_leaks=0");

        // These point into the strings of command and environment, so they are collected only
        // after environment is complete: another emplace_back could move its strings and leave the
        // pointers dangling. The casts only satisfy the signature of posix_spawn.
        std::vector<char*> arguments, variables;

        for (const auto& a : command)
            arguments.push_back (const_cast<char*> (a.c_str()));

        for (const auto& v : environment)
            variables.push_back (const_cast<char*> (v.c_str()));

        // Both arrays must end with a null pointer, which is how the new program finds their ends.
        arguments.push_back (nullptr);
        variables.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // This must follow the open above, because actions run in the order they were added.
        // Standard error then shares the log's file offset with standard output, and neither
        // overwrites the other.
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults, none;
        sigemptyset (&defaults);
        sigemptyset (&none);

        for (const auto number : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&defaults, number);

        posix_spawnattr_setsigdefault (&attributes, &defaults);
        // A blocked signal stays blocked across exec. Without the empty mask, a SIGTERM sent by a
        // test could stay pending while the tool runs on.
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        if (posix_spawn (&pid, arguments[0], &actions, &attributes, arguments.data(), variables.data()) != 0)
            pid = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    // Covers a test that returned early from a failed assertion, or a wait that timed out: the
    // program is killed and reaped, so it neither runs on nor stays behind as a zombie.
    ~Started()
    {
        if (pid > 0 && ! ended)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    // Polls every 2 ms until the program is reaped or the time is up. A timeout leaves the program
    // running for the destructor to kill. The result is handed out once: after a successful wait,
    // another call skips the loop and returns an unfinished Ending.
    Ending wait (int milliseconds = 120000)
    {
        Ending ending;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        int status = 0;

        while (pid > 0 && ! ended)
        {
            const auto got = waitpid (pid, &status, WNOHANG);

            if (got == pid)
            {
                ended = true;
                ending.finished = true;
                ending.exited = WIFEXITED (status);
                ending.status = ending.exited ? WEXITSTATUS (status) : -1;
                ending.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
            }
            else if (got < 0 || juce::Time::getMillisecondCounter() > deadline)
            {
                break;
            }
            else
            {
                juce::Thread::sleep (2);
            }
        }

        return ending;
    }

    juce::String output() const { return log.loadFileAsString(); }

    pid_t pid = -1;

private:
    juce::File log;
    // Set once waitpid has reaped the program. From then on the system may give the same pid to
    // another process, so the destructor must not signal it.
    bool ended = false;
};

// strace, where it can trace a program here; empty where it cannot (then its tests are skipped).
std::string tracer()
{
    // A static local, so the probe runs at the first call only and later calls in this process
    // reuse its answer, an empty one included.
    static const std::string found = []
    {
        for (const char* candidate : { "/usr/bin/strace", "/bin/strace" })
        {
            if (::access (candidate, X_OK) != 0)
                continue;

            TempFolder scratch;
            // Finding the binary is not enough, since a container may forbid tracing. The probe
            // therefore traces a real program; strace passes on the exit status of what it runs,
            // so 0 means that tracing worked.
            Started probe ({ candidate, "-f", "-qq", "-o", "/dev/null", "/bin/true" }, scratch.file ("log"), true);
            const auto ending = probe.wait (20000);

            if (ending.exited && ending.status == 0)
                return std::string (candidate);
        }

        return std::string();
    }();

    return found;
}

// The tool that the tracer started, once it runs (the tracer starts short-lived children of
// its own as well).
pid_t tracedChild (pid_t tracerProcess)
{
    // Linux lists the children of each thread here, separated by spaces. The main thread has the
    // same number as its process, hence the ID twice.
    const auto children = juce::File ("/proc/" + juce::String (tracerProcess) + "/task/" + juce::String (tracerProcess) + "/children");

    // Tries for at least ten seconds, then returns -1. Callers must check for that before they
    // pass the result to kill.
    for (int i = 0; i < 10000; ++i)
    {
        for (const auto& child : juce::StringArray::fromTokens (children.loadFileAsString(), " \n", ""))
        {
            if (child.getIntValue() <= 0)
                continue;

            juce::MemoryBlock commandLine;
            juce::File ("/proc/" + child + "/cmdline").loadFileAsData (commandLine);

            // A child that has been forked but has not yet run exec still shows strace's command
            // line. A match therefore means that the tool itself is running, not merely that a
            // child exists.
            if (commandLine.toString().startsWith (KELDARO_RENDER_TOOL))
                return (pid_t) child.getIntValue();
        }

        juce::Thread::sleep (1);
    }

    return -1;
}

// The condition is tested before the clock, so it is checked at least once, even with a limit of
// 0.
bool waitUntil (const std::function<bool()>& condition, int milliseconds = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

// Whether a process holds an unnamed temporary file in the folder (what O_TMPFILE shows).
bool holdsUnnamedFileIn (pid_t pid, const juce::File& folder)
{
    // Linux shows the descriptor of an unnamed file as a link to the folder, then a slash, # and a
    // number. The kernel reports the resolved path, so the folder must be given without symbolic
    // links in it.
    const auto prefix = folder.getFullPathName() + "/#";

    for (const auto& entry : juce::File ("/proc/" + juce::String (pid) + "/fd").findChildFiles (juce::File::findFiles, false))
    {
        char target[4096] = {};
        // readlink adds no terminating zero, so its length is passed on. A descriptor closed since
        // the listing gives -1 and is skipped.
        const auto length = ::readlink (entry.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);

        if (length > 0 && juce::String::fromUTF8 (target, (int) length).startsWith (prefix))
            return true;
    }

    return false;
}

juce::StringArray temporaryNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& name : fileNames (folder))
        if (name.contains (".part-"))
            names.add (name);

    return names;
}

class RenderToolTest : public ::testing::Test
{
protected:
    // Declared before input and output, whose initialisers call it; members are initialised in the
    // order of their declaration.
    TempFolder folder;
    // Kept apart from folder so that logs, traces and reference exports do not show up in the
    // listings of folder that the tests compare.
    TempFolder logs;
    juce::File input = folder.file ("in.wav");
    juce::File output = folder.file ("out.wav");

    void SetUp() override
    {
        // One second in stereo: 48000 frames at 48 kHz. The tests rely on this for the frame
        // counts and for the reported duration of 1.000 s.
        ASSERT_TRUE (writeWav (input, 48000.0, 2, 48000,
                               [] (int c, juce::int64 i) { return test::sineBurstVoice (c, i, 48000.0); }));
    }

    // A minute of sound, long enough that a signal reaches the tool while it renders.
    juce::File longInput()
    {
        const auto file = folder.file ("long.wav");

        if (! file.existsAsFile())
        {
            EXPECT_TRUE (writeWav (file, 48000.0, 2, 48000 * 60,
                                   [] (int c, juce::int64 i) { return (float) (0.3 * std::sin (0.0003 * (double) (i * (c + 2)))); },
                                   16));
        }

        return file;
    }

    std::vector<std::string> toolCommand (const juce::File& in, const juce::File& out) const
    {
        return { KELDARO_RENDER_TOOL, in.getFullPathName().toStdString(), out.getFullPathName().toStdString() };
    }

    // The tool under strace with the given options; `pid` of the Started object is strace's.
    std::unique_ptr<Started> traced (const std::vector<std::string>& options, const juce::File& in, const juce::File& out)
    {
        // Callers check that tracer is not empty first. The -o option sends the trace to a file of
        // its own, which leaves traced.log for what the tool prints, and -f follows the threads
        // and children of the tool too.
        std::vector<std::string> command { tracer(), "-f", "-qq", "-o", logs.file ("trace").getFullPathName().toStdString() };
        command.insert (command.end(), options.begin(), options.end());
        const auto tool = toolCommand (in, out);
        command.insert (command.end(), tool.begin(), tool.end());
        return std::make_unique<Started> (command, logs.file ("traced.log"), true);
    }
};
} // namespace

TEST_F (RenderToolTest, BadInvocationsFailWithOneLineAndStatusTwo)
{
    const auto in = input.getFullPathName();
    const auto out = output.getFullPathName();

    // Several cases sit just past a limit: attack=0.0499 and 5.001 surround the accepted 0.05 to
    // 5, threshold=-40 is below -30, and mode=2 follows the last choice, 1. The ratio 1e40 does
    // not even fit a float, whose largest value is about 3.4e38.
    const juce::StringArray cases[] = {
        { in },
        { in, out, "threshold" },
        { in, out, "loudness=3" },
        { in, out, "threshold=loud" },
        { in, out, "threshold=-40" },
        { in, out, "mode=2" },
        { in, out, "phase=0.5" },
        { in, out, "attack=0.0499" },
        { in, out, "attack=5.001" },
        { in, out, "ratio=1e40" },
        { in, out, "bypass=1" }, // an export is never bypassed: taking it would mislead
        { in, out, "bypass=0" },
    };

    for (const auto& arguments : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.output.startsWith ("keldaro-render: ")) << run.output;
        // The final newline is trimmed first, so any newline still found means a second line.
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (output.exists());
    }
}

TEST_F (RenderToolTest, RendersThroughTheExportPathAndReportsTheSpeed)
{
    const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), "mode=1", "threshold=-20", "phase=1", "attack=0.05" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("1.000 s of audio in")) << run.output;
    EXPECT_TRUE (run.output.contains ("x real time")) << run.output;
    EXPECT_FALSE (run.output.contains ("passes unchanged")) << run.output;

    // The same as an export with the same settings, sample for sample.
    const auto expected = folder.file ("expected.wav");
    const auto result = renderFile ({ input, expected, stateWith ({ { "mode", 1.0f }, { "threshold", -20.0f }, { "phase", 1.0f }, { "attack", 0.05f } }) });
    ASSERT_TRUE (result.ok) << result.message;

    const auto tool = readWav (output);
    const auto reference = readWav (expected);
    // Checked with ASSERT because the comparison below reads 48000 samples from each of two
    // channels through raw pointers.
    ASSERT_EQ (tool.frames, 48000);
    ASSERT_EQ (tool.channels, 2);

    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (std::equal (tool.audio.getReadPointer (c), tool.audio.getReadPointer (c) + 48000,
                                 reference.audio.getReadPointer (c))) << c;

    // And the settings took effect: Wide mode with a low threshold is not the default sound.
    const auto defaults = folder.file ("defaults.wav");
    ASSERT_EQ (runTool ({ input.getFullPathName(), defaults.getFullPathName() }).exitCode, 0);
    const auto plain = readWav (defaults);
    ASSERT_EQ (plain.frames, 48000);
    bool differs = false;

    for (int i = 0; i < 48000 && ! differs; ++i)
        differs = plain.audio.getSample (0, i) != tool.audio.getSample (0, i);

    EXPECT_TRUE (differs);
}

TEST_F (RenderToolTest, WithoutArgumentsItPrintsItsUsage)
{
    const auto run = runTool ({});
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.startsWith ("usage: keldaro-render INPUT OUTPUT [id=value ...]\n")) << run.output;

    // Every parameter it takes, with its range, and not bypass.
    for (const auto& id : parameterIDs())
    {
        SCOPED_TRACE (id);
        // The newline, the indent and the closing space make this match a whole ID at the start of
        // a line, not the same letters elsewhere in the usage.
        const auto listed = run.output.contains ("\n  " + id + " ");
        EXPECT_EQ (listed, id != ParamIDs::bypass) << run.output;
    }

    EXPECT_TRUE (run.output.contains ("0.05 .. 5 ms")) << run.output;
    EXPECT_TRUE (run.output.contains ("0 Split, 1 Wide")) << run.output;
}

// Nothing the tool needs is in the user preset folder, so a FIFO, a link to a device or a
// preset nested 50,000 deep there changes nothing (runTool gives up after a minute).
TEST_F (RenderToolTest, HostileUserPresetsDoNotReachTheTool)
{
    const auto presets = PresetManager::getUserPresetFolder();
    ASSERT_TRUE (presets.createDirectory().wasOk());
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero never ends, so a tool
    // that read either one would hang.
    ASSERT_EQ (::mkfifo (presets.getChildFile ("fifo.kdpreset").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::symlink ("/dev/zero", presets.getChildFile ("zero.kdpreset").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (presets.getChildFile ("deep.kdpreset").replaceWithText ("<KELDARO>" + juce::String::repeatedString ("<a>", 50000)));

    const auto usage = runTool ({});
    const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), "threshold=-20" });
    // Cleared before the assertions: a failed ASSERT returns at once, and a FIFO left behind would
    // make mkfifo fail on the next run.
    presets.deleteRecursively();

    EXPECT_EQ (usage.exitCode, 2) << usage.output;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (readWav (output).frames, 48000);
}

TEST_F (RenderToolTest, TheDocumentedBoundsAreTaken)
{
    // The bounds as the usage prints them, each one a float that a double lies next to.
    const char* accepted[] = { "attack=0.05", "attack=5", "ratio=1.5", "ratio=20", "threshold=-30", "threshold=0",
                               "frequency=2000", "bandTop=20000", "hold=0", "output=-12", "listen=2" };

    // For example, 0.05 as a float is about 0.05000000075. Read as a double, the argument 0.05
    // lies just below that, and a plain comparison of the two would refuse the documented minimum.
    for (const auto* argument : accepted)
    {
        SCOPED_TRACE (argument);
        // Without this, the file from the previous argument could pass the frame count for a run
        // that wrote nothing.
        output.deleteFile();
        const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), argument });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (readWav (output).frames, 48000);
    }
}

TEST_F (RenderToolTest, ExportFailuresAreReportedWithTheExportsOwnMessage)
{
    ASSERT_TRUE (folder.file ("not audio.txt").replaceWithText ("hello"));
    const auto directory = folder.file ("a folder.wav");
    ASSERT_TRUE (directory.createDirectory());
    const auto fifo = folder.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    // Taken once the obstacles are in place. Each failing case must leave exactly these names: no
    // new output and no temporary file.
    const auto before = fileNames (folder.get());

    struct Case
    {
        juce::File in, out;
        juce::String message;
    };

    const Case cases[] = {
        { folder.file ("missing.wav"), output, "Could not read missing.wav" },
        { folder.file ("not audio.txt"), output, "Could not read not audio.txt" },
        { input, directory, "Could not replace " + directory.getFullPathName() + ": it is a folder, not a file" },
        { input, fifo, "Could not replace " + fifo.getFullPathName() + ": it is a named pipe, not a file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto run = runTool ({ c.in.getFullPathName(), c.out.getFullPathName() });
        // Status 1 stands for an export that failed, status 2 for arguments that were refused.
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output.trimEnd(), "keldaro-render: " + c.message);
        EXPECT_EQ (fileNames (folder.get()), before);
    }

    EXPECT_TRUE (directory.isDirectory());
    struct stat status {};
    // The listing alone cannot show this, as a regular file put in place of the pipe would have
    // the same name.
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
}

TEST_F (RenderToolTest, ARateOutsideTheEnginesRangePassesUnchangedAndSaysSo)
{
    const auto low = folder.file ("low.wav");
    ASSERT_TRUE (writeWav (low, 22050.0, 1, 22050, [] (int, juce::int64 i) { return (float) (0.25 * std::sin (0.05 * (double) i)); }));

    const auto run = runTool ({ low.getFullPathName(), output.getFullPathName(), "threshold=-30" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("keldaro-render: KELDARO works from 44.1 to 192 kHz. This file is 22050 Hz, so the sound passes unchanged."))
        << run.output;
    EXPECT_EQ (readWav (output).frames, 22050);
}

TEST_F (RenderToolTest, ASignalDuringTheRenderRemovesTheTemporaryFileAndEndsTheTool)
{
    const auto source = longInput();
    ASSERT_TRUE (output.replaceWithText ("the export of yesterday"));
    const auto before = fileBytes (output);

    for (const auto named : { false, true })
    {
        // Filesystems without unnamed files get a named temporary; the tracer makes this one
        // refuse the unnamed kind (the first open of the folder itself).
        if (named && tracer().empty())
        {
            std::printf ("strace cannot run here: the tool's named temporary file goes untested\n");
            continue;
        }

        for (const auto number : { SIGINT, SIGTERM, SIGHUP })
        {
            SCOPED_TRACE (juce::String (named ? "named" : "unnamed") + " temporary, signal " + juce::String (number));

            std::unique_ptr<Started> run;
            pid_t tool = -1;

            if (named)
            {
                // -P limits the injection to calls that touch this folder, and when=1 to the first
                // of them, so later opens succeed. EOPNOTSUPP is the error a filesystem without
                // unnamed files gives.
                run = traced ({ "-P", folder.get().getFullPathName().toStdString(), "-e", "trace=openat",
                                "-e", "inject=openat:error=EOPNOTSUPP:when=1" },
                              source, output);
                tool = tracedChild (run->pid);
                ASSERT_TRUE (waitUntil ([&] { return ! temporaryNamesIn (folder.get()).isEmpty(); })) << run->output();
            }
            else
            {
                run = std::make_unique<Started> (toolCommand (source, output), logs.file ("tool.log"), false);
                tool = run->pid;
                // The signal must not be sent earlier: before the temporary file exists, there
                // would be no removal to test.
                ASSERT_TRUE (waitUntil ([&] { return holdsUnnamedFileIn (tool, folder.get()); })) << run->output();
            }

            // Guards the kill below, where a pid of -1 would signal every process that the test
            // runner may signal.
            ASSERT_GT (tool, 0);
            ASSERT_EQ (kill (tool, number), 0);
            // Under strace this waits for strace, not the tool. When the traced program dies of a
            // signal, strace ends itself with the same one, so the check below holds for both
            // kinds of run.
            const auto ending = run->wait();
            ASSERT_TRUE (ending.finished);

            // Ended by the signal itself, as the shell expects (status 128 + the signal there).
            EXPECT_EQ (ending.signal, number) << run->output();
            EXPECT_EQ (fileBytes (output), before);
            EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "in.wav", "long.wav", "out.wav" }));
        }
    }
}

TEST_F (RenderToolTest, KilledAtAnyStepOfTheReplaceTheTargetIsOneWholeFile)
{
    if (tracer().empty())
        GTEST_SKIP() << "strace cannot run here";

    // A complete export, to compare with.
    const auto complete = logs.file ("complete.wav");
    // Written to logs, so that the reference does not appear in the listing of folder. Its bytes
    // can be compared because the traced runs use the same input and default settings.
    ASSERT_EQ (runTool ({ input.getFullPathName(), complete.getFullPathName() }).exitCode, 0);
    const auto newBytes = fileBytes (complete);
    const juce::String earlier = "the export of yesterday";

    struct Case
    {
        const char* what;
        std::vector<std::string> options;
        bool replaced;          // the target is the new export afterwards, else the earlier file
        bool mayLeaveTemporary; // a kill between naming the file and the rename
        int signal;             // the signal that ends the tool, or 0 when it ends by itself
        const char* message;    // what it says then, when it fails
    };

    const auto folderPath = folder.get().getFullPathName().toStdString();

    // The steps run in this order: fsync of the file, linkat to name it, renameat over the target,
    // fsync of the folder. A kill up to the rename keeps the earlier file; at the second fsync
    // (when=2) the new one is in place. Before linkat takes effect the file has no name and
    // vanishes with the process, so only the kill at the rename may leave a temporary.
    const Case cases[] = {
        { "killed at the sync of the file", { "-e", "trace=fsync", "-e", "inject=fsync:signal=KILL:when=1" }, false, false, SIGKILL, nullptr },
        { "killed as the file is named", { "-e", "trace=linkat", "-e", "inject=linkat:signal=KILL" }, false, false, SIGKILL, nullptr },
        { "killed at the rename", { "-e", "trace=renameat", "-e", "inject=renameat:signal=KILL" }, false, true, SIGKILL, nullptr },
        { "killed at the sync of the folder", { "-e", "trace=fsync", "-e", "inject=fsync:signal=KILL:when=2" }, true, false, SIGKILL, nullptr },
        { "the file cannot be named", { "-e", "trace=linkat", "-e", "inject=linkat:error=ENOSPC" }, false, false, 0, "Could not replace " },
        { "the rename fails", { "-e", "trace=renameat", "-e", "inject=renameat:error=EIO" }, false, false, 0, "Could not replace " },
        { "the sync fails", { "-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1" }, false, false, 0, "Writing failed (disk full?)" },
        // A filesystem without unnamed files: the named temporary gives the same export.
        { "no unnamed files", { "-P", folderPath, "-e", "trace=openat", "-e", "inject=openat:error=EOPNOTSUPP:when=1" }, true, false, 0, nullptr },
        { "no unnamed files, the rename fails", { "-P", folderPath, "-e", "trace=openat,renameat", "-e", "inject=openat:error=EOPNOTSUPP:when=1",
                                                  "-e", "inject=renameat:error=EIO" }, false, false, 0, "Could not replace " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the earlier file again, since a case before it may have replaced
        // the target.
        ASSERT_TRUE (output.replaceWithText (earlier));

        auto run = traced (c.options, input, output);
        const auto ending = run->wait();
        ASSERT_TRUE (ending.finished);

        if (c.replaced)
            EXPECT_EQ (fileBytes (output), newBytes);
        else
            EXPECT_EQ (output.loadFileAsString(), earlier);

        if (c.signal != 0)
        {
            EXPECT_EQ (ending.signal, c.signal) << run->output();
        }
        else if (c.message != nullptr)
        {
            EXPECT_EQ (ending.status, 1);
            // The replace message goes on with the target's path, which is known only at run time
            // and so is added here; the message about writing stands as it is.
            const auto expected = "keldaro-render: " + juce::String (c.message)
                                + (juce::String (c.message).startsWith ("Could not replace") ? output.getFullPathName() : juce::String());
            EXPECT_TRUE (run->output().contains (expected)) << run->output();
        }
        else
        {
            EXPECT_EQ (ending.status, 0) << run->output();
        }

        const auto left = temporaryNamesIn (folder.get());

        if (c.mayLeaveTemporary)
        {
            // Only the complete new export, under its unique name, can be left there.
            ASSERT_LE (left.size(), 1);

            if (left.size() == 1)
            {
                EXPECT_EQ (fileBytes (folder.file (left[0])), newBytes);
                // Removed so that the exact listing below holds and the next case starts with a
                // clean folder.
                ASSERT_TRUE (folder.file (left[0]).deleteFile());
            }
        }

        EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "in.wav", "out.wav" }));
    }
}

TEST_F (RenderToolTest, ASignalBetweenNamingAndRenameLetsTheRenameFinish)
{
    if (tracer().empty())
        GTEST_SKIP() << "strace cannot run here";

    const auto complete = logs.file ("complete.wav");
    ASSERT_EQ (runTool ({ input.getFullPathName(), complete.getFullPathName() }).exitCode, 0);
    ASSERT_TRUE (output.replaceWithText ("the export of yesterday"));

    // The rename is held back for a second: the unique name is in the folder meanwhile.
    auto run = traced ({ "-e", "trace=renameat", "-e", "inject=renameat:delay_enter=1000000" }, input, output);
    const auto tool = tracedChild (run->pid);
    ASSERT_GT (tool, 0);
    // Seeing the name proves that the tool is inside that window, so the signal below arrives
    // between the two steps.
    ASSERT_TRUE (waitUntil ([&] { return ! temporaryNamesIn (folder.get()).isEmpty(); })) << run->output();
    ASSERT_EQ (kill (tool, SIGTERM), 0);

    const auto ending = run->wait();
    ASSERT_TRUE (ending.finished);
    EXPECT_EQ (ending.signal, SIGTERM) << run->output();

    // The rename went through before the tool ended: the new export, and nothing else.
    EXPECT_EQ (fileBytes (output), fileBytes (complete));
    EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "in.wav", "out.wav" }));
}

#endif

#include "tests/engine/export/ExportFixtures.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#ifdef KELDARO_RENDER_TOOL

using namespace keldaro;
using namespace keldaro::test;

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { KELDARO_RENDER_TOOL };
    command.addArray (arguments);

    juce::ChildProcess process;
    ToolRun run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();

    // Debug builds of JUCE announce their version when the tool starts; that line is not ours.
    if (run.output.startsWith ("JUCE v"))
        run.output = run.output.fromFirstOccurrenceOf ("\n", false, false);

    if (process.waitForProcessToFinish (60000))
        run.exitCode = (int) process.getExitCode();

    return run;
}

class RenderToolTest : public ::testing::Test
{
protected:
    TempFolder folder;
    juce::File input = folder.file ("in.wav");
    juce::File output = folder.file ("out.wav");

    void SetUp() override
    {
        ASSERT_TRUE (writeWav (input, 48000.0, 2, 48000,
                               [] (int c, juce::int64 i) { return test::sineBurstVoice (c, i, 48000.0); }));
    }
};
} // namespace

TEST_F (RenderToolTest, BadInvocationsFailWithOneLineAndStatusTwo)
{
    const auto in = input.getFullPathName();
    const auto out = output.getFullPathName();

    const juce::StringArray cases[] = {
        {},
        { in },
        { in, out, "threshold" },
        { in, out, "loudness=3" },
        { in, out, "threshold=loud" },
        { in, out, "threshold=-40" },
        { in, out, "mode=2" },
        { in, out, "phase=0.5" },
        { folder.file ("missing.wav").getFullPathName(), out },
        { folder.file ("not audio.txt").getFullPathName(), out },
    };

    ASSERT_TRUE (folder.file ("not audio.txt").replaceWithText ("hello"));

    for (const auto& arguments : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.output.startsWith ("keldaro-render: ")) << run.output;
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (output.exists());
    }
}

TEST_F (RenderToolTest, RendersThroughTheExportPathAndReportsTheSpeed)
{
    const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), "mode=1", "threshold=-20", "phase=1", "bypass=1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("1.000 s of audio in")) << run.output;
    EXPECT_TRUE (run.output.contains ("x real time")) << run.output;

    // The same as an export with the same settings, sample for sample.
    const auto expected = folder.file ("expected.wav");
    const auto result = renderFile ({ input, expected, stateWith ({ { "mode", 1.0f }, { "threshold", -20.0f }, { "phase", 1.0f }, { "bypass", 1.0f } }) });
    ASSERT_TRUE (result.ok) << result.message;

    const auto tool = readWav (output);
    const auto reference = readWav (expected);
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

#endif

// The overlapped export loop against the plain one: the processor gets the same blocks, the
// file the same frames, progress the same steps; failures and cancelling come out the same.
#include "tests/engine/export/PipelineModel.h"

#include <gtest/gtest.h>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
using Outcome = ExportPipeline::Outcome;

struct Shape
{
    juce::int64 sourceLength;
    juce::int64 skip; // the look-ahead: silence added at the end, frames dropped at the start
};

void PrintTo (const Shape& s, std::ostream* os)
{
    *os << "source " << s.sourceLength << ", look-ahead " << s.skip;
}

// Empty, shorter than a block, exact blocks and chunks (2048 frames here), one past a chunk,
// the ring wrapping many times, a look-ahead longer than the source.
const Shape shapes[] = { { 0, 0 }, { 0, 700 }, { 1, 0 }, { 511, 0 }, { 512, 512 }, { 2048, 0 },
                         { 2049, 31 }, { 6144, 2048 }, { 50000, 1000 }, { 300, 5000 } };

class PipelineShapes : public ::testing::TestWithParam<std::tuple<Shape, bool>> {};

TEST_P (PipelineShapes, DoWhatThePlainLoopDoes)
{
    const auto [shape, threaded] = GetParam();
    const ExportPipeline::Plan plan { shape.sourceLength, shape.sourceLength + shape.skip, shape.skip };

    PipelineStages plain, overlapped;
    ASSERT_EQ (plain.runPlainLoop (plan), Outcome::finished);
    ASSERT_EQ (overlapped.runPipeline (plan, threaded), Outcome::finished);

    EXPECT_EQ (overlapped.record.blockSizes, plain.record.blockSizes);
    EXPECT_TRUE (overlapped.record.processedInput == plain.record.processedInput);
    EXPECT_EQ (overlapped.record.written.size(), (size_t) (2 * shape.sourceLength));
    EXPECT_TRUE (overlapped.record.written == plain.record.written);
    EXPECT_EQ (overlapped.record.progress, plain.record.progress);
    EXPECT_EQ (overlapped.record.cancelQuestions, plain.record.cancelQuestions);

    if (plan.total > 0)
    {
        EXPECT_EQ (overlapped.record.progress.back(), plan.total);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, PipelineShapes, ::testing::Combine (::testing::ValuesIn (shapes), ::testing::Bool()));

struct FaultCase
{
    const char* name;
    PipelineFaults faults;
    Outcome expected;
};

void PrintTo (const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

// A source of 20000 frames with 1000 of look-ahead.
const FaultCase faultCases[] = {
    { "read fails at the start", { 0, -1, -1 }, Outcome::readFailed },
    { "read fails midway", { 9000, -1, -1 }, Outcome::readFailed },
    { "read fails at the last frame", { 19999, -1, -1 }, Outcome::readFailed },
    { "write fails at once", { -1, 0, -1 }, Outcome::writeFailed },
    { "write fails midway", { -1, 7000, -1 }, Outcome::writeFailed },
    { "write fails before a later read", { 15000, 3000, -1 }, Outcome::writeFailed },
    { "read fails before a later write", { 3000, 15000, -1 }, Outcome::readFailed },
    { "write fails on the flushed tail", { -1, 19500, -1 }, Outcome::writeFailed },
    { "cancel before the first block", { -1, -1, 0 }, Outcome::cancelled },
    { "cancel midway", { -1, -1, 11 }, Outcome::cancelled },
    { "cancel at the last block", { -1, -1, 41 }, Outcome::cancelled },
};

class PipelineFaultCases : public ::testing::TestWithParam<std::tuple<FaultCase, bool>> {};

TEST_P (PipelineFaultCases, EndAsThePlainLoopEnds)
{
    const auto [c, threaded] = GetParam();
    const ExportPipeline::Plan plan { 20000, 21000, 1000 };

    PipelineStages plain, overlapped;
    plain.faults = overlapped.faults = c.faults;

    ASSERT_EQ (plain.runPlainLoop (plan), c.expected) << c.name;
    EXPECT_EQ (overlapped.runPipeline (plan, threaded), c.expected) << c.name;

    // What reached the file is the start of the right output, never more than the plain
    // loop wrote, and progress never claims more than was written.
    PipelineStages whole;
    ASSERT_EQ (whole.runPlainLoop (plan), Outcome::finished);
    const auto& w = overlapped.record.written;
    ASSERT_LE (w.size(), plain.record.written.size()) << c.name;
    EXPECT_TRUE (std::equal (w.begin(), w.end(), whole.record.written.begin())) << c.name;

    if (! overlapped.record.progress.empty())
    {
        EXPECT_LE (overlapped.record.progress.back() - plan.skip, (juce::int64) w.size() / 2) << c.name;
    }

    // Cancelling stops the processor at the same block, having asked before every block.
    if (c.expected == Outcome::cancelled)
    {
        EXPECT_EQ (overlapped.record.blockSizes.size(), (size_t) c.faults.cancelAfterBlocks) << c.name;
        EXPECT_EQ (overlapped.record.cancelQuestions, c.faults.cancelAfterBlocks + 1) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, PipelineFaultCases, ::testing::Combine (::testing::ValuesIn (faultCases), ::testing::Bool()));

// One pipeline runs export after export: nothing of the last run leaks into the next.
TEST (ExportPipeline, RunsAgainAfterAFailure)
{
    ExportPipeline pipeline (2, 512, 4, 3, true);
    const ExportPipeline::Plan plan { 10000, 10300, 300 };

    PipelineStages failing;
    failing.faults.writeFailsAt = 100;
    EXPECT_EQ (pipeline.run (plan, failing.read, failing.process, failing.write, failing.blockDone, failing.shouldCancel),
               Outcome::writeFailed);

    PipelineStages plain, again;
    ASSERT_EQ (plain.runPlainLoop (plan), Outcome::finished);
    EXPECT_EQ (pipeline.run (plan, again.read, again.process, again.write, again.blockDone, again.shouldCancel),
               Outcome::finished);
    EXPECT_TRUE (again.record.written == plain.record.written);
    EXPECT_EQ (again.record.progress, plain.record.progress);
}
} // namespace

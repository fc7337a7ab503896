#pragma once

// A recording stand-in for the export's stages, and the plain read-process-write loop that
// ExportPipeline must be indistinguishable from.
#include "engine/export/ExportPipeline.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace keldaro::test
{
struct PipelineFaults
{
    juce::int64 readFailsAt = -1;   // a read covering this source frame fails
    juce::int64 writeFailsAt = -1;  // the write that would take the output past this frame fails
    int cancelAfterBlocks = -1;     // shouldCancel answers yes once this many blocks are processed
    int readDelayMicros = 0;        // each read and write takes this long (a slow disk)
    int writeDelayMicros = 0;
};

// What the stages saw and did.
struct PipelineRecord
{
    std::vector<int> blockSizes;        // in processing order
    std::vector<float> processedInput;  // channel 0 and 1 of every block as the processor got it
    std::vector<float> written;         // channel 0 and 1 interleaved, as written
    std::vector<juce::int64> progress;  // every BlockDone
    int cancelQuestions = 0;
};

inline float sourceSample (int channel, juce::int64 frame)
{
    return (float) ((frame % 9973) + 1) * (channel == 0 ? 1.0e-4f : -2.0e-4f);
}

// The stages, recording into `record`.
struct PipelineStages
{
    PipelineRecord record;
    PipelineFaults faults;
    juce::int64 writtenFrames = 0;
    std::atomic<int> processedBlocks { 0 };

    ExportPipeline::ReadSource read = [this] (juce::AudioBuffer<float>& chunk, int frames, juce::int64 position)
    {
        if (faults.readDelayMicros > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (faults.readDelayMicros));

        if (faults.readFailsAt >= position && faults.readFailsAt < position + frames)
            return false;

        for (int c = 0; c < chunk.getNumChannels(); ++c)
            for (int i = 0; i < frames; ++i)
                chunk.setSample (c, i, sourceSample (c, position + i));

        return true;
    };

    // Halves the block and adds its size, so blocks cut elsewhere give other output.
    ExportPipeline::ProcessBlock process = [this] (juce::AudioBuffer<float>& block)
    {
        record.blockSizes.push_back (block.getNumSamples());

        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
            {
                record.processedInput.push_back (block.getSample (c, i));
                block.setSample (c, i, 0.5f * block.getSample (c, i) + (float) block.getNumSamples());
            }

        processedBlocks.fetch_add (1);
    };

    ExportPipeline::WriteOutput write = [this] (const float* const* channels, int frames)
    {
        if (faults.writeDelayMicros > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (faults.writeDelayMicros));

        if (faults.writeFailsAt >= 0 && writtenFrames + frames > faults.writeFailsAt)
            return false;

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                record.written.push_back (channels[c][i]);

        writtenFrames += frames;
        return true;
    };

    ExportPipeline::BlockDone blockDone = [this] (juce::int64 done) { record.progress.push_back (done); };

    std::function<bool()> shouldCancel = [this]
    {
        ++record.cancelQuestions;
        return faults.cancelAfterBlocks >= 0 && processedBlocks.load() >= faults.cancelAfterBlocks;
    };

    ExportPipeline::Outcome runPipeline (const ExportPipeline::Plan& plan, bool threaded, int blockSize = 512)
    {
        ExportPipeline pipeline (2, blockSize, 4, 3, threaded);
        return pipeline.run (plan, read, process, write, blockDone, shouldCancel);
    }

    // The loop the export ran before it had helper threads: read, process and write one block
    // at a time.
    ExportPipeline::Outcome runPlainLoop (const ExportPipeline::Plan& plan, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        auto skip = plan.skip;

        for (juce::int64 position = 0; position < plan.total; position += blockSize)
        {
            if (shouldCancel())
                return ExportPipeline::Outcome::cancelled;

            const auto count = (int) std::min<juce::int64> (plan.total - position, blockSize);
            buffer.clear();

            if (position < plan.sourceLength
                && ! read (buffer, (int) std::min<juce::int64> (plan.sourceLength - position, count), position))
                return ExportPipeline::Outcome::readFailed;

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, count);
            process (block);

            const auto skipped = (int) std::min<juce::int64> (skip, count);
            skip -= skipped;
            if (count > skipped)
            {
                const float* channels[2] = { block.getReadPointer (0, skipped), block.getReadPointer (1, skipped) };

                if (! write (channels, count - skipped))
                    return ExportPipeline::Outcome::writeFailed;
            }

            blockDone (position + count);
        }

        return ExportPipeline::Outcome::finished;
    }
};
} // namespace keldaro::test

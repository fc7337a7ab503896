/*
 * Moves audio through reading, processing and writing in chunks of whole blocks, either in turn on
 * one thread or overlapped on three. In the threaded form three rising counters under one mutex
 * say who may touch a chunk: the reader until chunksRead passes its index, then the processor
 * until chunksProcessed does, then the writer until chunksWritten does, after which the slot is
 * free again. The audio itself is therefore handled without the lock. The caller's functions are
 * kept only as pointers, so the helpers must be joined before run returns.
 */
#include "engine/export/ExportPipeline.h"

#include <algorithm>
#include <system_error>

#include <sched.h>

namespace keldaro
{
namespace
{
// A helper that wakes must not preempt the processing where they share a CPU: batch
// scheduling waits for the running thread's time slice instead.
void runAsBatch (const char* name)
{
    juce::Thread::setCurrentThreadName (name);
    // Batch scheduling accepts only priority 0. The result is ignored, so a refusal just leaves
    // the thread's scheduling as it was.
    sched_param param {};
    sched_setscheduler (0, SCHED_BATCH, &param);
}
} // namespace

ExportPipeline::ExportPipeline (int channels, int block, int blocksPerChunk, int numChunks, bool threaded)
    : numChannels (channels),
      blockSize (block),
      chunkFrames (block * std::max (1, blocksPerChunk)),
      useThreads (threaded)
{
    jassert (channels > 0 && block > 0);
    chunks.resize ((size_t) (threaded ? std::max (2, numChunks) : 1));

    for (auto& chunk : chunks)
        chunk.audio.setSize (numChannels, chunkFrames);

    blockChannels.resize ((size_t) numChannels);
    writeChannels.resize ((size_t) numChannels);
}

ExportPipeline::~ExportPipeline()
{
    stopHelpers();
}

ExportPipeline::Outcome ExportPipeline::run (const Plan& newPlan,
                                             const ReadSource& read,
                                             const ProcessBlock& process,
                                             const WriteOutput& write,
                                             const BlockDone& blockDone,
                                             const std::function<bool()>& shouldCancel)
{
    plan = newPlan;
    plan.total = std::max<juce::int64> (0, plan.total);
    // Rounds up: with chunks of 8192 frames, 10000 frames give (10000 + 8191) / 8192 = 2 chunks. A
    // total of 0 gives none, and the run finishes without reading.
    numChunksToRun = (plan.total + chunkFrames - 1) / chunkFrames;
    reader = &read;
    processor = &process;
    writer = &write;
    onBlockDone = &blockDone;
    cancel = &shouldCancel;

    return useThreads ? runThreaded() : runInline();
}

bool ExportPipeline::readChunk (Chunk& chunk, juce::int64 index)
{
    chunk.position = index * chunkFrames;
    // The slot may still hold an earlier chunk's audio, and frames past the source's end must be
    // silent.
    chunk.audio.clear();
    chunk.readOk = true;

    if (chunk.position < plan.sourceLength)
    {
        const auto frames = (int) std::min<juce::int64> (plan.sourceLength - chunk.position, chunkFrames);
        chunk.readOk = (*reader) (chunk.audio, frames, chunk.position);
    }

    return chunk.readOk;
}

ExportPipeline::Step ExportPipeline::processChunk (Chunk& chunk)
{
    const auto end = std::min (plan.total, chunk.position + chunkFrames);

    // Only the last block of the run can be short: for a total of 10000 and blocks of 512, the
    // chunk at 8192 ends with 272 frames at 9728.
    for (auto position = chunk.position; position < end; position += blockSize)
    {
        if (writeFailed.load (std::memory_order_relaxed))
            return Step::failed;

        // Asked before readOk is looked at, so cancelling wins over a failed read.
        if (*cancel != nullptr && (*cancel)())
            return Step::cancelled;

        // A chunk that could not be read fails at its first block.
        if (! chunk.readOk)
            return Step::failed;

        const auto count = (int) std::min<juce::int64> (end - position, blockSize);
        const auto offset = (int) (position - chunk.position);

        for (int c = 0; c < numChannels; ++c)
            blockChannels[(size_t) c] = chunk.audio.getWritePointer (c, offset);

        juce::AudioBuffer<float> block (blockChannels.data(), numChannels, count);
        (*processor) (block);
    }

    return Step::done;
}

bool ExportPipeline::writeChunk (Chunk& chunk)
{
    const auto end = std::min (plan.total, chunk.position + chunkFrames);

    for (auto position = chunk.position; position < end; position += blockSize)
    {
        const auto count = (int) std::min<juce::int64> (end - position, blockSize);
        // With 700 frames to skip and blocks of 512, the first block is dropped whole and leaves
        // 188; the second drops those and writes 324 frames from offset 700.
        const auto skipped = (int) std::min<juce::int64> (skipLeft, count);
        skipLeft -= skipped;

        if (count > skipped)
        {
            const auto offset = (int) (position - chunk.position) + skipped;

            for (int c = 0; c < numChannels; ++c)
                writeChannels[(size_t) c] = chunk.audio.getReadPointer (c, offset);

            if (! (*writer) (writeChannels.data(), count - skipped))
                return false;
        }

        // Dropped blocks are reported too. In a threaded run this call comes from the write
        // thread.
        if (*onBlockDone != nullptr)
            (*onBlockDone) (position + count);
    }

    return true;
}

ExportPipeline::Outcome ExportPipeline::runInline()
{
    skipLeft = plan.skip;
    writeFailed.store (false);
    auto& chunk = chunks.front();

    for (juce::int64 index = 0; index < numChunksToRun; ++index)
    {
        readChunk (chunk, index);

        switch (processChunk (chunk))
        {
            case Step::cancelled: return Outcome::cancelled;
            case Step::failed: return Outcome::readFailed;
            case Step::done: break;
        }

        if (! writeChunk (chunk))
            return Outcome::writeFailed;
    }

    return Outcome::finished;
}

ExportPipeline::Outcome ExportPipeline::runThreaded()
{
    skipLeft = plan.skip;
    chunksRead = chunksProcessed = chunksWritten = 0;
    // The previous run's stopHelpers left this true, and new helpers would return at once.
    stopping = false;
    writeFailed.store (false);

    try
    {
        readThread = std::thread ([this] { readerLoop(); });
        writeThread = std::thread ([this] { writerLoop(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the same work, one stage after the other.
        stopHelpers();
        // The reader may have started before the second thread was refused. It is joined by now,
        // and its chunks are read again from the first one.
        return runInline();
    }

    auto outcome = Outcome::finished;
    const auto ring = (juce::int64) chunks.size();

    for (juce::int64 index = 0; index < numChunksToRun && outcome == Outcome::finished; ++index)
    {
        {
            std::unique_lock<std::mutex> guard (lock);
            chunkRead.wait (guard, [&] { return chunksRead > index || writeFailed.load(); });

            // Woken by a failed write with no chunk to process. A chunk whose read failed is
            // counted as read too, so it gets past here and fails in processChunk.
            if (chunksRead <= index)
            {
                outcome = Outcome::writeFailed;
                break;
            }
        }

        auto& chunk = chunks[(size_t) (index % ring)];

        switch (processChunk (chunk))
        {
            case Step::cancelled:
                // Processed chunks the writer has not begun by the time the helpers are told to
                // stop are dropped.
                outcome = Outcome::cancelled;
                break;

            case Step::failed:
            {
                // A read failure counts only if every block before it reached the file.
                std::unique_lock<std::mutex> guard (lock);
                // If chunk 3 could not be read, chunksProcessed is 3 and this waits until chunks 0
                // to 2 are written. After a failed write it passes at once.
                chunkFreed.wait (guard, [&] { return chunksWritten == chunksProcessed || writeFailed.load(); });
                outcome = writeFailed.load() ? Outcome::writeFailed : Outcome::readFailed;
                break;
            }

            case Step::done:
            {
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    chunksProcessed = index + 1;
                }

                chunkProcessed.notify_one();
                break;
            }
        }
    }

    if (outcome == Outcome::finished)
    {
        std::unique_lock<std::mutex> guard (lock);
        chunkFreed.wait (guard, [&] { return chunksWritten == numChunksToRun || writeFailed.load(); });

        if (writeFailed.load())
            outcome = Outcome::writeFailed;
    }

    stopHelpers();
    return outcome;
}

void ExportPipeline::readerLoop()
{
    runAsBatch ("KELDARO read");
    const auto ring = (juce::int64) chunks.size();

    for (juce::int64 index = 0; index < numChunksToRun; ++index)
    {
        {
            std::unique_lock<std::mutex> guard (lock);
            // With 4 slots and 2 chunks written, chunk 5 may be read, but chunk 6 needs the slot
            // of chunk 2 and waits, as 6 - 2 is not below 4.
            chunkFreed.wait (guard, [&] { return stopping || index - chunksWritten < ring; });

            if (stopping)
                return;
        }

        const auto ok = readChunk (chunks[(size_t) (index % ring)], index);

        {
            const std::lock_guard<std::mutex> guard (lock);
            chunksRead = index + 1;
        }

        chunkRead.notify_one();

        if (! ok)
            return;
    }
}

void ExportPipeline::writerLoop()
{
    runAsBatch ("KELDARO write");
    const auto ring = (juce::int64) chunks.size();

    for (juce::int64 index = 0; index < numChunksToRun; ++index)
    {
        {
            std::unique_lock<std::mutex> guard (lock);
            chunkProcessed.wait (guard, [&] { return stopping || chunksProcessed > index; });

            if (stopping)
                return;
        }

        const auto ok = writeChunk (chunks[(size_t) (index % ring)]);

        {
            const std::lock_guard<std::mutex> guard (lock);

            // The flag is set under the lock although it is atomic: otherwise a waiter could test
            // it just before and then sleep through the notification.
            if (ok)
                chunksWritten = index + 1;
            else
                writeFailed.store (true);
        }

        // The reader and the processor may both wait for this (a free chunk, the last one
        // written, or the failure).
        chunkFreed.notify_all();

        if (! ok)
        {
            // The processor may be waiting for a read that is still under way.
            chunkRead.notify_all();
            return;
        }
    }
}

// Ends whichever helpers were started and may be called repeatedly. A read or write in progress is
// finished first, since stopping is tested only between chunks.
void ExportPipeline::stopHelpers()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    chunkRead.notify_all();
    chunkProcessed.notify_all();
    chunkFreed.notify_all();

    if (readThread.joinable())
        readThread.join();

    if (writeThread.joinable())
        writeThread.join();
}
} // namespace keldaro

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace keldaro
{
// The export's three stages, overlapped: a helper thread reads the source ahead into a ring of
// preallocated chunks, the calling thread processes each chunk in place block by block, and
// another helper thread writes the processed blocks behind it. The processor sees exactly the
// blocks a plain read-process-write loop would give it; failures and cancelling come out as
// that loop's would (the first failure in the order read, process, write wins), progress is
// reported after each written block, and both helpers are joined before run returns.
class ExportPipeline
{
public:
    struct Plan
    {
        juce::int64 sourceLength = 0; // frames the source has; after them come silent ones
        juce::int64 total = 0;        // frames to process
        juce::int64 skip = 0;         // processed frames dropped before the first written one
    };

    // Fills the start of a silent chunk with `frames` frames of the source from `position`.
    using ReadSource = std::function<bool (juce::AudioBuffer<float>& chunk, int frames, juce::int64 position)>;
    // Processes one block in place.
    using ProcessBlock = std::function<void (juce::AudioBuffer<float>& block)>;
    // Writes `frames` processed frames.
    using WriteOutput = std::function<bool (const float* const* channels, int frames)>;
    // After each block: all frames up to `done` are processed and written (or dropped).
    using BlockDone = std::function<void (juce::int64 done)>;

    enum class Outcome { finished, cancelled, readFailed, writeFailed };

    // With threaded false (or where no helper thread can be started) the stages run one after
    // the other on the calling thread.
    ExportPipeline (int numChannels, int blockSize, int blocksPerChunk = 16, int numChunks = 4, bool threaded = true);
    ~ExportPipeline();

    ExportPipeline (const ExportPipeline&) = delete;
    ExportPipeline& operator= (const ExportPipeline&) = delete;

    // shouldCancel (may be empty) is asked before every block, on the calling thread.
    Outcome run (const Plan& plan,
                 const ReadSource& read,
                 const ProcessBlock& process,
                 const WriteOutput& write,
                 const BlockDone& blockDone,
                 const std::function<bool()>& shouldCancel);

private:
    struct Chunk
    {
        juce::AudioBuffer<float> audio;
        juce::int64 position = 0;
        bool readOk = true;
    };

    enum class Step { done, cancelled, failed };

    bool readChunk (Chunk& chunk, juce::int64 index);
    Step processChunk (Chunk& chunk);
    bool writeChunk (Chunk& chunk);

    Outcome runInline();
    Outcome runThreaded();
    void readerLoop();
    void writerLoop();
    void stopHelpers();

    const int numChannels;
    const int blockSize;
    const int chunkFrames;
    const bool useThreads;
    std::vector<Chunk> chunks;
    std::vector<float*> blockChannels;
    std::vector<const float*> writeChannels;

    // The current run.
    Plan plan;
    juce::int64 numChunksToRun = 0;
    juce::int64 skipLeft = 0;
    const ReadSource* reader = nullptr;
    const ProcessBlock* processor = nullptr;
    const WriteOutput* writer = nullptr;
    const BlockDone* onBlockDone = nullptr;
    const std::function<bool()>* cancel = nullptr;

    // Between the threads: chunk i lives in chunks[i % size]; counts only rise.
    // Each waits on its own condition: the processor for a read chunk, the writer for a
    // processed one, the reader for a free one; every change wakes only the one it concerns.
    std::mutex lock;
    std::condition_variable chunkRead, chunkProcessed, chunkFreed;
    juce::int64 chunksRead = 0;
    juce::int64 chunksProcessed = 0;
    juce::int64 chunksWritten = 0;
    bool stopping = false;
    std::atomic<bool> writeFailed { false };
    std::thread readThread, writeThread;
};
} // namespace keldaro

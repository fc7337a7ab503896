#include "engine/export/OfflineRenderer.h"

#include "engine/export/ExportPipeline.h"
#include "engine/export/ExportTarget.h"
#include "engine/export/Wav24Writer.h"

#include "engine/files/AudioFileOpener.h"
#include "engine/files/AudioFormats.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <sched.h>

namespace keldaro
{
namespace
{
constexpr int blockSize = 512;
constexpr int outputChannels = 2;
constexpr int streamBufferSize = 32768;

// The file name as the user sees it: the part of the path after the last separator.
juce::String shownName (const juce::File& file)
{
    return file.getFullPathName().fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}

// "Could not read song.wav", with the reason where the reader gave one.
juce::String couldNotRead (const juce::File& source, const juce::String& reason)
{
    return "Could not read " + shownName (source) + (reason.isNotEmpty() ? ": " + reason : juce::String());
}

void storeProgress (std::atomic<float>* progress, juce::int64 done, juce::int64 total)
{
    if (progress == nullptr)
        return;

    // Exactly 1 only once everything is done, and never before.
    const auto share = done >= total ? 1.0f
                                     : std::min ((float) ((double) done / (double) std::max<juce::int64> (1, total)),
                                                 std::nextafter (1.0f, 0.0f));
    progress->store (share);
}

// What an export works with from opening to commit. The writer is declared after the target,
// so it is closed before the temporary file can be removed.
struct ExportFiles
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    ExportTarget target;
    std::unique_ptr<Wav24Writer> writer;
};

// Opens the source and a WAV writer on a new temporary file in the target's folder.
bool openExport (const RenderJob& job, juce::AudioFormatManager& formats, ExportFiles& files, juce::String& message)
{
    auto opened = AudioFileOpener::open (formats, job.source);
    files.reader = std::move (opened.reader);

    if (files.reader == nullptr)
    {
        message = couldNotRead (job.source, opened.reason);
        return false;
    }

    files.sampleRate = files.reader->sampleRate;
    files.length = std::max<juce::int64> (0, files.reader->lengthInSamples);

    // Writing over the file being read would lose it.
    if (OfflineRenderer::isSameFile (job.source, job.target))
    {
        message = "Could not replace " + job.target.getFullPathName();
        return false;
    }

    if (! files.target.open (job.target, message))
        return false;

    // The writer owns the stream from here on.
    files.writer = std::make_unique<Wav24Writer> (files.target.createStream (streamBufferSize).release(),
                                                  files.sampleRate, outputChannels);
    return true;
}

enum class RenderOutcome { finished, cancelled, failed };

// The reading and writing beside the processing: chunks of 16 blocks, four in the ring.
constexpr int pipelineBlocksPerChunk = 16;
constexpr int pipelineChunks = 4;

// Helper threads pay off only with a second CPU to run on (taskset can leave one).
bool hasSecondCpu()
{
    cpu_set_t set;
    CPU_ZERO (&set);

    if (sched_getaffinity (0, sizeof (set), &set) != 0)
        return juce::SystemStats::getNumCpus() > 1;

    return CPU_COUNT (&set) > 1;
}

// Runs the source through the private processor into the writer, block by block, with the
// processor's look-ahead dropped from the start and flushed out with silence at the end.
RenderOutcome renderBlocks (const RenderJob& job,
                            KeldaroAudioProcessor& processor,
                            ExportFiles& files,
                            std::atomic<float>* progress,
                            const std::function<bool()>& shouldCancel,
                            juce::String& message)
{
    if (job.state.getSize() > 0)
        processor.setStateInformation (job.state.getData(), (int) job.state.getSize());

    if (auto* bypass = processor.apvts.getParameter (ParamIDs::bypass))
        bypass->setValueNotifyingHost (0.0f);

    processor.setNonRealtime (true);
    processor.prepareToPlay (files.sampleRate, blockSize);

    const auto length = files.length;
    const auto latency = (juce::int64) processor.reportedLatency.load();
    const auto total = length + latency;

    // Past the end of the source the blocks are silence that pushes out the look-ahead; the
    // first `latency` frames of the output are dropped.
    ExportPipeline pipeline (outputChannels, blockSize, pipelineBlocksPerChunk, pipelineChunks, hasSecondCpu());
    juce::MidiBuffer midi;

    const auto outcome = pipeline.run (
        { length, total, latency },
        [&] (juce::AudioBuffer<float>& chunk, int frames, juce::int64 position)
        {
            // A mono source is copied to both channels; of more channels the first two are read.
            return files.reader->read (&chunk, 0, frames, position, true, true);
        },
        [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); },
        [&] (const float* const* channels, int frames) { return files.writer->writeFloats (channels, frames); },
        [&] (juce::int64 done) { storeProgress (progress, done, total); },
        shouldCancel);

    switch (outcome)
    {
        case ExportPipeline::Outcome::cancelled:
            return RenderOutcome::cancelled;

        case ExportPipeline::Outcome::readFailed:
        {
            // The helper threads have ended: the reader is this thread's again.
            message = couldNotRead (job.source, AudioFileOpener::getReadFailure (*files.reader));
            return RenderOutcome::failed;
        }

        case ExportPipeline::Outcome::writeFailed:
            message = "Writing failed (disk full?)";
            return RenderOutcome::failed;

        case ExportPipeline::Outcome::finished:
            break;
    }

    if (total == 0)
        storeProgress (progress, 0, 0);

    return RenderOutcome::finished;
}

// Closes the finished file, checks that all of it reached the disk and replaces the target with
// it in one step. On every failure the temporary file is removed and the target left as it was.
bool commitExport (const RenderJob& job, ExportFiles& files, juce::String& message)
{
    // Closing writes the header; the target's stream records any write that failed, closing's
    // included, and the commit checks that and syncs the file before it replaces the target.
    files.writer.reset();

    if (! files.target.commit (message))
        return false;

    message = "Exported " + shownName (job.target);
    return true;
}
} // namespace

bool OfflineRenderer::isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    if (! a.existsAsFile() || ! b.existsAsFile())
        return false;

    // Links and other spellings of one file: same device and inode.
    std::error_code error;
    const auto same = std::filesystem::equivalent (a.getFullPathName().toStdString(),
                                                   b.getFullPathName().toStdString(),
                                                   error);
    return ! error && same;
}

OfflineRenderer::OfflineRenderer()
    : juce::Thread ("KELDARO export")
{
}

OfflineRenderer::~OfflineRenderer()
{
    stopThread (10000);
}

bool OfflineRenderer::start (const RenderJob& newJob, Completion newOnComplete)
{
    if (isThreadRunning())
    {
        if (busy.load())
            return false;

        // The last export has returned and its thread is only finishing.
        waitForThreadToExit (1000);

        if (isThreadRunning())
            return false;
    }

    if (formatManager.getNumKnownFormats() == 0)
        registerAudioFormats (formatManager);

    job.source = newJob.source;
    job.target = newJob.target;

    // JUCE's copy of an empty block hands null pointers to memcpy.
    if (newJob.state.isEmpty())
        job.state.reset();
    else
        job.state = newJob.state;

    onComplete = std::move (newOnComplete);
    progress.store (0.0f);

    processor = std::make_unique<KeldaroAudioProcessor> (false, KeldaroAudioProcessor::UserPresets::notListed);
    busy.store (true);

    if (startThread (juce::Thread::Priority::low))
        return true;

    busy.store (false);
    return false;
}

void OfflineRenderer::run()
{
    juce::String message;

    const auto ok = render (job, *processor, formatManager, &progress,
                            [this] { return threadShouldExit(); }, message);

    // Only copies travel to the message thread: nothing of this renderer is touched there.
    juce::MessageManager::callAsync ([completion = onComplete, ok, message]
                                     {
                                         if (completion)
                                             completion (ok, message);
                                     });
    busy.store (false);
}

bool OfflineRenderer::render (const RenderJob& job,
                              KeldaroAudioProcessor& processor,
                              juce::AudioFormatManager& formats,
                              std::atomic<float>* progress,
                              const std::function<bool()>& shouldCancel,
                              juce::String& message)
{
    ExportFiles files;

    if (! openExport (job, formats, files, message))
        return false;

    switch (renderBlocks (job, processor, files, progress, shouldCancel, message))
    {
        case RenderOutcome::failed:
            return false;

        case RenderOutcome::cancelled:
            message = "Export cancelled";
            return false;

        case RenderOutcome::finished:
            break;
    }

    return commitExport (job, files, message);
}
} // namespace keldaro

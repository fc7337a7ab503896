#include "engine/export/OfflineRenderer.h"

#include "engine/files/AudioFileOpener.h"
#include "engine/files/AudioFormats.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace keldaro
{
namespace
{
constexpr int blockSize = 512;
constexpr int outputChannels = 2;
constexpr int outputBits = 24;
constexpr int outputBytesPerFrame = outputChannels * outputBits / 8;
constexpr int streamBufferSize = 32768;

// The file name as the user sees it: the part of the path after the last separator.
juce::String shownName (const juce::File& file)
{
    return file.getFullPathName().fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}

// Creates a new, empty file beside the target that did not exist before: "song.part.wav", or
// "song.part (2).wav" and so on when that name is taken. Only a file made here is ever deleted
// by the export, so no existing file (the user's own, or the source itself) can be lost.
juce::File claimTemporaryFile (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto base = target.getFileNameWithoutExtension() + ".part";

    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto name = attempt == 1 ? base + ".wav" : base + " (" + juce::String (attempt) + ").wav";
        const auto candidate = folder.getChildFile (name);

        // "x": fails when the name exists, so the file is certainly ours.
        if (auto* handle = std::fopen (candidate.getFullPathName().toRawUTF8(), "wbx"))
        {
            std::fclose (handle);
            return candidate;
        }

        if (! candidate.exists())
            break; // not a name clash: the folder cannot be written
    }

    return {};
}

// JUCE 7 form of a WAV writer made from writer options (rate, channels, bits). Once the
// writer exists it owns the stream.
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream>& stream,
                                                          double sampleRate,
                                                          int numChannels,
                                                          int bitsPerSample)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));

    if (writer != nullptr)
        stream.release();

    return writer;
}

// Byte offset of the sample data of a RIFF/RF64 WAV file, or -1.
juce::int64 findWavDataStart (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return -1;

    char riff[4] = {};
    char wave[4] = {};

    if (in.read (riff, 4) != 4)
        return -1;

    in.readInt(); // the RIFF size, not needed

    if (in.read (wave, 4) != 4)
        return -1;

    if ((std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0) || std::memcmp (wave, "WAVE", 4) != 0)
        return -1;

    for (int chunk = 0; chunk < 64 && ! in.isExhausted(); ++chunk)
    {
        char id[4] = {};

        if (in.read (id, 4) != 4)
            return -1;

        const auto size = (juce::int64) (juce::uint32) in.readInt();

        if (std::memcmp (id, "data", 4) == 0)
            return in.getPosition();

        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            return -1;
    }

    return -1;
}

// The written file, closed and opened again: the writer's last flush and its header happen at
// closing, where no error is reported, so this is the only proof that the whole file is there.
bool isCompleteWav (const juce::File& file, juce::int64 expectedSamples)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr
        || reader->numChannels != (unsigned int) outputChannels
        || reader->bitsPerSample != (unsigned int) outputBits
        || reader->lengthInSamples != expectedSamples)
        return false;

    reader.reset();

    // The header is written last, at the start of the file, and can promise more samples than
    // reached the disk.
    const auto dataStart = findWavDataStart (file);
    return dataStart > 0 && file.getSize() >= dataStart + expectedSamples * outputBytesPerFrame;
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

// The temporary file beside the target, owned: it is deleted when the owner goes, on every
// failure path, unless it was handed over (moved over the target, or left there on purpose).
class TemporaryFile
{
public:
    TemporaryFile() = default;

    ~TemporaryFile()
    {
        if (! handedOver && file != juce::File())
            file.deleteFile();
    }

    TemporaryFile (const TemporaryFile&) = delete;
    TemporaryFile& operator= (const TemporaryFile&) = delete;

    // Returns false when no new file could be made beside the target.
    bool claim (const juce::File& target)
    {
        file = claimTemporaryFile (target);
        return file != juce::File();
    }

    const juce::File& get() const noexcept { return file; }
    void handOver() noexcept { handedOver = true; }

private:
    juce::File file;
    bool handedOver = false;
};

// What an export works with from opening to commit. The writer is declared after the
// temporary file, so it is closed before the file can be deleted.
struct ExportFiles
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Opens the source and a WAV writer on a new temporary file beside the target.
bool openExport (const RenderJob& job, juce::AudioFormatManager& formats, ExportFiles& files, juce::String& message)
{
    auto opened = AudioFileOpener::open (formats, job.source);
    files.reader = std::move (opened.reader);

    if (files.reader == nullptr)
    {
        message = "Could not read " + shownName (job.source)
                  + (opened.reason.isNotEmpty() ? ": " + opened.reason : juce::String());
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

    std::unique_ptr<juce::OutputStream> stream;

    if (files.temporary.claim (job.target))
    {
        auto fileStream = std::make_unique<juce::FileOutputStream> (files.temporary.get(), streamBufferSize);

        if (fileStream->openedOk())
            stream = std::move (fileStream);
    }

    if (stream == nullptr)
    {
        message = "Could not write to " + job.target.getParentDirectory().getFullPathName();
        return false;
    }

    files.writer = createWavWriter (stream, files.sampleRate, outputChannels, outputBits);

    if (files.writer == nullptr)
    {
        message = "Could not create the WAV writer";
        return false;
    }

    return true;
}

enum class RenderOutcome { finished, cancelled, failed };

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
    auto skip = latency;

    juce::AudioBuffer<float> buffer (outputChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return RenderOutcome::cancelled;

        // Past the end of the source the blocks are silence that pushes out the look-ahead.
        const auto count = (int) std::min<juce::int64> (total - position, blockSize);
        buffer.clear();

        if (position < length)
        {
            const auto toRead = (int) std::min<juce::int64> (length - position, count);

            // A mono source is copied to both channels; of more channels the first two are read.
            if (! files.reader->read (&buffer, 0, toRead, position, true, true))
            {
                const auto reason = AudioFileOpener::getReadFailure (*files.reader);
                message = "Could not read " + shownName (job.source) + (reason.isNotEmpty() ? ": " + reason : juce::String());
                return RenderOutcome::failed;
            }
        }

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), outputChannels, count);
        processor.processBlock (block, midi);

        const auto skipped = (int) std::min<juce::int64> (skip, count);
        skip -= skipped;

        if (count > skipped && ! files.writer->writeFromAudioSampleBuffer (block, skipped, count - skipped))
        {
            message = "Writing failed (disk full?)";
            return RenderOutcome::failed;
        }

        storeProgress (progress, position + count, total);
    }

    if (total == 0)
        storeProgress (progress, 0, 0);

    return RenderOutcome::finished;
}

// Closes the finished file, checks that all of it reached the disk and moves it over the
// target. A failed move leaves the temporary file beside the target.
bool commitExport (const RenderJob& job, ExportFiles& files, juce::String& message)
{
    files.writer.reset();

    if (! isCompleteWav (files.temporary.get(), files.length))
    {
        message = "Writing failed (disk full?)";
        return false;
    }

    files.temporary.handOver();

    if (! files.temporary.get().moveFileTo (job.target))
    {
        message = "Could not replace " + job.target.getFullPathName();
        return false;
    }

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

    processor = std::make_unique<KeldaroAudioProcessor> (false);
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

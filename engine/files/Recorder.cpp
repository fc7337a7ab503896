#include "engine/files/Recorder.h"

#include "engine/files/OggVorbisTakeWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace keldaro
{
namespace
{
constexpr int oggQualityIndex = 8; // "256 kbps" in JUCE's list of Ogg Vorbis qualities

// Sits between the threaded writer and the format's writer, on the recorder's thread: counts
// the frames the format writer accepted (JUCE's threaded writer ignores a failed write) and
// puts the take on the disk every so often. Between two writes of the format writer its file
// ends at a whole frame or page. Once the take has failed it writes nothing more.
class TakeWriter : public juce::AudioFormatWriter
{
public:
    // With flushFirst the format writer's flush comes before each commit (the Ogg writer then
    // ends its page).
    TakeWriter (juce::AudioFormatWriter* formatWriter, TakeStream& stream, std::atomic<int64_t>& acceptedFrames,
                bool flushFirst)
        : juce::AudioFormatWriter (nullptr, formatWriter->getFormatName(), formatWriter->getSampleRate(),
                                   (unsigned int) formatWriter->getNumChannels(),
                                   (unsigned int) formatWriter->getBitsPerSample()),
          inner (formatWriter),
          take (stream),
          accepted (acceptedFrames),
          framesPerCommit (std::max (1, (int) (formatWriter->getSampleRate() * Recorder::commitSeconds))),
          flushBeforeCommit (flushFirst)
    {
        // The threaded writer then hands its float data straight to write().
        usesFloatingPointData = true;
    }

    bool write (const int** samples, int numSamples) override
    {
        if (take.hasFailed())
            return false;

        const auto ok = inner->writeFromFloatArrays (reinterpret_cast<const float* const*> (samples),
                                                     inner->getNumChannels(), numSamples);
        if (ok)
            accepted.fetch_add (numSamples);

        framesSinceCommit += numSamples;

        if (framesSinceCommit >= framesPerCommit)
        {
            framesSinceCommit = 0;
            flush();
        }

        return ok && ! take.hasFailed();
    }

    bool flush() override
    {
        if (flushBeforeCommit)
            inner->flush();

        return take.commit();
    }

private:
    std::unique_ptr<juce::AudioFormatWriter> inner;
    TakeStream& take;
    std::atomic<int64_t>& accepted;
    const int framesPerCommit;
    const bool flushBeforeCommit;
    int framesSinceCommit = 0;
};

TakeLayout::Kind layoutKind (int format)
{
    switch (format)
    {
        case Recorder::flac24: return TakeLayout::Kind::flac;
        case Recorder::oggVorbis: return TakeLayout::Kind::ogg;
        default: return TakeLayout::Kind::wav;
    }
}

juce::String failureText (Recorder::Failure failure)
{
    switch (failure)
    {
        case Recorder::Failure::diskFull: return "The disk is full.";
        case Recorder::Failure::fileTooLarge: return "The file reached the largest size this system allows.";
        case Recorder::Failure::none:
        case Recorder::Failure::writeError: break;
    }

    return "The disk could not be written.";
}

// The format's writer on the stream, which it takes over on success; null when the format
// refuses the rate.
std::unique_ptr<juce::AudioFormatWriter> createWriter (int format, juce::OutputStream* stream, double rate, int bits)
{
    if (format == Recorder::oggVorbis)
    {
        auto writer = std::make_unique<OggVorbisTakeWriter> (stream, rate, 2, oggQualityIndex);
        return writer->isOk() ? std::move (writer) : nullptr;
    }

    std::unique_ptr<juce::AudioFormat> audioFormat;

    if (format == Recorder::flac24)
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();

    return std::unique_ptr<juce::AudioFormatWriter> (audioFormat->createWriterFor (stream, rate, 2, bits, {}, 0));
}
} // namespace

Recorder::Recorder()
{
    writerThread.startThread (juce::Thread::Priority::normal);
}

Recorder::~Recorder()
{
    stop();
    writerThread.stopThread (2000);
}

bool Recorder::start (const juce::File& requestedFile, double newSampleRate, int format, juce::String* error)
{
    const auto fail = [error] (const juce::String& message)
    {
        if (error != nullptr)
            *error = message;

        return false;
    };

    stop();

    if (! (newSampleRate > 0.0))
        return fail ("The audio device is not running.");

    const auto folder = requestedFile.getParentDirectory();
    folder.createDirectory();

    // Recordings are named to the second: a name that is taken (an earlier recording, or
    // anything else) is never deleted or appended to.
    auto target = requestedFile;
    int descriptor = -1;

    for (int n = 2; n < 10000; ++n)
    {
        descriptor = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (descriptor >= 0 || errno != EEXIST)
            break;

        target = folder.getChildFile (requestedFile.getFileNameWithoutExtension() + " (" + juce::String (n) + ")"
                                      + requestedFile.getFileExtension());
    }

    if (descriptor < 0)
        return fail ("Could not write to " + folder.getFullPathName());

    takeStatus.failure.store (Failure::none);
    takeStatus.framesOnDisk.store (0);
    framesAccepted.store (0);

    const auto isOgg = format == oggVorbis;
    const auto bits = isOgg ? 16 : 24;
    auto stream = std::make_unique<TakeStream> (descriptor, TakeLayout (layoutKind (format), 2, newSampleRate, bits),
                                                takeStatus);
    auto* take = stream.get();

    // On success the writer owns the stream; on failure it does not.
    auto formatWriter = createWriter (format, stream.get(), newSampleRate, bits);

    if (formatWriter == nullptr)
        return fail ("This format cannot record at " + juce::String (newSampleRate) + " Hz.");

    stream.release();

    // The header is on the disk before the first block is queued: a disk with no room at all
    // refuses the recording here.
    if (! take->commit())
    {
        const auto failure = takeStatus.failure.load();
        formatWriter.reset();
        target.deleteFile();
        takeStatus.failure.store (Failure::none);
        return fail ("Could not write to " + folder.getFullPathName() + ". " + failureText (failure));
    }

    writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (
        new TakeWriter (formatWriter.release(), *take, framesAccepted, isOgg), writerThread, queueFramesAt (newSampleRate));

    file = target;
    sampleRate = newSampleRate;
    samplesWritten.store (0);

    const juce::SpinLock::ScopedLockType lock (writerLock);
    activeWriter.store (writer.get());
    return true;
}

bool Recorder::stop (juce::String* error)
{
    {
        const juce::SpinLock::ScopedLockType lock (writerLock);
        activeWriter.store (nullptr);
    }

    if (writer == nullptr)
        return true;

    // Writes what is still queued on this thread and closes the file.
    writer.reset();

    // A format writer that refused audio without a failed write: the file lacks it all the same.
    if (framesAccepted.load() < samplesWritten.load() && ! hasFailed())
        takeStatus.failure.store (Failure::writeError);

    if (hasFailed())
    {
        if (error != nullptr)
            *error = "Could not write the whole recording to " + file.getFullPathName() + ". " + failureText (getFailure());

        return false;
    }

    return true;
}

void Recorder::write (const float* const* channels, int numSamples)
{
    if (channels == nullptr || numSamples <= 0)
        return;

    // A take that failed records nothing more: its length stays what its file holds.
    if (takeStatus.failure.load (std::memory_order_relaxed) != Failure::none)
        return;

    const juce::SpinLock::ScopedTryLockType lock (writerLock);

    if (! lock.isLocked())
        return;

    if (auto* active = activeWriter.load())
        if (active->write (channels, numSamples))
            samplesWritten.fetch_add (numSamples);
}

int Recorder::queueFramesAt (double rate) noexcept
{
    return std::max (queueFrames, (int) std::ceil (std::min (rate, 1.0e6) * (double) queueFrames / 48000.0));
}

juce::String Recorder::getFileExtension (int format)
{
    switch (format)
    {
        case flac24: return ".flac";
        case oggVorbis: return ".ogg";
        default: return ".wav";
    }
}
} // namespace keldaro

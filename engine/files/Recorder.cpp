#include "engine/files/Recorder.h"

#include <atomic>

namespace keldaro
{
namespace
{
// The file stream of a recording. It forwards everything to the file and remembers any failed
// write, seek or flush, including the last flush when the file is closed, which the format
// writers never check.
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (std::unique_ptr<juce::FileOutputStream> fileStream, std::atomic<bool>& failedFlag)
        : stream (std::move (fileStream)), failed (failedFlag)
    {
    }

    ~CheckedFileStream() override
    {
        stream->flush();
        check (stream->getStatus().wasOk());
    }

    void flush() override
    {
        stream->flush();
        check (stream->getStatus().wasOk());
    }

    bool setPosition (juce::int64 newPosition) override { return check (stream->setPosition (newPosition)); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool write (const void* data, size_t numBytes) override { return check (stream->write (data, numBytes)); }

private:
    bool check (bool ok) noexcept
    {
        if (! ok)
            failed.store (true);

        return ok;
    }

    std::unique_ptr<juce::FileOutputStream> stream;
    std::atomic<bool>& failed;
};

// Sits between the threaded writer and the format's writer and counts the frames the format
// writer accepted: JUCE's threaded writer ignores a failed write.
class CountingWriter : public juce::AudioFormatWriter
{
public:
    CountingWriter (juce::AudioFormatWriter* formatWriter, std::atomic<int64_t>& acceptedFrames)
        : juce::AudioFormatWriter (nullptr, formatWriter->getFormatName(), formatWriter->getSampleRate(),
                                   (unsigned int) formatWriter->getNumChannels(),
                                   (unsigned int) formatWriter->getBitsPerSample()),
          inner (formatWriter),
          accepted (acceptedFrames)
    {
        // The threaded writer then hands its float data straight to write().
        usesFloatingPointData = true;
    }

    bool write (const int** samples, int numSamples) override
    {
        const auto ok = inner->writeFromFloatArrays (reinterpret_cast<const float* const*> (samples),
                                                     inner->getNumChannels(), numSamples);
        if (ok)
            accepted.fetch_add (numSamples);

        return ok;
    }

    bool flush() override { return inner->flush(); }

private:
    std::unique_ptr<juce::AudioFormatWriter> inner;
    std::atomic<int64_t>& accepted;
};

std::unique_ptr<juce::AudioFormat> createFormat (int format)
{
    switch (format)
    {
        case Recorder::flac24: return std::make_unique<juce::FlacAudioFormat>();
        case Recorder::oggVorbis: return std::make_unique<juce::OggVorbisAudioFormat>();
        default: return std::make_unique<juce::WavAudioFormat>();
    }
}

constexpr int fileBufferBytes = 32768;
constexpr int oggQualityIndex = 8; // "256 kbps"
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

    for (int n = 2; target.exists(); ++n)
        target = folder.getChildFile (requestedFile.getFileNameWithoutExtension() + " (" + juce::String (n) + ")"
                                      + requestedFile.getFileExtension());

    auto fileStream = std::make_unique<juce::FileOutputStream> (target, fileBufferBytes);

    // A stream that does not start at 0 opened a file that appeared meanwhile: leave it alone.
    if (fileStream->failedToOpen() || fileStream->getPosition() != 0)
        return fail ("Could not write to " + folder.getFullPathName());

    streamFailed.store (false);
    framesAccepted.store (0);

    auto stream = std::make_unique<CheckedFileStream> (std::move (fileStream), streamFailed);
    const auto isOgg = format == oggVorbis;
    auto audioFormat = createFormat (format);

    // On success the writer owns the stream; on failure it does not.
    std::unique_ptr<juce::AudioFormatWriter> formatWriter (
        audioFormat->createWriterFor (stream.get(), newSampleRate, 2, isOgg ? 16 : 24, {}, isOgg ? oggQualityIndex : 0));

    if (formatWriter == nullptr)
        return fail ("This format cannot record at " + juce::String (newSampleRate) + " Hz.");

    stream.release();

    writer = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (
        new CountingWriter (formatWriter.release(), framesAccepted), writerThread, queueFrames);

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

    if (framesAccepted.load() < samplesWritten.load() || streamFailed.load())
    {
        if (error != nullptr)
            *error = "Could not write the whole recording to " + file.getFullPathName() + ". The disk may be full.";

        return false;
    }

    return true;
}

void Recorder::write (const float* const* channels, int numSamples)
{
    if (channels == nullptr || numSamples <= 0)
        return;

    const juce::SpinLock::ScopedTryLockType lock (writerLock);

    if (! lock.isLocked())
        return;

    if (auto* active = activeWriter.load())
        if (active->write (channels, numSamples))
            samplesWritten.fetch_add (numSamples);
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

#pragma once

#include "engine/files/TakeStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace keldaro
{
// Records what the program plays. The processor offers every output block on the audio thread;
// while a recording runs the block is queued and the "KELDARO recorder" thread writes it to
// disk. The source bar starts and stops recordings on the message thread.
//
// The file is readable at every moment: about twice a second the recorder's thread puts what
// it has on the disk and makes the header say so (TakeStream), so a take cut off by a kill or
// a crash loses at most its last second. A write that fails ends the take at once, with a
// header that matches what the file holds; the recording then records nothing more until it is
// stopped, and getFailure says why.
class Recorder
{
public:
    enum Format
    {
        wav24 = 0,
        flac24 = 1,
        oggVorbis = 2
    };

    Recorder();
    ~Recorder();

    // Message thread. Starts a stereo recording at the given rate; any running recording is
    // finished first. An existing file is never touched: when the name is taken, the recording
    // gets the next free name "name (2).ext", and `file` names it. On failure the recorder
    // stays idle and the reason goes to *error (when not null).
    bool start (const juce::File& file, double sampleRate, int format, juce::String* error);

    // Message thread. Finishes the current recording, if any. Returns false, with the reason in
    // *error (when not null), when the file did not receive everything that was queued for it
    // (a full disk, for instance).
    bool stop (juce::String* error = nullptr);

    using Failure = TakeStream::Failure;

    // Why the current (or last) recording could not be written to its end; Failure::none while
    // all is well. Any thread.
    Failure getFailure() const noexcept { return takeStatus.failure.load(); }
    bool hasFailed() const noexcept { return getFailure() != Failure::none; }

    // What the file of the current (or last) recording holds on the disk as it stands.
    double getSecondsOnDisk() const noexcept
    {
        return sampleRate > 0.0 ? (double) takeStatus.framesOnDisk.load() / sampleRate : 0.0;
    }

    // Audio thread: offers one block of two channels; never waits. The block is dropped when a
    // start or stop holds the lock or when the queue has no room for all of it.
    void write (const float* const* channels, int numSamples);

    static juce::String getFileExtension (int format);

    bool isRecording() const noexcept { return activeWriter.load() != nullptr; }

    // Length of the current (or last) recording, from what was queued.
    double getLengthInSeconds() const noexcept
    {
        return sampleRate > 0.0 ? (double) samplesWritten.load() / sampleRate : 0.0;
    }

    // The queue between the audio thread and the recorder's thread: 65536 frames, about 1.4 s at
    // 48 kHz, and as long a time at higher rates, since the recorder's thread waits for the disk
    // twice a second.
    static constexpr int queueFrames = 65536;
    static int queueFramesAt (double sampleRate) noexcept;

    // How often the recorder's thread puts the take on the disk: every half second of audio.
    static constexpr double commitSeconds = 0.5;

    juce::TimeSliceThread writerThread { "KELDARO recorder" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;
    std::atomic<juce::AudioFormatWriter::ThreadedWriter*> activeWriter { nullptr };
    juce::SpinLock writerLock;
    std::atomic<int64_t> samplesWritten { 0 };
    double sampleRate = 0.0;
    juce::File file;

private:
    // Frames the format writer of the current recording took, written by the writer thread
    // (and by stop, which drains the queue) and checked by stop; what reached the disk.
    std::atomic<int64_t> framesAccepted { 0 };
    TakeStream::Status takeStatus;

    JUCE_DECLARE_NON_COPYABLE (Recorder)
};
} // namespace keldaro

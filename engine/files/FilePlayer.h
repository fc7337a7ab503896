#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/files/WatchedReader.h"

#include <atomic>
#include <memory>

namespace keldaro
{
// Plays an audio file in place of the device input: the source bar drives it on the message
// thread, the processor pulls its output on the audio thread. The file is read ahead on the
// "KELDARO file reader" thread, and the transport resamples it to the device's rate. The file
// is read through the descriptor opened at load: moved, renamed or deleted meanwhile, it plays
// on whole.
class FilePlayer
{
public:
    FilePlayer();
    ~FilePlayer();

    // Opens the file and puts it at its start, stopped. On failure the previous file, its
    // position and its play state stay, and the reason goes to *error (when not null).
    bool load (const juce::File& file, juce::String* error);

    void play();
    void stop();
    void stopAndRewind();
    void setPosition (double seconds);
    void setLooping (bool shouldLoop);
    double getLengthInSeconds() const;

    // Whether a read of the loaded file has failed since the last takeReadFailure (it was cut
    // short, or can no longer be read at all). The transport goes on meanwhile, giving silence:
    // the file is not read again until play. The caller stops it, then takes the failure.
    bool hasReadFailure() const noexcept;

    // "Could not read take.wav: " and why, when a read has failed since the last call; "" otherwise.
    juce::String takeReadFailure();

    // The rate the transport was prepared with; 0 until prepareToPlay.
    double getSampleRate() const noexcept { return preparedRate.load(); }

    // Called where the processor's own prepare and release run.
    void prepareToPlay (int samplesPerBlock, double sampleRate);
    void releaseResources();

    // Audio thread: the player's output replaces the first numChannels channels of the buffer.
    void render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);

    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readThread { "KELDARO file reader" };
    juce::AudioTransportSource transport;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::File loadedFile;
    std::atomic<int> fileChannels { 0 };
    bool looping = true;
    std::atomic<bool> prepared { false };
    bool useReadAhead = true;

    static constexpr int readAheadSamples = 32768;

private:
    std::atomic<double> preparedRate { 0.0 };
    WatchedReader* watchedReader = nullptr; // the loaded file's, owned by readerSource

    JUCE_DECLARE_NON_COPYABLE (FilePlayer)
};
} // namespace keldaro

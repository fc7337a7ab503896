#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace keldaro
{
// Stands in for a reader that is read on one thread (the file player's read-ahead, or the audio
// thread) while another wants to know whether its reads still work: the first read that fails
// is kept, with the reader's reason, for the message thread to take. From then on the file is
// not read again (every read gives silence and fails) until readAgain: the reads after a
// failure would fail the same, each working its reason out anew, and tell it again. Everything
// else is the wrapped reader's.
class WatchedReader : public juce::AudioFormatReader
{
public:
    explicit WatchedReader (std::unique_ptr<juce::AudioFormatReader> reader);
    ~WatchedReader() override;

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    juce::AudioChannelSet getChannelLayout() override;

    // Whether a read has failed that takeFailure has not yet told. Any thread.
    bool hasFailed() const noexcept { return untold.load(); }

    // Why a read failed ("the file was cut short while it was read: ..."), once; "" when none
    // has failed since the last call. Any thread.
    juce::String takeFailure();

    // The file is read again from the next read on (it is played anew). Any thread.
    void readAgain() noexcept { failed.store (false); }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::atomic<bool> failed { false };  // no read reaches the file until readAgain
    std::atomic<bool> untold { false };  // ... and takeFailure has not told it yet
    std::mutex lock;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE (WatchedReader)
};
} // namespace keldaro

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace keldaro
{
// Stands in for a reader that is read on one thread (the file player's read-ahead, or the audio
// thread) while another wants to know whether its reads still work: the first read that fails
// is kept, with the reader's reason, for the message thread to take. Everything else is the
// wrapped reader's.
class WatchedReader : public juce::AudioFormatReader
{
public:
    explicit WatchedReader (std::unique_ptr<juce::AudioFormatReader> reader);
    ~WatchedReader() override;

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    juce::AudioChannelSet getChannelLayout() override;

    // Whether a read has failed since the last takeFailure. Any thread.
    bool hasFailed() const noexcept { return failed.load(); }

    // Why a read failed ("the file was cut short while it was read: ..."), once; "" when none has
    // failed since the last call. Any thread.
    juce::String takeFailure();

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::atomic<bool> failed { false };
    std::mutex lock;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE (WatchedReader)
};
} // namespace keldaro

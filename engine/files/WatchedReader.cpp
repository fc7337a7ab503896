#include "engine/files/WatchedReader.h"

#include "engine/files/AudioFileOpener.h"

#include <utility>

namespace keldaro
{
WatchedReader::WatchedReader (std::unique_ptr<juce::AudioFormatReader> wrapped)
    : juce::AudioFormatReader (nullptr, wrapped->getFormatName()),
      reader (std::move (wrapped))
{
    sampleRate = reader->sampleRate;
    bitsPerSample = reader->bitsPerSample;
    lengthInSamples = reader->lengthInSamples;
    numChannels = reader->numChannels;
    usesFloatingPointData = reader->usesFloatingPointData;
    metadataValues = reader->metadataValues;
}

WatchedReader::~WatchedReader() = default;

bool WatchedReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                 juce::int64 startSampleInFile, int numSamples)
{
    const auto ok = reader->readSamples (destSamples, numDestChannels, startOffsetInDestBuffer,
                                         startSampleInFile, numSamples);

    // Only the first failure is kept: the ones after it say the same.
    if (! ok && ! failed.load())
    {
        auto reason = AudioFileOpener::getReadFailure (*reader);

        if (reason.isEmpty())
            reason = "the audio at sample " + juce::String (startSampleInFile) + " cannot be read";

        const std::lock_guard<std::mutex> guard (lock);
        failure = std::move (reason);
        failed.store (true);
    }

    return ok;
}

juce::AudioChannelSet WatchedReader::getChannelLayout()
{
    return reader->getChannelLayout();
}

juce::String WatchedReader::takeFailure()
{
    if (! failed.load())
        return {};

    const std::lock_guard<std::mutex> guard (lock);
    failed.store (false);
    return std::exchange (failure, {});
}
} // namespace keldaro

/*
 * Forwards reads to a wrapped reader until one fails; from then on reads give silence and return
 * false without reaching it. The failing read stores a reason under the mutex, and takeFailure
 * hands it over once.
 */
#include "engine/files/WatchedReader.h"

#include "engine/files/AudioFileOpener.h"

#include <algorithm>
#include <utility>

namespace keldaro
{
// The base is built before the `reader` member, so the name is read while `wrapped` still owns its
// object. The null stream leaves the base nothing to delete.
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
    if (failed.load())
    {
        // Zero bits mean silence whether the caller takes the samples as ints or floats.
        for (int channel = 0; channel < numDestChannels; ++channel)
            if (destSamples[channel] != nullptr)
                std::fill_n (destSamples[channel] + startOffsetInDestBuffer, numSamples, 0);

        return false;
    }

    const auto ok = reader->readSamples (destSamples, numDestChannels, startOffsetInDestBuffer,
                                         startSampleInFile, numSamples);

    if (! ok)
    {
        auto reason = AudioFileOpener::getReadFailure (*reader);

        if (reason.isEmpty())
            reason = "the audio at sample " + juce::String (startSampleInFile) + " cannot be read";

        const std::lock_guard<std::mutex> guard (lock);
        failure = std::move (reason);
        failed.store (true);
        // Set after the text is stored, so whoever sees it finds the reason.
        untold.store (true);
    }

    return ok;
}

juce::AudioChannelSet WatchedReader::getChannelLayout()
{
    return reader->getChannelLayout();
}

juce::String WatchedReader::takeFailure()
{
    // Polling without news takes no lock.
    if (! untold.load())
        return {};

    const std::lock_guard<std::mutex> guard (lock);
    // Only the message is used up; `failed` stays set.
    untold.store (false);
    return std::exchange (failure, {});
}
} // namespace keldaro

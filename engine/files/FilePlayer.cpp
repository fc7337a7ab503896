#include "engine/files/FilePlayer.h"

#include "engine/files/AudioFileOpener.h"
#include "engine/files/AudioFormats.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
FilePlayer::FilePlayer()
{
    registerAudioFormats (formatManager);
    readThread.startThread (juce::Thread::Priority::normal);
}

FilePlayer::~FilePlayer()
{
    transport.setSource (nullptr);
    watchedReader = nullptr;
    readerSource.reset();
    readThread.stopThread (2000);
}

bool FilePlayer::load (const juce::File& file, juce::String* error)
{
    if (! file.existsAsFile())
    {
        if (error != nullptr)
            *error = "File not found: " + file.getFullPathName();

        return false;
    }

    auto opened = AudioFileOpener::open (formatManager, file);
    auto& reader = opened.reader;

    // A damaged file, a pipe or a device (never opened: a pipe would wait) says why.
    if (reader == nullptr && opened.reason.isNotEmpty())
    {
        if (error != nullptr)
            *error = "Could not read " + file.getFileName() + ": " + opened.reason;

        return false;
    }

    // A reader without channels or without a rate cannot be played.
    if (reader == nullptr || reader->numChannels == 0 || ! (reader->sampleRate > 0.0))
    {
        if (error != nullptr)
            *error = "\"" + file.getFileName() + "\" is not a supported audio file.\n"
                     + "Supported: " + formatManager.getWildcardForAllFormats().replace (";", "  ");

        return false;
    }

    const auto channels = (int) reader->numChannels;
    const auto fileRate = reader->sampleRate;

    // Watched, so that a read that fails on the read-ahead thread is told, not played as silence.
    auto* watched = new WatchedReader (std::move (reader));
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (watched, true);
    newSource->setLooping (looping);

    transport.stop();
    transport.setSource (newSource.get(),
                         useReadAhead ? readAheadSamples : 0,
                         useReadAhead ? &readThread : nullptr,
                         fileRate,
                         std::min (channels, 2));

    // The transport has let go of the old source: it may go now.
    readerSource = std::move (newSource);
    watchedReader = watched;
    loadedFile = file;
    fileChannels.store (channels);
    return true;
}

bool FilePlayer::hasReadFailure() const noexcept
{
    return watchedReader != nullptr && watchedReader->hasFailed();
}

juce::String FilePlayer::takeReadFailure()
{
    if (watchedReader == nullptr)
        return {};

    const auto failure = watchedReader->takeFailure();
    return failure.isEmpty() ? juce::String() : "Could not read " + loadedFile.getFileName() + ": " + failure;
}

void FilePlayer::play()
{
    if (readerSource == nullptr)
        return;

    // A file that has played to its end starts over.
    if (! looping && transport.getCurrentPosition() >= getLengthInSeconds() - 0.01)
        transport.setPosition (0.0);

    // A file whose read failed is read again: what is left of it plays.
    if (watchedReader != nullptr)
        watchedReader->readAgain();

    transport.start();
}

void FilePlayer::stop()
{
    transport.stop();
}

void FilePlayer::stopAndRewind()
{
    transport.stop();

    if (preparedRate.load() > 0.0)
        transport.setPosition (0.0);
}

void FilePlayer::setPosition (double seconds)
{
    if (std::isnan (seconds) || ! (preparedRate.load() > 0.0))
        return;

    const auto length = getLengthInSeconds();
    transport.setPosition (juce::jlimit (0.0, std::max (length, 0.0), seconds));
}

void FilePlayer::setLooping (bool shouldLoop)
{
    looping = shouldLoop;

    if (readerSource != nullptr)
        readerSource->setLooping (shouldLoop);
}

double FilePlayer::getLengthInSeconds() const
{
    // The transport assumes 44.1 kHz until it is prepared.
    return preparedRate.load() > 0.0 ? transport.getLengthInSeconds() : 0.0;
}

void FilePlayer::prepareToPlay (int samplesPerBlock, double sampleRate)
{
    transport.prepareToPlay (samplesPerBlock, sampleRate);
    preparedRate.store (sampleRate);
    prepared.store (true);
}

void FilePlayer::releaseResources()
{
    // Cleared first, so that a block pulled meanwhile never reaches released sources.
    prepared.store (false);
    transport.releaseResources();
}

void FilePlayer::render (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    const auto channels = juce::jlimit (0, buffer.getNumChannels(), numChannels);
    const auto samples = juce::jlimit (0, buffer.getNumSamples(), numSamples);

    if (channels == 0 || samples == 0)
        return;

    for (int c = 0; c < channels; ++c)
        buffer.clear (c, 0, samples);

    if (prepared.load())
    {
        // A view of the first channels; it refers to the buffer's memory and allocates nothing.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, samples);
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&view, 0, samples));
    }

    if (channels > 1 && fileChannels.load() == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, samples);
}
} // namespace keldaro

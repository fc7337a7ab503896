/*
 * Opens one audio file through AudioFileOpener, reads it front to back in stereo blocks, then
 * makes up to three extra reads at the middle, near the end and past the end. A refused file
 * returns early with opened still false and the opener's reason. A failed block also returns
 * early, with readFailed set and framesRead counting just the blocks before it, while a failure in
 * the extra reads sets readFailed alone.
 */
#include "tests/engine/files/ReadWholeFile.h"

#include "engine/files/AudioFileOpener.h"

#include <algorithm>

namespace keldaro::test
{
WholeRead readWholeFile (juce::AudioFormatManager& formats, const juce::File& file, juce::int64 maxFrames)
{
    WholeRead result;
    auto opened = AudioFileOpener::open (formats, file);
    result.reason = opened.reason;

    if (opened.reader == nullptr)
        return result;

    auto& reader = *opened.reader;
    result.opened = true;
    result.length = reader.lengthInSamples;
    result.channels = (int) reader.numChannels;
    result.sampleRate = reader.sampleRate;

    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto end = std::min (reader.lengthInSamples, maxFrames);

    for (juce::int64 position = 0; position < end; position += blockSize)
    {
        // The last block is cut to what is left: 1000 frames are read as 512 and then 488, so
        // framesRead ends at exactly 1000.
        const auto count = (int) std::min<juce::int64> (blockSize, end - position);
        buffer.clear();

        if (! reader.read (&buffer, 0, count, position, true, true))
        {
            result.readFailed = true;
            result.reason = AudioFileOpener::getReadFailure (reader);
            return result;
        }

        result.framesRead += count;
    }

    // Seeks back into the file and past its end, as the player's position changes do.
    for (const auto position : { reader.lengthInSamples / 2, reader.lengthInSamples - blockSize / 2,
                                 reader.lengthInSamples + 10 })
        if (position >= 0 && position < maxFrames && ! reader.read (&buffer, 0, blockSize, position, true, true))
            result.readFailed = true;

    return result;
}
} // namespace keldaro::test

/*
 * Decodes Ogg Opus audio from a JUCE input stream and hands it out as 32-bit float samples at 48
 * kHz. createReaderFor wraps the stream in a reader, whose constructor opens it through three
 * callbacks and sets the format fields that callers rely on. Reads are then served from one
 * decoded chunk kept between calls, which is replaced when the wanted position falls outside it.
 * The chunk's start, size and channel count describe the shared buffer and must change together
 * with it.
 */
#include "engine/files/OpusAudioFormat.h"

#include "engine/files/AudioFileOpener.h"

#include <opusfile.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace keldaro
{
namespace
{
constexpr double opusSampleRate = 48000.0;

// The longest packet Opus allows is 120 ms, i.e. 5760 frames at 48 kHz.
constexpr int maxFramesPerPacket = 5760;

int readFromStream (void* stream, unsigned char* ptr, int numBytes)
{
    return static_cast<juce::InputStream*> (stream)->read (ptr, numBytes);
}

// Follows the fseek convention that opusfile expects: 0 on success, -1 on failure. Seeking from
// the end needs a known length, so a stream that reports a negative total refuses it.
int seekInStream (void* stream, opus_int64 offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);
    juce::int64 target = 0;

    switch (whence)
    {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = in->getPosition() + offset; break;
        case SEEK_END:
        {
            const auto total = in->getTotalLength();

            if (total < 0)
                return -1;

            target = total + offset;
            break;
        }
        default: return -1;
    }

    if (target < 0)
        return -1;

    return in->setPosition (target) ? 0 : -1;
}

opus_int64 tellStream (void* stream)
{
    return static_cast<juce::InputStream*> (stream)->getPosition();
}

// Owns the opusfile handle, while the base class owns the stream. The destructor body runs before
// the base destructor, so the handle is freed while its stream still exists.
class OpusReader : public juce::AudioFormatReader
{
public:
    explicit OpusReader (juce::InputStream* in)
        : juce::AudioFormatReader (in, "Opus file")
    {
        // No close function: the stream belongs to this reader's base class.
        const OpusFileCallbacks callbacks { readFromStream, seekInStream, tellStream, nullptr };
        int error = 0;
        opusFile = op_open_callbacks (in, &callbacks, nullptr, 0, &error);

        if (opusFile == nullptr)
            return;

        // Passing -1 asks for the length of the whole stream, across all its links. opusfile gives
        // a negative result when the stream cannot seek, and such a stream is refused here because
        // readers need a fixed length.
        const auto total = op_pcm_total (opusFile, -1);
        const auto channels = op_channel_count (opusFile, -1);

        if (total < 0 || channels <= 0)
        {
            op_free (opusFile);
            opusFile = nullptr;
            return;
        }

        sampleRate = opusSampleRate;
        numChannels = (unsigned int) channels;
        lengthInSamples = (juce::int64) total;
        bitsPerSample = 32;
        usesFloatingPointData = true;

        // A later link with more channels still decodes: opusfile then hands over fewer frames
        // per call.
        decoded.resize ((size_t) maxFramesPerPacket * (size_t) std::max (channels, 2));
    }

    ~OpusReader() override
    {
        if (opusFile != nullptr)
            op_free (opusFile);
    }

    bool isOpen() const noexcept { return opusFile != nullptr; }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        auto position = startSampleInFile;
        auto offset = startOffsetInDestBuffer;
        auto remaining = numSamples;

        while (remaining > 0)
        {
            // With a chunk of 960 frames starting at 960, a read of 1000 at 1500 gets inChunk =
            // 540 and count = 420, then goes round again at 1920. Before the first decode
            // chunkFrames is 0, so no position matches.
            if (position < chunkStart || position >= chunkStart + chunkFrames)
                if (! decodeChunkAt (position))
                    break;

            const auto inChunk = (int) (position - chunkStart);
            const auto count = std::min (remaining, chunkFrames - inChunk);

            for (int c = 0; c < numDestChannels; ++c)
            {
                // The base class passes int pointers, but usesFloatingPointData promises that they
                // hold floats. A null destination is a channel the caller does not want.
                auto* dest = reinterpret_cast<float*> (destSamples[c]);

                if (dest == nullptr)
                    continue;

                dest += offset;

                if (c < chunkChannels)
                {
                    // Frames are interleaved: channel 1 of frame 540 in a stereo chunk is at 540 *
                    // 2 + 1 = 1081.
                    const auto* src = decoded.data() + (size_t) inChunk * (size_t) chunkChannels + (size_t) c;

                    for (int i = 0; i < count; ++i)
                        dest[i] = src[(size_t) i * (size_t) chunkChannels];
                }
                else
                {
                    std::memset (dest, 0, (size_t) count * sizeof (float));
                }
            }

            position += count;
            offset += count;
            remaining -= count;
        }

        // Past the end, or a stream that can no longer be decoded: silence.
        if (remaining > 0)
            for (int c = 0; c < numDestChannels; ++c)
                if (destSamples[c] != nullptr)
                    std::memset (destSamples[c] + offset, 0, (size_t) remaining * sizeof (float));

        return true;
    }

private:
    // Decodes the packet that holds the given sample into `decoded`; false at the end or on an
    // error.
    bool decodeChunkAt (juce::int64 position)
    {
        // Emptied first, because a failed decode may already have overwritten the buffer and the
        // old range must not match it.
        chunkFrames = 0;

        if (position < 0 || position >= lengthInSamples)
            return false;

        // Consecutive reads continue where the decoder stands and skip the seek.
        if (position != decodePosition)
        {
            if (op_pcm_seek (opusFile, position) != 0)
                return false;

            decodePosition = position;
        }

        for (;;)
        {
            int link = 0;
            // The size passed is the count of floats in the buffer, whereas the result counts
            // frames per channel.
            const auto frames = op_read_float (opusFile, decoded.data(), (int) decoded.size(), &link);

            if (frames == OP_HOLE)
                continue; // a gap in the data: opusfile goes on after it

            if (frames <= 0)
                return false;

            // Asked again for each chunk, since links of a chained file can differ in channel
            // count.
            chunkChannels = std::max (1, op_channel_count (opusFile, link));
            // Taken before decodePosition moves on to the frame after this chunk.
            chunkStart = decodePosition;
            chunkFrames = frames;
            decodePosition += frames;
            return true;
        }
    }

    OggOpusFile* opusFile = nullptr;
    // Interleaved samples of the current chunk. Mono and stereo files both get 5760 * 2 = 11520
    // floats.
    std::vector<float> decoded;
    juce::int64 decodePosition = 0;
    juce::int64 chunkStart = 0;
    int chunkFrames = 0;
    int chunkChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpusReader)
};
} // namespace

OpusAudioFormat::OpusAudioFormat() : juce::AudioFormat ("Opus file", ".opus") {}
OpusAudioFormat::~OpusAudioFormat() = default;

juce::Array<int> OpusAudioFormat::getPossibleSampleRates() { return { 48000 }; }
juce::Array<int> OpusAudioFormat::getPossibleBitDepths() { return { 32 }; }
bool OpusAudioFormat::canDoStereo() { return true; }
bool OpusAudioFormat::canDoMono() { return true; }
bool OpusAudioFormat::isCompressed() { return true; }

bool OpusAudioFormat::canHandleFile (const juce::File& file)
{
    return juce::AudioFormat::canHandleFile (file) && AudioFileOpener::describeNonRegularFile (file).isEmpty();
}

juce::AudioFormatReader* OpusAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                           bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // From here the reader owns the stream and would delete it on destruction.
    auto reader = std::make_unique<OpusReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    // Detaching the stream before the reader is destroyed leaves it with the caller, as the flag
    // asks.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* OpusAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                           const juce::StringPairArray&, int)
{
    return nullptr;
}
} // namespace keldaro

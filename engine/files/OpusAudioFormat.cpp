#include "engine/files/OpusAudioFormat.h"

#include "engine/files/AudioFileOpener.h"
#include "engine/files/CheckedAudioReader.h"
#include "engine/files/DescriptorInputStream.h"
#include "engine/files/OggPages.h"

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

// No close function: the stream belongs to the reader's base class.
const OpusFileCallbacks callbacks { readFromStream, seekInStream, tellStream, nullptr };

// Why opusfile refused a stream; "" when it is no Ogg Opus stream at all.
juce::String describeOpenError (int error)
{
    switch (error)
    {
        case OP_ENOTFORMAT: return {};
        case OP_EREAD: return "the file cannot be read";
        case OP_EBADHEADER: return "it cannot be decoded (its Opus headers are damaged)";
        case OP_EVERSION: return "it cannot be decoded (an unknown Opus version)";
        case OP_EBADLINK:
        case OP_EBADTIMESTAMP: return "it cannot be decoded (its Ogg stream is damaged)";
        case OP_EIMPL: return "it cannot be decoded (a feature opusfile does not have)";
        default: return "it cannot be decoded (opusfile error " + juce::String (error) + ")";
    }
}

class OpusReader : public CheckedAudioReader
{
public:
    explicit OpusReader (juce::InputStream* in)
        : CheckedAudioReader (in, "Opus file")
    {
    }

    ~OpusReader() override
    {
        if (opusFile != nullptr)
            op_free (opusFile);
    }

    // Opens the stream; on failure, the reason ("" when it is no Ogg Opus stream).
    bool open (juce::String& reason)
    {
        openedLength = input->getTotalLength();
        int error = 0;
        opusFile = op_open_callbacks (input, &callbacks, nullptr, 0, &error);

        if (opusFile == nullptr)
        {
            reason = describeOpenError (error);
            return false;
        }

        const auto total = op_pcm_total (opusFile, -1);
        const auto channels = op_channel_count (opusFile, -1);

        if (channels <= 0)
        {
            reason = "the header is inconsistent: its channel count is zero";
            return false;
        }

        if (total < 0)
        {
            reason = "the length of its audio cannot be found";
            return false;
        }

        sampleRate = opusSampleRate;
        numChannels = (unsigned int) channels;
        lengthInSamples = (juce::int64) total;
        bitsPerSample = 32;
        usesFloatingPointData = true;

        // A later link with more channels still decodes: opusfile then hands over fewer frames
        // per call.
        decoded.resize ((size_t) maxFramesPerPacket * (size_t) std::max (channels, 2));

        // opusfile takes the length from the last whole page: a file that ends inside a page was
        // cut short, even though what is left decodes. A recording stopped on the way keeps to
        // whole pages.
        if (OggPages::findTail (*input).ending == OggPages::Ending::insidePage)
        {
            reason = "the file is cut short: its last Ogg page is incomplete";
            return false;
        }

        // And the length that page gives must be there.
        if (lengthInSamples > 0 && ! decodeChunkAt (lengthInSamples - 1))
        {
            reason = "the file is cut short: its audio ends before the " + juce::String (lengthInSamples)
                     + " samples its last page gives";
            return false;
        }

        return true;
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        auto position = startSampleInFile;
        auto offset = startOffsetInDestBuffer;
        auto remaining = numSamples;
        auto ok = true;

        while (remaining > 0 && position < lengthInSamples)
        {
            if (position < 0 || position < chunkStart || position >= chunkStart + chunkFrames)
            {
                if (position < 0 || ! decodeChunkAt (position))
                {
                    // Within the file, the audio should be there.
                    if (position >= 0)
                    {
                        failure = describeFailure (position);
                        ok = false;
                    }

                    break;
                }
            }

            const auto inChunk = (int) (position - chunkStart);
            const auto count = (int) std::min<juce::int64> (std::min (remaining, chunkFrames - inChunk),
                                                              lengthInSamples - position);

            for (int c = 0; c < numDestChannels; ++c)
            {
                auto* dest = reinterpret_cast<float*> (destSamples[c]);

                if (dest == nullptr)
                    continue;

                dest += offset;

                if (c < chunkChannels)
                {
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

        return ok;
    }

private:
    // Decodes the packet that holds the given sample into `decoded`; false at the end or on an
    // error.
    bool decodeChunkAt (juce::int64 position)
    {
        chunkFrames = 0;
        chunkStart = 0;
        lastError = 0;

        if (position < 0 || position >= lengthInSamples)
            return false;

        if (position != decodePosition)
        {
            if (const auto result = op_pcm_seek (opusFile, position); result != 0)
            {
                lastError = result;
                decodePosition = -1;
                return false;
            }

            decodePosition = position;
        }

        for (;;)
        {
            int link = 0;
            const auto frames = op_read_float (opusFile, decoded.data(), (int) decoded.size(), &link);

            if (frames == OP_HOLE)
                continue; // a gap in the data: opusfile goes on after it

            if (frames <= 0)
            {
                lastError = frames;
                decodePosition = -1;
                return false;
            }

            chunkChannels = std::max (1, op_channel_count (opusFile, link));
            chunkStart = decodePosition;
            chunkFrames = frames;
            decodePosition += frames;
            return true;
        }
    }

    // Why the audio at `position` could not be decoded: the file cannot be read any more, or
    // was cut short since it was opened (then where its audio ends now), or the stream is
    // damaged there.
    juce::String describeFailure (juce::int64 position)
    {
        if (auto readFailure = DescriptorInputStream::describeReadFailure (input); readFailure.isNotEmpty())
            return readFailure;

        auto* descriptor = dynamic_cast<DescriptorInputStream*> (input);

        const auto now = input->getTotalLength();

        if (now >= 0 && now < openedLength)
        {
            // What opusfile makes of the file as it is now, through a second stream on it.
            juce::int64 end = 0;

            if (descriptor != nullptr)
            {
                auto clone = descriptor->clone();
                int error = 0;

                // The probe closes the clone when it goes; when it cannot open, the clone is ours.
                if (auto* probe = op_open_callbacks (clone.get(), &probeCallbacks, nullptr, 0, &error))
                {
                    clone.release();
                    end = std::max<juce::int64> (0, op_pcm_total (probe, -1));
                    op_free (probe);
                }
            }

            return "the file was cut short while it was read: its audio now ends at sample "
                   + juce::String (juce::jlimit<juce::int64> (0, lengthInSamples, end)) + " of "
                   + juce::String (lengthInSamples);
        }

        if (lastError == 0 || lastError == OP_EOF)
            return "the audio ends at sample " + juce::String (position) + " of " + juce::String (lengthInSamples);

        return "it cannot be decoded (its Ogg stream is damaged at sample " + juce::String (position) + ")";
    }

    // For a second stream that the probe owns and deletes.
    static int closeStream (void* stream)
    {
        delete static_cast<juce::InputStream*> (stream);
        return 0;
    }

    static constexpr OpusFileCallbacks probeCallbacks { readFromStream, seekInStream, tellStream, closeStream };

    OggOpusFile* opusFile = nullptr;
    std::vector<float> decoded;
    juce::int64 openedLength = 0;
    juce::int64 decodePosition = 0;
    juce::int64 chunkStart = 0;
    int chunkFrames = 0;
    int chunkChannels = 0;
    int lastError = 0;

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
    juce::String reason;
    return openReader (sourceStream, deleteStreamIfOpeningFails, reason).release();
}

std::unique_ptr<juce::AudioFormatReader> OpusAudioFormat::openReader (juce::InputStream* sourceStream,
                                                                      bool deleteStreamIfOpeningFails,
                                                                      juce::String& reason)
{
    if (sourceStream == nullptr)
        return {};

    auto reader = std::make_unique<OpusReader> (sourceStream);

    if (reader->open (reason))
        return reader;

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return {};
}

juce::AudioFormatWriter* OpusAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                           const juce::StringPairArray&, int)
{
    return nullptr;
}
} // namespace keldaro

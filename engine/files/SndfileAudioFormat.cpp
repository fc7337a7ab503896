#include "engine/files/SndfileAudioFormat.h"

#include "engine/files/AudioFileOpener.h"

#include <sndfile.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace keldaro
{
namespace
{
// ---------------------------------------------------------------------------------------------
// libsndfile reads through the reader's own stream.

// What libsndfile sees of the reader's stream: all of it, or its first `length` bytes.
struct StreamView
{
    juce::InputStream* in = nullptr;
    juce::int64 length = -1;

    juce::int64 total() const { return length >= 0 ? std::min (length, in->getTotalLength()) : in->getTotalLength(); }
};

sf_count_t streamLength (void* view)
{
    return (sf_count_t) static_cast<StreamView*> (view)->total();
}

sf_count_t streamSeek (sf_count_t offset, int whence, void* view)
{
    auto* in = static_cast<StreamView*> (view)->in;
    juce::int64 target = 0;

    switch (whence)
    {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = in->getPosition() + offset; break;
        case SEEK_END:
        {
            const auto total = static_cast<StreamView*> (view)->total();

            if (total < 0)
                return -1;

            target = total + offset;
            break;
        }
        default: return -1;
    }

    if (target < 0 || ! in->setPosition (target))
        return -1;

    return (sf_count_t) in->getPosition();
}

sf_count_t streamRead (void* destination, sf_count_t count, void* view)
{
    auto* in = static_cast<StreamView*> (view)->in;
    auto* bytes = static_cast<char*> (destination);
    const auto total = static_cast<StreamView*> (view)->total();
    count = std::max<sf_count_t> (0, std::min<sf_count_t> (count, total - in->getPosition()));
    sf_count_t done = 0;

    while (done < count)
    {
        const auto wanted = (int) std::min<sf_count_t> (count - done, 1 << 20);
        const auto got = in->read (bytes + done, wanted);

        if (got <= 0)
            break;

        done += got;
    }

    return done;
}

sf_count_t streamWrite (const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t streamTell (void* view)
{
    return (sf_count_t) static_cast<StreamView*> (view)->in->getPosition();
}

// ---------------------------------------------------------------------------------------------
// The sizes a WAV or AIFF header declares for its audio, read by hand: libsndfile quietly
// shortens a data chunk that runs past the end of the file, and a file cut short must be told
// apart from a whole one.

struct DeclaredAudio
{
    juce::int64 dataStart = -1;     // byte offset of the first sample
    juce::int64 declaredBytes = -1; // what the header says the audio takes
    juce::String damage;            // a chunk before the audio that is damaged, or ""
    juce::int64 usableLength = -1;  // where damaged chunks after the audio begin, or -1
};

// The walk stops after this many chunks: no real file has more.
constexpr int maxChunks = 4096;

// Whether the sub-chunks of a LIST chunk (from its type on) stay inside it: libsndfile 1.2.0
// loops for ever on one whose size runs past its LIST.
bool listFits (juce::InputStream& in, juce::int64 listStart, juce::int64 listEnd)
{
    auto position = listStart + 12;

    for (int chunk = 0; chunk < maxChunks && position + 8 <= listEnd; ++chunk)
    {
        unsigned char header[8] = {};

        if (! in.setPosition (position) || in.read (header, 8) != 8)
            return false;

        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);
        position += 8 + size + (size & 1);

        if (position > listEnd + 1)
            return false;
    }

    return true;
}

// Walks the chunks of a WAV (RIFF, RF64) or AIFF file by hand, before libsndfile sees them: it
// finds what the header declares for the audio (libsndfile quietly shortens a data chunk that
// runs past the end of the file, and a file cut short must be told apart from a whole one), and
// the chunks that libsndfile could not be trusted with.
DeclaredAudio walkChunks (juce::InputStream& in, bool aiff)
{
    DeclaredAudio result;
    unsigned char head[12] = {};

    if (! in.setPosition (0) || in.read (head, 12) != 12)
        return result;

    const auto isRiff = std::memcmp (head, "RIFF", 4) == 0 && std::memcmp (head + 8, "WAVE", 4) == 0;
    const auto isRf64 = std::memcmp (head, "RF64", 4) == 0 && std::memcmp (head + 8, "WAVE", 4) == 0;
    const auto isForm = std::memcmp (head, "FORM", 4) == 0
                        && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0);

    if (aiff ? ! isForm : ! (isRiff || isRf64))
        return result;

    juce::int64 rf64DataBytes = -1;
    const auto total = in.getTotalLength();
    juce::int64 start = 12;

    for (int chunk = 0; chunk < maxChunks && start + 8 <= total; ++chunk)
    {
        unsigned char header[8] = {};

        if (! in.setPosition (start) || in.read (header, 8) != 8)
            break;

        auto size = (juce::int64) (aiff ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4));
        const auto isData = aiff ? std::memcmp (header, "SSND", 4) == 0 : std::memcmp (header, "data", 4) == 0;
        const auto afterAudio = result.dataStart >= 0;

        if (! aiff && std::memcmp (header, "ds64", 4) == 0 && size >= 16)
        {
            unsigned char sizes[16] = {};

            if (in.read (sizes, 16) != 16)
                break;

            rf64DataBytes = (juce::int64) juce::ByteOrder::littleEndianInt64 (sizes + 8);
        }

        if (isData && ! afterAudio)
        {
            if (! aiff)
            {
                if (isRf64 && size == 0xffffffff && rf64DataBytes >= 0)
                    size = rf64DataBytes;

                result.dataStart = start + 8;
                result.declaredBytes = size;
            }
            else
            {
                unsigned char offsets[8] = {};

                if (size < 8 || in.read (offsets, 8) != 8)
                    break;

                const auto offset = (juce::int64) juce::ByteOrder::bigEndianInt (offsets);
                result.dataStart = start + 16 + offset;
                result.declaredBytes = std::max<juce::int64> (0, size - 8 - offset);
            }
        }

        const auto end = start + 8 + size + (size & 1);
        const auto runsPast = end > total + 1;

        // The audio running past the end is for the length check to judge.
        if (isData && ! afterAudio && runsPast)
            break;

        const auto isList = ! aiff && std::memcmp (header, "LIST", 4) == 0;

        if (runsPast || (isList && ! listFits (in, start, std::min (end, total))))
        {
            // Damaged chunks after the audio are left out of what libsndfile sees; before it, or
            // instead of it, they are damage.
            if (afterAudio)
                result.usableLength = start;
            else
                result.damage = "the header is damaged (a chunk runs past the end of "
                                + juce::String (runsPast ? "the file)" : "its list)");

            break;
        }

        start = end;
    }

    return result;
}

// ---------------------------------------------------------------------------------------------

// libsndfile 1.2.0 loses a few kB each time it fails to open an Ogg Vorbis file, so the Vorbis
// headers are checked with libvorbisfile first and a stream they refuse never reaches it.

size_t oggRead (void* destination, size_t size, size_t count, void* stream)
{
    const auto bytes = (sf_count_t) (size * count);
    return size == 0 ? 0 : (size_t) streamRead (destination, bytes, stream) / size;
}

int oggSeek (void* stream, ogg_int64_t offset, int whence)
{
    return streamSeek ((sf_count_t) offset, whence, stream) < 0 ? -1 : 0;
}

long oggTell (void* stream)
{
    return (long) streamTell (stream);
}

// "" when the stream starts with whole Vorbis headers; otherwise "-" when it is no Ogg Vorbis
// stream at all, or the reason.
juce::String checkVorbisHeaders (StreamView& view)
{
    OggVorbis_File vorbis {};
    const ov_callbacks callbacks { oggRead, oggSeek, nullptr, oggTell };

    if (! view.in->setPosition (0))
        return "the start of the file cannot be read";

    const auto result = ov_test_callbacks (&view, &vorbis, nullptr, 0, callbacks);
    ov_clear (&vorbis);

    switch (result)
    {
        case 0: return {};
        case OV_ENOTVORBIS: return "-";
        case OV_EBADHEADER: return "it cannot be decoded (its Vorbis headers are damaged)";
        case OV_EVERSION: return "it cannot be decoded (an unknown Vorbis version)";
        default: return "it cannot be decoded (its Ogg stream is damaged)";
    }
}

// ---------------------------------------------------------------------------------------------

// libsndfile's text for the last error, without its "Error : " and final full stop.
juce::String describe (SNDFILE* file)
{
    auto text = juce::String (sf_strerror (file)).trim();

    if (text.startsWithIgnoreCase ("Error"))
        text = text.substring (5).trimStart().trimCharactersAtStart (":").trimStart();

    text = text.trimCharactersAtEnd (".").trim();
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}

struct FamilyInfo
{
    const char* name;
    const char* extensions;
};

FamilyInfo infoFor (SndfileAudioFormat::Family family)
{
    switch (family)
    {
        case SndfileAudioFormat::Family::wav:       return { "WAV file", ".wav .bwf" };
        case SndfileAudioFormat::Family::aiff:      return { "AIFF file", ".aiff .aif" };
        case SndfileAudioFormat::Family::flac:      return { "FLAC file", ".flac" };
        case SndfileAudioFormat::Family::oggVorbis: return { "Ogg-Vorbis file", ".ogg" };
        case SndfileAudioFormat::Family::mp3:       return { "MP3 file", ".mp3" };
    }

    return { "", "" };
}

bool isPlainPcm (int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
            return true;
        default:
            return false;
    }
}

bool isFloat (int subtype)
{
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

int bitsOf (int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 32;
    }
}

// Whether what libsndfile found is a file of the family the extension names.
bool belongsTo (SndfileAudioFormat::Family family, int format)
{
    const auto major = format & SF_FORMAT_TYPEMASK;
    const auto subtype = format & SF_FORMAT_SUBMASK;

    switch (family)
    {
        case SndfileAudioFormat::Family::wav:
            return (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64)
                   && (isPlainPcm (subtype) || isFloat (subtype));
        case SndfileAudioFormat::Family::aiff:
            return major == SF_FORMAT_AIFF && (isPlainPcm (subtype) || isFloat (subtype));
        case SndfileAudioFormat::Family::flac:
            return major == SF_FORMAT_FLAC && isPlainPcm (subtype);
        case SndfileAudioFormat::Family::oggVorbis:
            return major == SF_FORMAT_OGG && subtype == SF_FORMAT_VORBIS;
        case SndfileAudioFormat::Family::mp3:
            return major == SF_FORMAT_MPEG;
    }

    return false;
}

class SndfileReader : public juce::AudioFormatReader
{
public:
    SndfileReader (juce::InputStream* in, SndfileAudioFormat::Family familyToRead)
        : juce::AudioFormatReader (in, infoFor (familyToRead).name), family (familyToRead)
    {
    }

    ~SndfileReader() override
    {
        if (file != nullptr)
            sf_close (file);
    }

    // Opens the stream; on failure, the reason ("" when the stream is not of this family).
    bool open (juce::String& reason)
    {
        // Only the container of this family reaches libsndfile, as only a RIFF file ever reached
        // JUCE's WAV reader: no other decoder of the library sees what the extension does not name.
        if (! startsLikeThisFamily())
            return false;

        view.in = input;
        const auto uncompressed = family == SndfileAudioFormat::Family::wav || family == SndfileAudioFormat::Family::aiff;

        if (uncompressed)
        {
            declared = walkChunks (*input, family == SndfileAudioFormat::Family::aiff);

            if (declared.damage.isNotEmpty())
            {
                reason = declared.damage;
                return false;
            }

            view.length = declared.usableLength;
        }

        if (family == SndfileAudioFormat::Family::oggVorbis)
        {
            const auto problem = checkVorbisHeaders (view);

            if (problem.isNotEmpty())
            {
                reason = problem == "-" ? juce::String() : problem;
                return false;
            }
        }

        if (! input->setPosition (0))
            return false;

        io = { streamLength, streamSeek, streamRead, streamWrite, streamTell };
        SF_INFO info {};
        file = sf_open_virtual (&io, SFM_READ, &info, &view);

        if (file == nullptr)
        {
            if (sf_error (nullptr) != SF_ERR_UNRECOGNISED_FORMAT)
                reason = "it cannot be decoded (" + describe (nullptr) + ")";

            return false;
        }

        if (! belongsTo (family, info.format))
            return false;

        if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
        {
            reason = "the header gives no channels, rate or length";
            return false;
        }

        const auto subtype = info.format & SF_FORMAT_SUBMASK;

        sampleRate = info.samplerate;
        numChannels = (unsigned int) info.channels;
        lengthInSamples = info.frames;
        // Integers stay integers: JUCE's own conversion then gives the same floats as its readers.
        usesFloatingPointData = ! isPlainPcm (subtype);
        bitsPerSample = (unsigned int) (usesFloatingPointData ? 32 : bitsOf (subtype));

        if (uncompressed ? ! checkDeclaredLength (info, reason) : ! checkLastSampleDecodes (reason))
            return false;

        framesPerDecode = std::max (1, SndfileAudioFormat::maxBytesPerDecode / (info.channels * (int) sizeof (float)));

        if (usesFloatingPointData)
            floats.resize ((size_t) framesPerDecode * (size_t) info.channels);
        else
            ints.resize ((size_t) framesPerDecode * (size_t) info.channels);

        return true;
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto channels = (int) numChannels;
        const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, lengthInSamples - startSampleInFile);
        auto done = 0;
        auto ok = true;

        if (available > 0 && startSampleInFile != position)
        {
            if (sf_seek (file, startSampleInFile, SEEK_SET) != startSampleInFile)
            {
                failure = "the audio cannot be found at sample " + juce::String (startSampleInFile);
                position = -1;
                ok = false;
            }
            else
            {
                position = startSampleInFile;
            }
        }

        while (ok && done < available)
        {
            const auto wanted = std::min (available - done, framesPerDecode);
            const auto got = usesFloatingPointData ? (int) sf_readf_float (file, floats.data(), wanted)
                                                   : (int) sf_readf_int (file, ints.data(), wanted);

            if (got <= 0)
            {
                failure = sf_error (file) != SF_ERR_NO_ERROR
                              ? describe (file)
                              : "the audio ends at sample " + juce::String (position) + " of "
                                    + juce::String (lengthInSamples);
                position = -1;
                ok = false;
                break;
            }

            for (int c = 0; c < numDestChannels; ++c)
            {
                auto* dest = destSamples[c];

                if (dest == nullptr)
                    continue;

                dest += startOffsetInDestBuffer + done;

                if (usesFloatingPointData)
                {
                    const auto* src = floats.data() + c;

                    for (int i = 0; i < got; ++i)
                        std::memcpy (dest + i, src + (size_t) i * (size_t) channels, sizeof (float));
                }
                else
                {
                    const auto* src = ints.data() + c;

                    for (int i = 0; i < got; ++i)
                        dest[i] = src[(size_t) i * (size_t) channels];
                }
            }

            done += got;
            position += got;
        }

        // Past the end, or after a failure: silence, never stale memory.
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr && done < numSamples)
                std::memset (destSamples[c] + startOffsetInDestBuffer + done, 0,
                             (size_t) (numSamples - done) * sizeof (int));

        return ok;
    }

    juce::String failure;

private:
    bool startsLikeThisFamily()
    {
        char magic[4] = {};

        if (! input->setPosition (0) || input->read (magic, 4) != 4)
            return false;

        const auto is = [&] (const char* text) { return std::memcmp (magic, text, 4) == 0; };

        switch (family)
        {
            case SndfileAudioFormat::Family::wav:       return is ("RIFF") || is ("RF64");
            case SndfileAudioFormat::Family::aiff:      return is ("FORM");
            case SndfileAudioFormat::Family::flac:      return is ("fLaC");
            case SndfileAudioFormat::Family::oggVorbis: return is ("OggS");
            // MPEG audio has no magic of its own; the other families' containers are not it.
            case SndfileAudioFormat::Family::mp3:
                return ! (is ("RIFF") || is ("RF64") || is ("FORM") || is ("fLaC") || is ("OggS"));
        }

        return false;
    }

    // A WAV or AIFF file is whole when its data chunk fits in the file.
    bool checkDeclaredLength (const SF_INFO& info, juce::String& reason)
    {
        const auto total = input->getTotalLength();
        const auto bytesPerFrame = (juce::int64) info.channels * (bitsOf (info.format & SF_FORMAT_SUBMASK) / 8);

        if (declared.dataStart >= 0 && bytesPerFrame > 0)
        {
            const auto held = std::max<juce::int64> (0, total - declared.dataStart);

            if (declared.declaredBytes > held && declared.declaredBytes / bytesPerFrame > info.frames)
            {
                reason = "the file is cut short: its header promises "
                         + juce::String (declared.declaredBytes / bytesPerFrame) + " samples, it holds "
                         + juce::String (held / bytesPerFrame);
                return false;
            }
        }

        return rewind (reason);
    }

    // A compressed stream is whole when its last sample decodes. An MP3 file's length is worked
    // out from its frames and tags and may overshoot the decoded audio by a little: within that
    // slack the decoded end is the length.
    bool checkLastSampleDecodes (juce::String& reason)
    {
        if (lengthInSamples > 0 && ! decodesAt (lengthInSamples - 1))
        {
            const auto damaged = sf_error (file) != SF_ERR_NO_ERROR;
            const auto end = family == SndfileAudioFormat::Family::mp3 && ! damaged ? findDecodedEnd() : -1;

            if (end <= 0 || end < lengthInSamples - mp3LengthSlack)
            {
                // The decoder's own word on the damage, where it has one beyond a failed seek.
                const auto detail = damaged ? describe (file) : juce::String();
                reason = "the audio stream ends before the " + juce::String (lengthInSamples)
                         + " samples its header promises"
                         + (detail.isEmpty() || detail.containsIgnoreCase ("seek") ? juce::String() : " (" + detail + ")");
                return false;
            }

            lengthInSamples = end;
        }

        return rewind (reason);
    }

    bool decodesAt (juce::int64 sample)
    {
        std::vector<float> frame ((size_t) numChannels);
        return sf_seek (file, sample, SEEK_SET) == sample && sf_readf_float (file, frame.data(), 1) == 1;
    }

    // The sample after the last one that decodes, looked for within the slack; -1 if unknown.
    juce::int64 findDecodedEnd()
    {
        const auto from = std::max<juce::int64> (0, lengthInSamples - mp3LengthSlack);

        if (sf_seek (file, from, SEEK_SET) != from)
            return -1;

        std::vector<float> frames ((size_t) numChannels * 1152);
        auto end = from;

        for (;;)
        {
            const auto got = sf_readf_float (file, frames.data(), 1152);

            if (got <= 0 || end + got > lengthInSamples)
                break;

            end += got;
        }

        return sf_error (file) == SF_ERR_NO_ERROR ? end : -1;
    }

    // Two MPEG-1 layer 3 frames.
    static constexpr juce::int64 mp3LengthSlack = 2304;

    bool rewind (juce::String& reason)
    {
        if (sf_seek (file, 0, SEEK_SET) != 0)
        {
            reason = "the start of the audio cannot be found";
            return false;
        }

        position = 0;
        return true;
    }

    SndfileAudioFormat::Family family;
    DeclaredAudio declared;
    StreamView view;
    SF_VIRTUAL_IO io {};
    SNDFILE* file = nullptr;
    juce::int64 position = 0;
    int framesPerDecode = 1;
    std::vector<float> floats;
    std::vector<int> ints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SndfileReader)
};

std::unique_ptr<juce::AudioFormat> createWriterFormat (SndfileAudioFormat::Family family)
{
    switch (family)
    {
        case SndfileAudioFormat::Family::wav:       return std::make_unique<juce::WavAudioFormat>();
        case SndfileAudioFormat::Family::aiff:      return std::make_unique<juce::AiffAudioFormat>();
        case SndfileAudioFormat::Family::flac:      return std::make_unique<juce::FlacAudioFormat>();
        case SndfileAudioFormat::Family::oggVorbis: return std::make_unique<juce::OggVorbisAudioFormat>();
        case SndfileAudioFormat::Family::mp3:       return {};
    }

    return {};
}
} // namespace

SndfileAudioFormat::SndfileAudioFormat (Family familyToRead)
    : juce::AudioFormat (infoFor (familyToRead).name, infoFor (familyToRead).extensions),
      family (familyToRead),
      writerFormat (createWriterFormat (familyToRead))
{
}

SndfileAudioFormat::~SndfileAudioFormat() = default;

juce::Array<int> SndfileAudioFormat::getPossibleSampleRates()
{
    if (writerFormat != nullptr)
        return writerFormat->getPossibleSampleRates();

    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> SndfileAudioFormat::getPossibleBitDepths()
{
    if (writerFormat != nullptr)
        return writerFormat->getPossibleBitDepths();

    return { 16 };
}

bool SndfileAudioFormat::canDoStereo() { return true; }
bool SndfileAudioFormat::canDoMono() { return true; }

bool SndfileAudioFormat::isCompressed()
{
    return family != Family::wav && family != Family::aiff;
}

juce::StringArray SndfileAudioFormat::getQualityOptions()
{
    if (writerFormat != nullptr)
        return writerFormat->getQualityOptions();

    return {};
}

bool SndfileAudioFormat::canHandleFile (const juce::File& file)
{
    return juce::AudioFormat::canHandleFile (file) && AudioFileOpener::describeNonRegularFile (file).isEmpty();
}

juce::AudioFormatReader* SndfileAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                              bool deleteStreamIfOpeningFails)
{
    juce::String reason;
    return openReader (sourceStream, deleteStreamIfOpeningFails, reason).release();
}

std::unique_ptr<juce::AudioFormatReader> SndfileAudioFormat::openReader (juce::InputStream* sourceStream,
                                                                         bool deleteStreamIfOpeningFails,
                                                                         juce::String& reason)
{
    if (sourceStream == nullptr)
        return {};

    auto reader = std::make_unique<SndfileReader> (sourceStream, family);

    if (reader->open (reason))
        return reader;

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return {};
}

juce::AudioFormatWriter* SndfileAudioFormat::createWriterFor (juce::OutputStream* streamToWriteTo,
                                                              double sampleRateToUse,
                                                              unsigned int numberOfChannels,
                                                              int bitsPerSample,
                                                              const juce::StringPairArray& metadataValues,
                                                              int qualityOptionIndex)
{
    if (writerFormat == nullptr)
        return nullptr;

    return writerFormat->createWriterFor (streamToWriteTo, sampleRateToUse, numberOfChannels, bitsPerSample,
                                          metadataValues, qualityOptionIndex);
}

juce::String SndfileAudioFormat::getReadFailure (const juce::AudioFormatReader& reader)
{
    if (auto* ours = dynamic_cast<const SndfileReader*> (&reader))
        return ours->failure;

    return {};
}
} // namespace keldaro

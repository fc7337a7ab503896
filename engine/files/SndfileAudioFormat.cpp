#include "engine/files/SndfileAudioFormat.h"

#include "engine/files/AudioFileOpener.h"
#include "engine/files/CheckedAudioReader.h"
#include "engine/files/DescriptorInputStream.h"
#include "engine/files/FlacFrames.h"
#include "engine/files/MpegFrames.h"
#include "engine/files/OggPages.h"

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

// What libsndfile sees of the reader's stream: all of it, or its first `length` bytes, with a
// few header fields shown as they should have been written (the length of an unfinished
// recording, say).
struct StreamView
{
    struct Patch
    {
        juce::int64 offset = 0;
        std::vector<juce::uint8> bytes;
    };

    juce::InputStream* in = nullptr;
    juce::int64 length = -1;
    std::vector<Patch> patches;

    juce::int64 total() const { return length >= 0 ? std::min (length, in->getTotalLength()) : in->getTotalLength(); }

    // An unsigned number of `size` bytes at `offset`, little- or big-endian.
    void patch (juce::int64 offset, juce::uint64 value, int size, bool bigEndian)
    {
        Patch p;
        p.offset = offset;

        for (int i = 0; i < size; ++i)
            p.bytes.push_back ((juce::uint8) (value >> (8 * (bigEndian ? size - 1 - i : i))));

        patches.push_back (std::move (p));
    }

    void overlay (char* bytes, juce::int64 from, juce::int64 count) const
    {
        for (const auto& p : patches)
        {
            const auto begin = std::max (from, p.offset);
            const auto end = std::min (from + count, p.offset + (juce::int64) p.bytes.size());

            for (auto i = begin; i < end; ++i)
                bytes[i - from] = (char) p.bytes[(size_t) (i - p.offset)];
        }
    }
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

sf_count_t streamRead (void* destination, sf_count_t count, void* streamView)
{
    const auto& view = *static_cast<StreamView*> (streamView);
    auto* in = view.in;
    auto* bytes = static_cast<char*> (destination);
    const auto total = view.total();
    const auto from = in->getPosition();
    count = std::max<sf_count_t> (0, std::min<sf_count_t> (count, total - from));
    sf_count_t done = 0;

    while (done < count)
    {
        const auto wanted = (int) std::min<sf_count_t> (count - done, 1 << 20);
        const auto got = in->read (bytes + done, wanted);

        if (got <= 0)
            break;

        done += got;
    }

    view.overlay (bytes, from, done);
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
// Headers that contradict themselves, whatever the format.

// No audio file is made at a higher rate.
constexpr int highestSampleRate = 768000;

// "" when a header's channel count and rate are possible; otherwise why not.
juce::String inconsistentFormat (juce::int64 channels, juce::int64 sampleRate)
{
    if (channels <= 0)
        return "the header is inconsistent: its channel count is zero";

    if (sampleRate <= 0)
        return "the header is inconsistent: its sample rate is 0 Hz";

    if (sampleRate > highestSampleRate)
        return "the header is inconsistent: its sample rate of " + juce::String (sampleRate)
               + " Hz is above 768 kHz";

    return {};
}

// ---------------------------------------------------------------------------------------------
// The sizes a WAV or AIFF header declares for its audio, read by hand: libsndfile quietly
// shortens a data chunk that runs past the end of the file, and a file cut short must be told
// apart from a whole one.

struct DeclaredAudio
{
    juce::int64 dataStart = -1;     // byte offset of the first sample
    juce::int64 declaredBytes = -1; // what the header says the audio takes
    juce::String damage;            // a chunk before the audio that is damaged or contradicts itself, or ""
    juce::int64 usableLength = -1;  // where damaged chunks after the audio begin, or -1
    int blockAlign = 0;             // bytes per frame, as the WAV format chunk gives them; 0 if unknown

    // A WAV recording that was never finished (its writer was killed, or crashed): the data size
    // is 0 or 0xffffffff and the audio runs to the end of the file. declaredBytes is then what
    // the file holds, in whole frames, and this is where the header should have said so.
    juce::int64 sizeField = -1;
    int sizeFieldBytes = 0; // 4 in a data chunk, 8 in an RF64 ds64 chunk

    // A JUNK chunk before the audio with room for a ds64 chunk (JUCE's writer keeps one, to turn
    // the file into RF64 when it grows past 4 GB), or -1.
    juce::int64 junkForDs64 = -1;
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

// Whether the bytes from `position` to the end are whole chunks (printable names, sizes that
// end where the next chunk or the file begins): what follows an empty data chunk in a finished
// file. Audio left by an unfinished recording is no such thing.
bool onlyChunksFollow (juce::InputStream& in, juce::int64 position, juce::int64 total)
{
    for (int chunk = 0; chunk < maxChunks; ++chunk)
    {
        if (position >= total - 1)
            return position <= total;

        unsigned char header[8] = {};

        if (position + 8 > total || ! in.setPosition (position) || in.read (header, 8) != 8)
            return false;

        for (int i = 0; i < 4; ++i)
            if (header[i] < 0x20 || header[i] > 0x7e)
                return false;

        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt (header + 4);
        position += 8 + size + (size & 1);

        if (position > total + 1)
            return false;
    }

    return false;
}

// What a WAV format chunk says that cannot be: no channels, a rate no audio file has, or a
// block align that is not the channels times the bytes of a sample (for PCM and floats, whose
// frames are nothing else). "" when it holds together.
juce::String inconsistentWavFormat (const unsigned char* fmt, int size)
{
    const auto tag = (int) juce::ByteOrder::littleEndianShort (fmt);
    const auto channels = (int) juce::ByteOrder::littleEndianShort (fmt + 2);
    const auto rate = (juce::int64) juce::ByteOrder::littleEndianInt (fmt + 4);
    const auto blockAlign = (int) juce::ByteOrder::littleEndianShort (fmt + 12);
    const auto bits = (int) juce::ByteOrder::littleEndianShort (fmt + 14);

    if (auto problem = inconsistentFormat (channels, rate); problem.isNotEmpty())
        return problem;

    // WAVE_FORMAT_EXTENSIBLE names its real format in the first two bytes of its sub-format.
    const auto format = tag == 0xfffe && size >= 26 ? (int) juce::ByteOrder::littleEndianShort (fmt + 24) : tag;
    const auto pcmOrFloat = format == 1 || format == 3;

    if (pcmOrFloat && bits > 0 && blockAlign != channels * ((bits + 7) / 8))
        return "the header is inconsistent: its block align of " + juce::String (blockAlign) + " bytes does not fit "
               + juce::String (channels) + (channels == 1 ? " channel" : " channels") + " of " + juce::String (bits) + " bits";

    return {};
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
    juce::int64 rf64DataBytesAt = -1;
    auto formatSeen = false;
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
            rf64DataBytesAt = start + 16;
        }

        if (! aiff && ! afterAudio && std::memcmp (header, "JUNK", 4) == 0 && size >= 28 && result.junkForDs64 < 0)
            result.junkForDs64 = start;

        if (! aiff && ! afterAudio && ! formatSeen && std::memcmp (header, "fmt ", 4) == 0 && size >= 16)
        {
            unsigned char fmt[40] = {};
            const auto wanted = (int) std::min<juce::int64> (size, (juce::int64) sizeof (fmt));

            if (in.read (fmt, wanted) != wanted)
                break;

            formatSeen = true;
            result.damage = inconsistentWavFormat (fmt, wanted);

            if (result.damage.isNotEmpty())
                break;

            result.blockAlign = (int) juce::ByteOrder::littleEndianShort (fmt + 12);
        }

        if (isData && ! afterAudio)
        {
            if (! aiff)
            {
                const auto held = total - (start + 8);

                // A recorder that never finished its file leaves the size it started with: 0, or
                // 0xffffffff ("unknown"), and in RF64 a ds64 data size of 0. The audio is then
                // everything up to the end, unless what follows an empty data chunk is other
                // chunks, as in a finished file that holds no audio.
                const auto unfinishedRf64 = isRf64 && size == 0xffffffff && rf64DataBytesAt >= 0 && rf64DataBytes == 0;
                const auto unfinishedRiff = ! isRf64 && (size == 0 || size == 0xffffffff);

                if (isRf64 && size == 0xffffffff && rf64DataBytes >= 0)
                    size = rf64DataBytes;

                if ((unfinishedRf64 || unfinishedRiff) && held > 0
                    && (size != 0 || unfinishedRf64 || ! onlyChunksFollow (in, start + 8, total)))
                {
                    size = held - (result.blockAlign > 0 ? held % result.blockAlign : 0);
                    result.sizeField = unfinishedRf64 ? rf64DataBytesAt : start + 4;
                    result.sizeFieldBytes = unfinishedRf64 ? 8 : 4;
                }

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

            if (result.sizeField >= 0)
                break; // nothing but audio follows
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

class SndfileReader : public CheckedAudioReader
{
public:
    SndfileReader (juce::InputStream* in, SndfileAudioFormat::Family familyToRead)
        : CheckedAudioReader (in, infoFor (familyToRead).name), family (familyToRead)
    {
    }

    ~SndfileReader() override
    {
        closeSndfile();
    }

    // Opens the stream; on failure, the reason ("" when the stream is not of this family).
    bool open (juce::String& reason)
    {
        // Only the container of this family reaches libsndfile, as only a RIFF file ever reached
        // JUCE's WAV reader: no other decoder of the library sees what the extension does not name.
        if (! startsLikeThisFamily())
            return false;

        view.in = input;
        openedLength = input->getTotalLength();

        if (isUncompressed())
        {
            declared = walkChunks (*input, family == SndfileAudioFormat::Family::aiff);

            if (declared.damage.isNotEmpty())
            {
                reason = declared.damage;
                return false;
            }

            view.length = declared.usableLength;

            // An unfinished recording is shown to libsndfile as the finished file it would have
            // been.
            if (declared.sizeField >= 0)
                showAsFinished();
        }

        if (family == SndfileAudioFormat::Family::oggVorbis)
        {
            const auto problem = checkVorbisHeaders (view);

            if (problem.isNotEmpty())
            {
                reason = problem == "-" ? juce::String() : problem;
                return false;
            }

            // A recording stopped on the way keeps to whole pages; a file that ends inside one was
            // cut short.
            if (OggPages::findTail (*input).ending == OggPages::Ending::insidePage)
            {
                reason = cutInsideOggPage;
                return false;
            }
        }

        if (family == SndfileAudioFormat::Family::mp3)
        {
            // A Xing or Info frame that counts fewer frames than follow it would end the audio
            // early: libsndfile is shown the frames that are there.
            mpeg = MpegFrames::scan (*input);

            if (mpeg.infoCountOffset >= 0 && mpeg.framesAfterInfo > (juce::int64) mpeg.infoFrames)
                view.patch (mpeg.infoCountOffset, (juce::uint64) std::min<juce::int64> (mpeg.framesAfterInfo, 0xffffffff), 4, true);
        }

        SF_INFO info {};

        if (! openSndfile (info, reason))
        {
            // MPEG audio has no magic: a file whose frames were found but cannot be decoded is
            // damaged, not something else.
            if (reason.isEmpty() && family == SndfileAudioFormat::Family::mp3 && mpeg.foundFrame)
                reason = "it cannot be decoded (its MPEG audio frames are damaged)";

            return false;
        }

        if (! belongsTo (family, info.format))
            return false;

        if (auto problem = inconsistentFormat (info.channels, info.samplerate); problem.isNotEmpty())
        {
            reason = problem;
            return false;
        }

        if (info.frames < 0)
        {
            reason = "the header gives no length";
            return false;
        }

        const auto subtype = info.format & SF_FORMAT_SUBMASK;

        sampleRate = info.samplerate;
        numChannels = (unsigned int) info.channels;
        lengthInSamples = info.frames;
        // Integers stay integers: JUCE's own conversion then gives the same floats as its readers.
        usesFloatingPointData = ! isPlainPcm (subtype);
        bitsPerSample = (unsigned int) (usesFloatingPointData ? 32 : bitsOf (subtype));
        bytesPerFrame = (juce::int64) info.channels * (bitsOf (subtype) / 8);

        framesPerDecode = std::max (1, SndfileAudioFormat::maxBytesPerDecode / (info.channels * (int) sizeof (float)));

        if (usesFloatingPointData)
            floats.resize ((size_t) framesPerDecode * (size_t) info.channels);
        else
            ints.resize ((size_t) framesPerDecode * (size_t) info.channels);

        // No length in the header: a stream whose writer never finished it.
        auto decodedToTheEnd = false;

        if (info.frames == SF_COUNT_MAX && ! findUnknownLength (reason, decodedToTheEnd))
            return false;

        // Opened again after the decoding, at its start.
        if (decodedToTheEnd)
            return true;

        return isUncompressed() ? checkDeclaredLength (reason) : checkLastSampleDecodes (reason);
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto channels = (int) numChannels;
        const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, lengthInSamples - startSampleInFile);
        auto done = 0;
        auto ok = true;

        // A decoder that failed is not trusted to seek again (libFLAC's does not): the file is
        // opened anew, as it is now.
        if (available > 0 && decoderFailed)
        {
            SF_INFO info {};
            juce::String reason;

            if (openSndfile (info, reason))
            {
                decoderFailed = false;
            }
            else
            {
                failure = describeFailure (reason.isNotEmpty() ? reason : "the file cannot be opened again");
                ok = false;
            }
        }

        if (ok && available > 0 && startSampleInFile != position)
        {
            if (sf_seek (file, startSampleInFile, SEEK_SET) != startSampleInFile)
            {
                failure = describeFailure ("the audio cannot be found at sample " + juce::String (startSampleInFile));
                position = -1;
                decoderFailed = true;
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
                failure = describeFailure (sf_error (file) != SF_ERR_NO_ERROR
                                               ? describe (file)
                                               : "the audio ends at sample " + juce::String (position) + " of "
                                                     + juce::String (lengthInSamples));
                position = -1;
                decoderFailed = true;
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

private:
    static constexpr const char* cutInsideOggPage = "the file is cut short: its last Ogg page is incomplete";

    // The data size an unfinished WAV recording should have had, where its writer would have
    // put it. Past 4 GB, which a RIFF size cannot hold, the file would have become RF64: where
    // a JUNK chunk keeps room for it, that is what libsndfile is shown (a ds64 chunk in its
    // place); otherwise it reads the first 4 GB.
    void showAsFinished()
    {
        const auto bytes = declared.declaredBytes;

        if (declared.sizeFieldBytes == 8)
        {
            view.patch (declared.sizeField, (juce::uint64) bytes, 8, false);
            return;
        }

        if (bytes <= 0xffffffff || declared.junkForDs64 < 0)
        {
            view.patch (declared.sizeField, (juce::uint64) std::min<juce::int64> (bytes, 0xffffffff), 4, false);
            return;
        }

        const auto text = [] (const char* t) { return (juce::uint64) juce::ByteOrder::littleEndianInt (t); };
        const auto ds64 = declared.junkForDs64;
        const auto frameBytes = std::max (1, declared.blockAlign);
        view.patch (0, text ("RF64"), 4, false);
        view.patch (4, 0xffffffff, 4, false);
        view.patch (ds64, text ("ds64"), 4, false);
        view.patch (ds64 + 8, (juce::uint64) (declared.dataStart + bytes - 8), 8, false); // the RIFF size
        view.patch (ds64 + 16, (juce::uint64) bytes, 8, false);                          // the data size
        view.patch (ds64 + 24, (juce::uint64) (bytes / frameBytes), 8, false);           // the frames
        view.patch (ds64 + 32, 0, 4, false);                                             // no table
        view.patch (declared.sizeField, 0xffffffff, 4, false);
    }

    bool isUncompressed() const noexcept
    {
        return family == SndfileAudioFormat::Family::wav || family == SndfileAudioFormat::Family::aiff;
    }

    bool openSndfile (SF_INFO& info, juce::String& reason)
    {
        closeSndfile();

        if (! input->setPosition (0))
            return false;

        io = { streamLength, streamSeek, streamRead, streamWrite, streamTell };
        info = {};
        file = sf_open_virtual (&io, SFM_READ, &info, &view);

        if (file == nullptr)
        {
            if (sf_error (nullptr) != SF_ERR_UNRECOGNISED_FORMAT)
                reason = "it cannot be decoded (" + describe (nullptr) + ")";

            return false;
        }

        position = 0;
        return true;
    }

    void closeSndfile()
    {
        if (file != nullptr)
            sf_close (file);

        file = nullptr;
    }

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

    // A stream without a length in its header (a FLAC STREAMINFO count of 0, an MPEG stream
    // whose frames cannot be counted) is an unfinished recording of some program: it is read to
    // its end. A FLAC stream's end is found from its last whole frame and shown to libsndfile as
    // the count its writer would have written; anything else is decoded to the end once.
    bool findUnknownLength (juce::String& reason, bool& decodedToTheEnd)
    {
        if (family == SndfileAudioFormat::Family::flac)
        {
            const auto end = FlacFrames::findEnd (*input);
            juce::uint8 head[FlacFrames::totalSamplesOffset + 1] = {};

            if (end >= 0 && end < ((juce::int64) 1 << 36) && input->setPosition (0)
                && input->read (head, (int) sizeof (head)) == (int) sizeof (head))
            {
                const auto top = (juce::uint8) ((head[FlacFrames::totalSamplesOffset] & 0xf0) | ((end >> 32) & 0x0f));
                view.patch (FlacFrames::totalSamplesOffset, top, 1, true);
                view.patch (FlacFrames::totalSamplesOffset + 1, (juce::uint64) (end & 0xffffffff), 4, true);

                SF_INFO info {};

                if (openSndfile (info, reason) && info.frames == end)
                {
                    lengthInSamples = end;
                    return true;
                }

                // Not what libsndfile makes of it after all: decoded as it is instead.
                view.patches.resize (view.patches.size() - 2);
                reason = {};
                SF_INFO again {};

                if (! openSndfile (again, reason))
                    return false;
            }
        }

        juce::int64 frames = 0;

        for (;;)
        {
            const auto got = usesFloatingPointData ? sf_readf_float (file, floats.data(), framesPerDecode)
                                                   : sf_readf_int (file, ints.data(), framesPerDecode);

            if (got <= 0)
                break;

            frames += got;
        }

        if (sf_error (file) != SF_ERR_NO_ERROR)
        {
            reason = "it cannot be decoded (" + describe (file) + ")";
            return false;
        }

        // Opened again, at its start: a decoder that ran to its end is not trusted to seek back.
        SF_INFO info {};

        if (! openSndfile (info, reason))
            return false;

        lengthInSamples = frames;
        decodedToTheEnd = true;
        return true;
    }

    // A WAV or AIFF file is whole when its data chunk fits in the file.
    bool checkDeclaredLength (juce::String& reason)
    {
        const auto total = input->getTotalLength();

        if (declared.dataStart >= 0 && bytesPerFrame > 0)
        {
            const auto held = std::max<juce::int64> (0, total - declared.dataStart);

            if (declared.declaredBytes > held && declared.declaredBytes / bytesPerFrame > lengthInSamples)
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

    // The sample after the last one that decodes, looked for within the slack; -1 if unknown
    // (also when nothing decodes from the start of the slack on: the end lies before it).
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

        if (end == from && from > 0)
            return -1;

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

    // Why a read failed: the file cannot be read any more, or was cut short since it was opened
    // (then where its audio ends now), or else what the decoder says (`otherwise`).
    juce::String describeFailure (const juce::String& otherwise)
    {
        if (auto readFailure = DescriptorInputStream::describeReadFailure (input); readFailure.isNotEmpty())
            return readFailure;

        auto* descriptor = dynamic_cast<DescriptorInputStream*> (input);

        const auto now = input->getTotalLength();

        if (now >= 0 && now < openedLength)
            return "the file was cut short while it was read: its audio now ends at sample "
                   + juce::String (findEndNow (descriptor)) + " of " + juce::String (lengthInSamples);

        return otherwise;
    }

    // Where the audio of a file that was cut short while it was read ends now. The compressed
    // families are looked at through a second stream on the same file where there is one, so
    // that the decoder's stream is left alone.
    juce::int64 findEndNow (DescriptorInputStream* descriptor)
    {
        std::unique_ptr<DescriptorInputStream> clone;

        if (descriptor != nullptr)
            clone = descriptor->clone();

        auto& stream = clone != nullptr ? *static_cast<juce::InputStream*> (clone.get()) : *input;
        const auto total = stream.getTotalLength();
        juce::int64 end = 0;

        switch (family)
        {
            case SndfileAudioFormat::Family::wav:
            case SndfileAudioFormat::Family::aiff:
            {
                const auto frameBytes = declared.blockAlign > 0 ? (juce::int64) declared.blockAlign : bytesPerFrame;
                const auto audioEnd = std::min (total, declared.dataStart + std::max<juce::int64> (0, declared.declaredBytes));
                end = frameBytes > 0 && declared.dataStart >= 0 ? (audioEnd - declared.dataStart) / frameBytes : 0;
                break;
            }

            case SndfileAudioFormat::Family::flac:
                end = FlacFrames::findEnd (stream);
                break;

            case SndfileAudioFormat::Family::oggVorbis:
            {
                // What libsndfile makes of the whole pages that are left.
                const auto tail = OggPages::findTail (stream);

                if (clone != nullptr && tail.wholePagesEnd > 0)
                {
                    StreamView whole;
                    whole.in = clone.get();
                    whole.length = tail.wholePagesEnd;
                    SF_VIRTUAL_IO probeIo { streamLength, streamSeek, streamRead, streamWrite, streamTell };
                    SF_INFO info {};

                    if (clone->setPosition (0))
                        if (auto* probe = sf_open_virtual (&probeIo, SFM_READ, &info, &whole))
                        {
                            end = info.frames == SF_COUNT_MAX ? 0 : info.frames;
                            sf_close (probe);
                        }
                }

                break;
            }

            case SndfileAudioFormat::Family::mp3:
            {
                // The whole frames that are left, less what the decoder trims from the start and
                // end of the file as it was (its delay and padding).
                const auto now = MpegFrames::scan (stream, true);
                const auto framesNow = now.infoCountOffset >= 0 ? now.framesAfterInfo : now.wholeFrames;
                const auto framesThen = mpeg.infoCountOffset >= 0 ? std::max<juce::int64> (mpeg.framesAfterInfo, mpeg.infoFrames) : 0;
                const auto trim = std::max<juce::int64> (0, framesThen * mpeg.samplesPerFrame - lengthInSamples);
                end = framesNow * now.samplesPerFrame - trim;
                break;
            }
        }

        return juce::jlimit<juce::int64> (0, lengthInSamples, end);
    }

    SndfileAudioFormat::Family family;
    DeclaredAudio declared;
    MpegFrames::Layout mpeg;
    StreamView view;
    SF_VIRTUAL_IO io {};
    SNDFILE* file = nullptr;
    juce::int64 position = 0;
    bool decoderFailed = false;
    juce::int64 openedLength = 0;
    juce::int64 bytesPerFrame = 0;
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
} // namespace keldaro

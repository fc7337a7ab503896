/*
 * Counts the sample frames of a recorded file twice, once as its header or last page declares them
 * and once as they are found by reading to the end, and describes the first disagreement in words.
 * The extension picks one of three checks, which share no state and each fill a fresh result. A
 * file that cannot be opened or recognised returns early with a problem and both counts still at
 * -1.
 */
#include "tests/engine/files/TakeChecks.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <cstring>

namespace keldaro::test
{
namespace
{
// Goes from the highest byte down, so the bytes 10 02 (hex) give 0x0210, which is 528. The cast to
// unsigned keeps a byte of 0x80 or more from spreading its sign over the bytes above it. The
// caller makes sure the range lies inside the block.
juce::int64 little (const juce::MemoryBlock& bytes, size_t at, int size)
{
    juce::int64 value = 0;

    for (int i = size; --i >= 0;)
        value = (value << 8) | (juce::uint8) bytes[at + (size_t) i];

    return value;
}

bool tagAt (const juce::MemoryBlock& bytes, size_t at, const char* tag)
{
    return bytes.getSize() >= at + 4 && std::memcmp (static_cast<const char*> (bytes.getData()) + at, tag, 4) == 0;
}

TakeCheck checkWav (const juce::File& file)
{
    TakeCheck check;
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto size = (juce::int64) bytes.getSize();

    // The size test also covers the fixed offsets read below, up to byte 103.
    if (size < 104 || ! tagAt (bytes, 0, "RIFF") || ! tagAt (bytes, 8, "WAVE") || ! tagAt (bytes, 96, "data"))
    {
        check.problem = "not a 104-byte RIFF header";
        return check;
    }

    const auto riffSize = little (bytes, 4, 4);
    const auto dataSize = little (bytes, 100, 4);
    check.headerFrames = dataSize / 6;
    check.decodedFrames = (size - 104) / 6;

    // For 1000 frames the data size is 6000, the file 6104 bytes and the RIFF size 6096. The
    // remainder is tested because the divisions by 6 above would silently drop a partial frame.
    if (riffSize != size - 8 || dataSize != size - 104 || dataSize % 6 != 0)
        check.problem = "the header gives RIFF " + juce::String (riffSize) + " and data " + juce::String (dataSize)
                      + " bytes for a file of " + juce::String (size);

    return check;
}

// Filled by the libFLAC callbacks, which capture nothing and reach it through the client data
// pointer.
struct FlacCount
{
    juce::int64 frames = 0;
    juce::int64 total = 0;
    int errors = 0;
};

TakeCheck checkFlac (const juce::File& file)
{
    TakeCheck check;
    FlacCount count;
    auto* decoder = FLAC__stream_decoder_new();
    // Has to be set before the decoder is initialised.
    FLAC__stream_decoder_set_md5_checking (decoder, true);

    const auto onWrite = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
    {
        static_cast<FlacCount*> (data)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto onMetadata = [] (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<FlacCount*> (data)->total = (juce::int64) metadata->data.stream_info.total_samples;
    };
    const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        ++static_cast<FlacCount*> (data)->errors;
    };

    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), onWrite, onMetadata, onError, &count)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        FLAC__stream_decoder_delete (decoder);
        check.problem = "libFLAC cannot open it";
        return check;
    }

    // Decoding can return true after lost sync or a bad frame, so the error callback's count is
    // needed too. The MD5 verdict comes from finish, hence before the delete.
    const auto decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder);
    const auto md5Matches = FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);

    check.headerFrames = count.total;
    check.decodedFrames = count.frames;

    if (! decoded || count.errors > 0)
        check.problem = "libFLAC stopped or reported " + juce::String (count.errors) + " errors";
    else if (! md5Matches)
        check.problem = "the MD5 signature does not match";
    else if (count.total != 0 && count.total != count.frames)
        check.problem = "STREAMINFO gives " + juce::String (count.total) + " samples, the frames hold " + juce::String (count.frames);

    return check;
}

TakeCheck checkOgg (const juce::File& file)
{
    TakeCheck check;
    OggVorbis_File vf;

    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vf) != 0)
    {
        check.problem = "libvorbisfile cannot open it";
        return check;
    }

    check.headerFrames = (juce::int64) ov_pcm_total (&vf, -1);
    // Replaces the default of -1, which would leave the sum one short.
    check.decodedFrames = 0;

    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        const auto got = ov_read_float (&vf, &pcm, 4096, &section);

        if (got == 0)
            break;

        // The loop ends at the first gap, and the problem set here keeps the length comparison
        // below from overwriting it.
        if (got < 0)
        {
            check.problem = "libvorbisfile reports a hole or damage (" + juce::String (got) + ")";
            break;
        }

        check.decodedFrames += got;
    }

    ov_clear (&vf);

    if (check.problem.isEmpty() && check.headerFrames != check.decodedFrames)
        check.problem = "the last page gives " + juce::String (check.headerFrames) + " samples, the stream decodes "
                      + juce::String (check.decodedFrames);

    return check;
}
} // namespace

TakeCheck checkTake (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".flac")
        return checkFlac (file);

    if (extension == ".ogg")
        return checkOgg (file);

    // Every other extension, or none, is judged as a WAV.
    return checkWav (file);
}
} // namespace keldaro::test

/*
 * Encodes float samples with libvorbis and writes the resulting Ogg pages to the output stream.
 * Samples pass from write to encode, which turns them into packets and packets into pages;
 * writePage hands these on. The first failed page write sets a flag that stays set, so later
 * writes report failure.
 */
#include "engine/files/OggVorbisTakeWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace keldaro
{
OggVorbisTakeWriter::OggVorbisTakeWriter (juce::OutputStream* out, double rate, int channels, int qualityOptionIndex)
    : juce::AudioFormatWriter (out, "Ogg-Vorbis file", rate, (unsigned int) channels, 16)
{
    // Makes callers pass float data through the int pointers, which write relies on when it casts
    // them back.
    usesFloatingPointData = true;
    vorbis_info_init (&info);

    if (vorbis_encode_init_vbr (&info, channels, (int) rate, juce::jlimit (0.0f, 1.0f, (float) qualityOptionIndex * 0.1f)) != 0)
        return;

    vorbis_comment_init (&comment);
    vorbis_analysis_init (&dsp, &info);
    vorbis_block_init (&dsp, &block);
    ogg_stream_init (&stream, juce::Random::getSystemRandom().nextInt());

    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout (&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin (&stream, &identification);
    ogg_stream_packetin (&stream, &comments);
    ogg_stream_packetin (&stream, &codebooks);

    // The headers on pages of their own, so that the audio starts on a fresh page.
    while (ogg_stream_flush (&stream, &page) != 0)
        writePage (page);

    // Set only once every libvorbis and libogg object exists, because the destructor clears them
    // all when it is true.
    ok = true;
}

OggVorbisTakeWriter::~OggVorbisTakeWriter()
{
    if (! ok)
    {
        vorbis_info_clear (&info);
        output = nullptr; // not ours to delete: the caller still owns it
        return;
    }

    // No more samples: the encoder ends the stream on a page flagged as the last.
    encode (0);
    flush();

    // The block goes before the encoder state it belongs to, and the info last, since that state
    // refers to it.
    ogg_stream_clear (&stream);
    vorbis_block_clear (&block);
    vorbis_dsp_clear (&dsp);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    output->flush();
}

bool OggVorbisTakeWriter::writePage (const ogg_page& p)
{
    if (! output->write (p.header, (size_t) p.header_len) || ! output->write (p.body, (size_t) p.body_len))
        writeFailed = true;

    return ! writeFailed;
}

bool OggVorbisTakeWriter::write (const int** samples, int numSamples)
{
    if (! ok || writeFailed)
        return false;

    // A count of 0 must not reach encode: libvorbis takes it as the end of the stream.
    if (numSamples <= 0)
        return true;

    auto** buffer = vorbis_analysis_buffer (&dsp, numSamples);
    const auto** floats = reinterpret_cast<const float**> (samples);

    for (int c = 0; c < (int) numChannels; ++c)
    {
        // A channel without data is encoded as silence.
        if (floats[c] == nullptr)
        {
            std::fill (buffer[c], buffer[c] + numSamples, 0.0f);
            continue;
        }

        for (int i = 0; i < numSamples; ++i)
            buffer[c][i] = juce::jlimit (-1.0f, 1.0f, floats[c][i]);
    }

    return encode (numSamples);
}

bool OggVorbisTakeWriter::encode (int numSamples)
{
    vorbis_analysis_wrote (&dsp, numSamples);

    // Samples that do not yet fill a block stay inside the encoder until a later call.
    while (vorbis_analysis_blockout (&dsp, &block) == 1)
    {
        vorbis_analysis (&block, nullptr);
        vorbis_bitrate_addblock (&block);

        while (vorbis_bitrate_flushpacket (&dsp, &packet) != 0)
        {
            ogg_stream_packetin (&stream, &packet);

            // Gives only pages libogg considers full; remaining packets wait for more data or for
            // flush.
            while (ogg_stream_pageout (&stream, &page) != 0)
                writePage (page);
        }
    }

    return ! writeFailed;
}

bool OggVorbisTakeWriter::flush()
{
    if (! ok)
        return false;

    while (ogg_stream_flush (&stream, &page) != 0)
        writePage (page);

    return ! writeFailed;
}
} // namespace keldaro

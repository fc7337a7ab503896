// Writes the small files of the readers' table of unfinished, cut and inconsistent files
// (ReaderCasesTest.cpp) into a folder, with Debian's libFLAC, libvorbisenc, libopus and libogg:
//
//   g++ -std=c++17 -O1 tests/engine/files/data/make-fixtures.cpp -o /tmp/make-fixtures $(pkg-config --cflags --libs flac vorbisenc vorbis opus ogg) -lm
//   /tmp/make-fixtures tests/engine/files/data
//
// Unfinished files are what a recorder leaves when it is killed or crashes: a WAV whose data
// size was never written, a FLAC stream whose STREAMINFO still counts 0 samples, Ogg streams
// without their last page. Cut files end inside a page or before what their last page gives.
// Inconsistent ones have a header that contradicts itself. The MP3 files are tone-mono-44k.mp3
// with another frame count in its Info frame. Not part of the build.

#include <FLAC/stream_encoder.h>
#include <ogg/ogg.h>
#include <opus/opus.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
std::string folder;

void put (Bytes& b, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        b.push_back ((uint8_t) (value >> (8 * i)));
}

void text (Bytes& b, const char* t) { b.insert (b.end(), t, t + 4); }

void write (const std::string& name, const Bytes& bytes, size_t count = SIZE_MAX)
{
    std::ofstream out (folder + "/" + name, std::ios::binary);

    if (! out)
    {
        std::fprintf (stderr, "make-fixtures: cannot write %s/%s\n", folder.c_str(), name.c_str());
        std::exit (1);
    }

    out.write ((const char*) bytes.data(), (std::streamsize) std::min (count, bytes.size()));
    std::printf ("%-40s %zu bytes\n", name.c_str(), std::min (count, bytes.size()));
}

Bytes read (const std::string& name)
{
    std::ifstream in (folder + "/" + name, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (in), {});
}

// A 1 kHz tone at a quarter of full scale, the right channel a little quieter.
float tone (long n, int channel, int rate)
{
    return (channel == 0 ? 0.25f : 0.2f) * (float) std::sin (2.0 * M_PI * 1000.0 * (double) n / rate);
}

// ---------------------------------------------------------------------------------------------
// WAV, as KELDARO's recorder starts one: RIFF, a JUNK chunk kept for a ds64, fmt, data.

struct Wav
{
    int channels = 2, rate = 48000, bits = 24, frames = 600, tag = 1;
    int blockAlign = -1; // -1: channels * bytes
    uint32_t dataSize = 0xfffffffe; // 0xfffffffe: the true size
    bool rf64 = false;
    uint64_t ds64DataSize = 0;
    int extraBytes = 0; // a frame cut short after the audio
    bool listAfter = false;
};

Bytes makeWav (const Wav& w)
{
    const auto bytesPerSample = (w.bits + 7) / 8;
    const auto align = w.blockAlign >= 0 ? w.blockAlign : w.channels * bytesPerSample;
    Bytes audio;

    for (long n = 0; n < w.frames; ++n)
        for (int c = 0; c < std::max (1, w.channels); ++c)
        {
            const auto x = tone (n, c, 48000);

            if (w.bits == 8)
                audio.push_back ((uint8_t) (128 + std::lround (x * 127)));
            else
                put (audio, (uint64_t) (int64_t) std::lround (x * (double) ((1 << (w.bits - 1)) - 1)), bytesPerSample);
        }

    for (int i = 0; i < w.extraBytes; ++i)
        audio.push_back (0x11);

    Bytes b;
    text (b, w.rf64 ? "RF64" : "RIFF");
    put (b, w.rf64 ? 0xffffffffu : (uint32_t) (4 + 36 + 8 + 16 + 8 + audio.size()), 4);
    text (b, "WAVE");
    text (b, w.rf64 ? "ds64" : "JUNK");
    put (b, 28, 4);
    put (b, 0, 8);
    put (b, w.rf64 ? w.ds64DataSize : 0, 8);
    put (b, 0, 8);
    put (b, 0, 4);
    text (b, "fmt ");
    put (b, 16, 4);
    put (b, (uint64_t) w.tag, 2);
    put (b, (uint64_t) w.channels, 2);
    put (b, (uint64_t) (uint32_t) w.rate, 4);
    put (b, (uint64_t) ((uint32_t) w.rate * (uint32_t) align), 4);
    put (b, (uint64_t) align, 2);
    put (b, (uint64_t) w.bits, 2);
    text (b, "data");
    put (b, w.dataSize == 0xfffffffe ? (uint32_t) audio.size() : w.dataSize, 4);
    b.insert (b.end(), audio.begin(), audio.end());

    if (w.listAfter)
    {
        text (b, "LIST");
        put (b, 16, 4);
        text (b, "INFO");
        text (b, "ISFT");
        put (b, 4, 4);
        text (b, "test");
    }

    return b;
}

void wavFixtures()
{
    Wav w;
    w.dataSize = 0;
    w.extraBytes = 3;
    write ("unfinished-data-size-0.wav", makeWav (w));

    w = {};
    w.dataSize = 0xffffffff;
    write ("unfinished-data-size-ffffffff.wav", makeWav (w));

    w = {};
    w.rf64 = true;
    w.dataSize = 0xffffffff;
    w.ds64DataSize = 0;
    write ("unfinished-rf64-size-0.wav", makeWav (w));

    w = {};
    w.frames = 0;
    w.listAfter = true;
    write ("empty-data-then-list.wav", makeWav (w));

    w = {};
    w.frames = 100;
    w.bits = 8;
    w.blockAlign = 6;
    write ("inconsistent-block-align.wav", makeWav (w));

    for (const auto rate : { 0, 768001, 2147483647 })
    {
        w = {};
        w.frames = 100;
        w.rate = rate;
        write ("inconsistent-rate-" + std::to_string (rate) + ".wav", makeWav (w));
    }

    w = {};
    w.frames = 100;
    w.rate = 768000;
    write ("rate-768000.wav", makeWav (w));

    w = {};
    w.frames = 100;
    w.channels = 0;
    w.blockAlign = 0;
    write ("inconsistent-no-channels.wav", makeWav (w));
}

// ---------------------------------------------------------------------------------------------
// FLAC through libFLAC with no seek callback: the STREAMINFO written at the start is never
// rewritten, so its sample count stays 0, as in a recording whose writer was killed.

FLAC__StreamEncoderWriteStatus appendFlac (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                           uint32_t, uint32_t, void* data)
{
    auto& out = *static_cast<Bytes*> (data);
    out.insert (out.end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

void flacFixtures()
{
    constexpr int rate = 48000, blockSize = 1152, frames = 5 * blockSize;
    Bytes out;
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels (encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 24);
    FLAC__stream_encoder_set_sample_rate (encoder, rate);
    FLAC__stream_encoder_set_compression_level (encoder, 5);
    FLAC__stream_encoder_set_blocksize (encoder, blockSize);
    FLAC__stream_encoder_set_streamable_subset (encoder, true);
    FLAC__stream_encoder_init_stream (encoder, appendFlac, nullptr, nullptr, nullptr, &out);

    // Frame by frame, noting where each frame ends.
    std::vector<size_t> frameEnds;
    std::vector<FLAC__int32> samples (2 * blockSize);

    for (int f = 0; f < frames / blockSize; ++f)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                samples[(size_t) (2 * i + c)] = (FLAC__int32) std::lround (tone (f * blockSize + i, c, rate) * 8388607.0);

        FLAC__stream_encoder_process_interleaved (encoder, samples.data(), blockSize);
        frameEnds.push_back (out.size());
    }

    FLAC__stream_encoder_finish (encoder);
    FLAC__stream_encoder_delete (encoder);

    // Every frame is written once the next one is encoded: the fifth only by finish.
    std::printf ("flac frames end at");
    for (auto e : frameEnds)
        std::printf (" %zu", e);
    std::printf (" %zu\n", out.size());

    write ("unfinished-total-0.flac", out);
    // Killed before its first frame was written: the header alone.
    write ("unfinished-total-0-no-frames.flac", out, frameEnds[0]);
    // Cut inside the last frame: four whole frames are left.
    write ("unfinished-total-0-cut-in-a-frame.flac", out, out.size() - 300);
}

// ---------------------------------------------------------------------------------------------
// Ogg streams, a page flushed every few packets, with the page boundaries noted.

struct Pages
{
    Bytes bytes;
    std::vector<size_t> ends;   // where each page ends
    std::vector<int64_t> granules;
};

void appendPage (Pages& pages, const ogg_page& page)
{
    pages.bytes.insert (pages.bytes.end(), page.header, page.header + page.header_len);
    pages.bytes.insert (pages.bytes.end(), page.body, page.body + page.body_len);
    pages.ends.push_back (pages.bytes.size());
    pages.granules.push_back (ogg_page_granulepos (&page));
}

void flush (ogg_stream_state& stream, Pages& pages)
{
    ogg_page page;

    while (ogg_stream_flush (&stream, &page) != 0)
        appendPage (pages, page);
}

Pages vorbis (double seconds)
{
    constexpr int rate = 48000;
    vorbis_info info;
    vorbis_info_init (&info);
    vorbis_encode_init_vbr (&info, 2, rate, 0.1f);
    vorbis_comment comment;
    vorbis_comment_init (&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init (&dsp, &info);
    vorbis_block block;
    vorbis_block_init (&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init (&stream, 4242);

    Pages pages;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout (&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin (&stream, &header);
    ogg_stream_packetin (&stream, &commentHeader);
    ogg_stream_packetin (&stream, &codeHeader);
    flush (stream, pages);

    const long total = (long) (seconds * rate);
    long done = 0;
    int packets = 0;

    for (;;)
    {
        const auto count = std::min<long> (1024, total - done);

        if (count > 0)
        {
            auto** buffer = vorbis_analysis_buffer (&dsp, (int) count);

            for (long i = 0; i < count; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer[c][i] = tone (done + i, c, rate);

            done += count;
        }

        vorbis_analysis_wrote (&dsp, (int) std::max<long> (0, count));

        while (vorbis_analysis_blockout (&dsp, &block) == 1)
        {
            vorbis_analysis (&block, nullptr);
            vorbis_bitrate_addblock (&block);
            ogg_packet packet;

            while (vorbis_bitrate_flushpacket (&dsp, &packet) != 0)
            {
                ogg_stream_packetin (&stream, &packet);

                if (++packets % 8 == 0 || packet.e_o_s)
                    flush (stream, pages);
            }
        }

        if (count <= 0)
            break;
    }

    flush (stream, pages);
    ogg_stream_clear (&stream);
    vorbis_block_clear (&block);
    vorbis_dsp_clear (&dsp);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    return pages;
}

void put16 (uint8_t* p, unsigned v) { p[0] = (uint8_t) v; p[1] = (uint8_t) (v >> 8); }
void put32 (uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = (uint8_t) (v >> (8 * i)); }

Pages opus (double seconds, int preSkip = 312)
{
    constexpr int rate = 48000, frameSize = 960;
    int error = 0;
    auto* encoder = opus_encoder_create (rate, 2, OPUS_APPLICATION_AUDIO, &error);
    opus_encoder_ctl (encoder, OPUS_SET_BITRATE (32000));
    ogg_stream_state stream;
    ogg_stream_init (&stream, 4343);
    Pages pages;

    uint8_t head[19];
    std::memcpy (head, "OpusHead", 8);
    head[8] = 1;
    head[9] = 2;
    put16 (head + 10, (unsigned) preSkip);
    put32 (head + 12, rate);
    put16 (head + 16, 0);
    head[18] = 0;
    ogg_packet packet {};
    packet.packet = head;
    packet.bytes = sizeof (head);
    packet.b_o_s = 1;
    ogg_stream_packetin (&stream, &packet);
    flush (stream, pages);

    uint8_t tags[8 + 4 + 7 + 4];
    std::memcpy (tags, "OpusTags", 8);
    put32 (tags + 8, 7);
    std::memcpy (tags + 12, "fixture", 7);
    put32 (tags + 19, 0);
    packet = {};
    packet.packet = tags;
    packet.bytes = sizeof (tags);
    packet.packetno = 1;
    ogg_stream_packetin (&stream, &packet);
    flush (stream, pages);

    const long total = (long) (seconds * rate);
    const long count = (total + preSkip + frameSize - 1) / frameSize;
    std::vector<float> pcm (2 * frameSize);
    uint8_t encoded[4000];

    for (long k = 0; k < count; ++k)
    {
        for (int i = 0; i < frameSize; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const auto n = k * frameSize + i - preSkip;
                pcm[(size_t) (2 * i + c)] = n >= 0 && n < total ? tone (n, c, rate) : 0.0f;
            }

        const auto bytes = opus_encode_float (encoder, pcm.data(), frameSize, encoded, sizeof (encoded));
        packet = {};
        packet.packet = encoded;
        packet.bytes = bytes;
        packet.packetno = 2 + k;
        packet.e_o_s = k == count - 1;
        packet.granulepos = k == count - 1 ? total + preSkip : (k + 1) * frameSize;
        ogg_stream_packetin (&stream, &packet);

        if ((k + 1) % 5 == 0 || k == count - 1)
            flush (stream, pages);
    }

    ogg_stream_clear (&stream);
    opus_encoder_destroy (encoder);
    return pages;
}

// Sets the granule position of the page that ends at `end` and puts its checksum right.
void setGranule (Bytes& bytes, size_t pageStart, int64_t granule)
{
    for (int i = 0; i < 8; ++i)
        bytes[pageStart + 6 + (size_t) i] = (uint8_t) ((uint64_t) granule >> (8 * i));

    ogg_page page;
    const auto segments = bytes[pageStart + 26];
    page.header = bytes.data() + pageStart;
    page.header_len = 27 + segments;
    long body = 0;

    for (int i = 0; i < segments; ++i)
        body += bytes[pageStart + 27 + (size_t) i];

    page.body = bytes.data() + pageStart + 27 + segments;
    page.body_len = body;
    ogg_page_checksum_set (&page);
}

void oggFixtures()
{
    const auto v = vorbis (0.5);
    std::printf ("vorbis pages:");
    for (size_t i = 0; i < v.ends.size(); ++i)
        std::printf (" %zu(%lld)", v.ends[i], (long long) v.granules[i]);
    std::printf ("\n");

    // Without the last page (the end-of-stream one), as a recorder killed between pages leaves it.
    write ("unfinished-no-last-page.ogg", v.bytes, v.ends[v.ends.size() - 2]);
    // Cut in the middle of the page before it.
    write ("cut-inside-a-page.ogg", v.bytes, (v.ends[v.ends.size() - 3] + v.ends[v.ends.size() - 2]) / 2);

    const auto o = opus (0.5);
    std::printf ("opus pages:");
    for (size_t i = 0; i < o.ends.size(); ++i)
        std::printf (" %zu(%lld)", o.ends[i], (long long) o.granules[i]);
    std::printf ("\n");

    write ("unfinished-no-last-page.opus", o.bytes, o.ends[o.ends.size() - 2]);
    write ("cut-inside-a-page.opus", o.bytes, (o.ends[o.ends.size() - 3] + o.ends[o.ends.size() - 2]) / 2);

    // The last page gives 0.25 s more than its packets hold.
    auto beyond = o.bytes;
    const auto lastStart = o.ends[o.ends.size() - 2];
    setGranule (beyond, lastStart, o.granules.back() + 12000);
    write ("cut-before-last-granule.opus", beyond);
}

// ---------------------------------------------------------------------------------------------

void mp3Fixtures()
{
    // tone-mono-44k.mp3: an Info frame at byte 0 counting the 21 frames after it.
    auto bytes = read ("tone-mono-44k.mp3");
    const auto info = (size_t) (std::search (bytes.begin(), bytes.end(), "Info", "Info" + 4) - bytes.begin());

    if (info + 12 > bytes.size())
    {
        std::fprintf (stderr, "make-fixtures: no tone-mono-44k.mp3 with an Info frame in %s\n", folder.c_str());
        return;
    }

    for (const uint32_t count : { 1u, 41u })
    {
        auto changed = bytes;

        for (int i = 0; i < 4; ++i)
            changed[info + 8 + (size_t) i] = (uint8_t) (count >> (8 * (3 - i)));

        write (count == 1 ? "info-counts-too-few-frames.mp3" : "info-counts-too-many-frames.mp3", changed);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make-fixtures FOLDER\n");
        return 2;
    }

    folder = argv[1];
    wavFixtures();
    flacFixtures();
    oggFixtures();
    mp3Fixtures();
    return 0;
}

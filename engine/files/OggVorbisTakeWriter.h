#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

namespace keldaro
{
// The Ogg Vorbis writer of recordings: libvorbis at the quality JUCE's writer gives an option
// index (index / 10, so 8 is 0.8, "256 kbps"), the same headers and the same end of stream.
// Unlike JUCE's writer it ends the current page whenever it is flushed, so a recording can be
// put on the disk up to its last encoded packet at any time: a quiet take would otherwise wait
// for seconds until libogg fills a page.
//
// Float samples go in directly (clipped at full scale, as JUCE's integer path does). The
// stream is taken over and deleted with the writer.
class OggVorbisTakeWriter : public juce::AudioFormatWriter
{
public:
    OggVorbisTakeWriter (juce::OutputStream* stream, double sampleRate, int numChannels, int qualityOptionIndex);

    // Ends the stream (its last page flagged as the end) before the stream goes.
    ~OggVorbisTakeWriter() override;

    // False when the encoder could not be set up for these options; nothing was written then,
    // and the stream is not deleted.
    bool isOk() const noexcept { return ok; }

    bool write (const int** samples, int numSamples) override;

    // Writes every packet encoded so far in pages, the last one ended early.
    bool flush() override;

private:
    bool encode (int numSamples);
    bool writePage (const ogg_page& page);

    ogg_stream_state stream {};
    ogg_page page {};
    ogg_packet packet {};
    vorbis_info info {};
    vorbis_comment comment {};
    vorbis_dsp_state dsp {};
    vorbis_block block {};
    bool ok = false;
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OggVorbisTakeWriter)
};
} // namespace keldaro

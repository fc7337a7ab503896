#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace keldaro
{
// Reads one family of audio files (WAV, AIFF, FLAC, Ogg Vorbis or MP3) through libsndfile.
// Writing goes to the JUCE format it stands beside, so files the program writes are the same as
// before; a family without a writer (MP3) writes nothing.
//
// A reader is refused, with the reason, when the file is damaged or cut short: a header that
// promises more audio than the file holds, an audio stream that cannot be decoded to its last
// sample, an Ogg stream that ends inside a page, a malformed format chunk, or a header that
// contradicts itself (no channels, a rate of 0 or above 768 kHz, a WAV block align that is not
// the channels times the bytes of a sample). A file whose size fields disagree but whose audio
// is all there is read whole, and so is an unfinished recording of any program: a WAV whose
// data size is 0 or 0xffffffff reads to the end of the file, a FLAC stream whose STREAMINFO
// counts 0 samples to its last whole frame, an MP3 whose Xing or Info frame counts too few
// frames to the frames that follow. Everything about the file (its length above all) is asked
// of the stream, so a DescriptorInputStream makes it the open file's; a read that fails because
// the file was cut short meanwhile says where its audio now ends. Integer PCM is handed over as
// left-justified 32-bit integers, so that the floats a caller reads are the same as JUCE's own
// readers give.
class SndfileAudioFormat : public juce::AudioFormat
{
public:
    enum class Family { wav, aiff, flac, oggVorbis, mp3 };

    // The names and file extensions are those of JUCE's format of the same family.
    explicit SndfileAudioFormat (Family family);
    ~SndfileAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;
    juce::StringArray getQualityOptions() override;

    // By extension, as JUCE's formats; never a pipe, device or folder, so that no caller of the
    // format manager ever opens one (opening a pipe waits for a writer).
    bool canHandleFile (const juce::File& file) override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    // As createReaderFor; on failure, why the stream was refused ("" when it is simply not a
    // file of this family) and whether it was recognised as one.
    std::unique_ptr<juce::AudioFormatReader> openReader (juce::InputStream* sourceStream,
                                                         bool deleteStreamIfOpeningFails,
                                                         juce::String& reason);

    // JUCE's writer of this family, or null (MP3, or options it does not take).
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo,
                                              double sampleRateToUse,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

    using juce::AudioFormat::createWriterFor;

    // The most bytes of audio one read of the decoder ever handles; longer reads are split.
    static constexpr int maxBytesPerDecode = 65536;

private:
    Family family;
    std::unique_ptr<juce::AudioFormat> writerFormat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SndfileAudioFormat)
};
} // namespace keldaro

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace keldaro
{
// Reads one family of audio files (WAV, AIFF, FLAC, Ogg Vorbis or MP3) through libsndfile.
// Writing goes to the JUCE format it stands beside, so files the program writes are the same as
// before; a family without a writer (MP3) writes nothing.
//
// A reader is refused when the file is damaged: a header that promises more audio than the file
// holds, an audio stream that cannot be decoded to its last sample, a malformed format chunk. A
// file whose size fields disagree but whose audio is all there is read whole. Integer PCM is
// handed over as left-justified 32-bit integers, so that the floats a caller reads are the same
// as JUCE's own readers give.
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

    // Why the last read of a reader made here failed, or "" (another reader, or no failure).
    static juce::String getReadFailure (const juce::AudioFormatReader& reader);

    // The most bytes of audio one read of the decoder ever handles; longer reads are split.
    static constexpr int maxBytesPerDecode = 65536;

private:
    Family family;
    std::unique_ptr<juce::AudioFormat> writerFormat;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SndfileAudioFormat)
};
} // namespace keldaro

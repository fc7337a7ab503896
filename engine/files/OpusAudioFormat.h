#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace keldaro
{
// Reads ".opus" files (Ogg Opus) through libopusfile. Opus always decodes at 48 kHz, so every
// reader reports 48000 Hz whatever rate the file was made from. Reading only: there is no writer.
// A read that fails (the file cut short or no longer readable since it was opened, a stream
// damaged on the way) returns false, and AudioFileOpener::getReadFailure says why.
class OpusAudioFormat : public juce::AudioFormat
{
public:
    OpusAudioFormat();
    ~OpusAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    // By extension; never a pipe, device or folder (see SndfileAudioFormat::canHandleFile).
    bool canHandleFile (const juce::File& file) override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    // As createReaderFor; on failure, why the stream was refused ("" when it is no Ogg Opus
    // stream at all). A stream that ends inside an Ogg page, or whose audio ends before the
    // length its last page gives, is refused as cut short.
    std::unique_ptr<juce::AudioFormatReader> openReader (juce::InputStream* sourceStream,
                                                         bool deleteStreamIfOpeningFails,
                                                         juce::String& reason);

    // Always null: Opus files are only read.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo,
                                              double sampleRateToUse,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

    using juce::AudioFormat::createWriterFor;
};
} // namespace keldaro

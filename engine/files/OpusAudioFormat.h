#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace keldaro
{
// Reads ".opus" files (Ogg Opus) through libopusfile. Opus always decodes at 48 kHz, so every
// reader reports 48000 Hz whatever rate the file was made from. Reading only: there is no writer.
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

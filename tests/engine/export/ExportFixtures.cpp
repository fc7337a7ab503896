/*
 * Builds the files, processor states and renders that the export tests work on. writeWav and
 * readWav move audio between a sample function or buffer and disk, stateWith turns parameter
 * values into a saved state, and renderFile runs one job through OfflineRenderer with a processor
 * of its own. Failures are reported through return values, so the tests decide what to assert.
 */
#include "tests/engine/export/ExportFixtures.h"

#include "engine/files/AudioFormats.h"
#include "engine/processor/ParameterLayout.h"

#include <cmath>

namespace keldaro::test
{
bool writeWav (const juce::File& file, double rate, int channels, juce::int64 frames,
               const SampleFunction& sample, int bits)
{
    // A JUCE file output stream appends to an existing file, so old contents have to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer owns the stream from here on. Releasing it only after the null check lets the
    // unique_ptr still free it when no writer was made.
    stream.release();

    constexpr int chunk = 4096;
    juce::AudioBuffer<float> buffer (channels, chunk);

    for (juce::int64 start = 0; start < frames; start += chunk)
    {
        const auto n = (int) std::min<juce::int64> (chunk, frames - start);

        // One channel's whole chunk is asked for before the next channel's, so sample must work
        // from its arguments and not from the order of calls.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, sample (c, start + i));

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }

    // The writer is destroyed on return, which completes the WAV header; the file is ready to read
    // only after that.
    return true;
}

WavContents readWav (const juce::File& file)
{
    WavContents contents;
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return contents;

    juce::WavAudioFormat wav;
    // Passing true makes the format delete the released stream when it cannot open it, so a null
    // reader leaks nothing.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return contents;

    contents.rate = reader->sampleRate;
    contents.channels = (int) reader->numChannels;
    contents.bits = (int) reader->bitsPerSample;
    contents.frames = reader->lengthInSamples;
    contents.audio.setSize (std::max (1, contents.channels), (int) contents.frames);
    contents.audio.clear();
    contents.ok = reader->read (contents.audio.getArrayOfWritePointers(), contents.channels, 0, (int) contents.frames);
    return contents;
}

// A file that cannot be read gives an empty block, not an error.
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Subfolders are listed too, but not their contents. Sorting, with case respected, removes the
// file system's own order.
juce::StringArray fileNames (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> values)
{
    KeldaroAudioProcessor processor (false);

    for (const auto& [id, value] : values)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

RenderResult renderFile (const RenderJob& job,
                         std::atomic<float>* progress,
                         const std::function<bool()>& shouldCancel,
                         juce::AudioFormatManager* formats)
{
    juce::AudioFormatManager ownFormats;

    // ownFormats lives in this function, so the pointer stays valid for the whole render.
    if (formats == nullptr)
    {
        registerAudioFormats (ownFormats);
        formats = &ownFormats;
    }

    KeldaroAudioProcessor processor (false);
    RenderResult result;
    result.ok = OfflineRenderer::render (job, processor, *formats, progress, shouldCancel, result.message);
    return result;
}
} // namespace keldaro::test

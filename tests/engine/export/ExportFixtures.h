#pragma once

#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/export/RenderJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <initializer_list>
#include <utility>

namespace keldaro::test
{
using SampleFunction = std::function<float (int channel, juce::int64 index)>;

// Writes a PCM WAV file of the given shape; false when it cannot.
bool writeWav (const juce::File& file, double rate, int channels, juce::int64 frames,
               const SampleFunction& sample, int bits = 24);

struct WavContents
{
    bool ok = false;
    double rate = 0.0;
    int channels = 0;
    int bits = 0;
    juce::int64 frames = 0;
    juce::AudioBuffer<float> audio;
};

WavContents readWav (const juce::File& file);

juce::MemoryBlock fileBytes (const juce::File& file);

// The names of the files in a folder, sorted.
juce::StringArray fileNames (const juce::File& folder);

// A processor state with the given parameters in plain units, the rest at their defaults.
juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> values);

struct RenderResult
{
    bool ok = false;
    juce::String message;
};

// OfflineRenderer::render with a fresh private processor and the basic formats.
RenderResult renderFile (const RenderJob& job,
                         std::atomic<float>* progress = nullptr,
                         const std::function<bool()>& shouldCancel = {},
                         juce::AudioFormatManager* formats = nullptr);
} // namespace keldaro::test

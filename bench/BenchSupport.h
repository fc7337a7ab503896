#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace keldaro::bench
{
// Copies the next block.getNumSamples() frames of source into every channel of block, starting
// over at the beginning of source when fewer frames than that remain, and advances position. A
// generated signal is made once and cycled this way, so the generator stays out of the
// measurement.
void copyNextBlock (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& block, int& position) noexcept;

// Reports frames processed at the given sample rate: items processed, ns_per_frame and
// x_realtime (how many times faster than real time).
void setFrameCounters (benchmark::State& state, int64_t frames, double rate);
} // namespace keldaro::bench

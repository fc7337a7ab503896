#pragma once

#include "engine/dsp/GainToDecibels.h"
#include "engine/feeds/MeterFrameFifo.h"
#include "engine/feeds/SibilantEventTracker.h"

#include <atomic>

namespace keldaro
{
// Condenses the processor's mono mixes into one MeterFrame per 5 ms for the editor's meter
// history, and keeps the running statistics of the sibilants the engine tamed, told apart in
// those frames as the ribbon tells them apart (SibilantEventTracker). process() runs on the
// audio thread once per processor chunk; the message thread reads the statistics and drains
// `frames`, and asks for the statistics to be cleared through `resetRequested`.
class SibilanceMeter
{
public:
    // Transposed direct form II biquad in double precision; a pass-through until designed.
    struct BandFilter
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;
    };

    SibilanceMeter() noexcept = default;

    // Message thread, from prepareToPlay: a rate not above 0 counts as 48000 Hz.
    void prepare (double newSampleRate) noexcept;

    // Clears the open frame, the open sibilant and the filter states; the statistics survive.
    void reset() noexcept;

    // Audio thread, once per chunk after the engine ran: the chunk's dry and processed mono
    // mixes, the band frequency in Hz and the engine's outputs as they stand after the chunk.
    void process (const float* dry, const float* processed, int numSamples, float frequencyHz,
                  float reductionDb, float detectorDb, bool sibilant) noexcept;

    // Statistics, readable from any thread (relaxed; the three may be read from different
    // moments, which a display can live with).
    float getAverageCut() const noexcept { return averageCutDb.load (std::memory_order_relaxed); }
    float getDeepestCut() const noexcept { return deepestCutDb.load (std::memory_order_relaxed); }
    int getEventCount() const noexcept   { return eventCount.load (std::memory_order_relaxed); }

    // Designs both band filters as the same second-order high-pass at frequencyHz (clamped to
    // 20 Hz .. 0.45 x rate); the filter states are kept.
    void designFilters (float frequencyHz) noexcept;

    double sampleRate = 48000.0;
    int frameLength = 240;
    int sampleCount = 0;
    float lastFrequency = 0.0f;

    BandFilter dryBandFilter, processedBandFilter;

    // The open frame.
    float inputPeak = 0.0f, bandInPeak = 0.0f, bandOutPeak = 0.0f;
    float minReduction = 0.0f;
    float maxDetector = -120.0f;
    bool active = false;

    // The sibilants in the frames made so far; a sibilant counts once it has ended, when its
    // deepest cut went below -0.05 dB.
    SibilantEventTracker sibilants;
    int64_t framesMade = 0;

    // Statistics, written only by the audio thread.
    double totalCutDb = 0.0;
    std::atomic<int> eventCount { 0 };
    std::atomic<float> averageCutDb { 0.0f };
    std::atomic<float> deepestCutDb { 0.0f };

    // Set by the message thread to clear the statistics; consumed by the next process().
    std::atomic<bool> resetRequested { false };

    MeterFrameFifo frames;

private:
    void filterSegment (const float* dry, const float* processed, int numSamples) noexcept;
    void pushFrame() noexcept;
    void clearRunningState() noexcept;
    void countSibilant (float sibilantCutDb) noexcept;
};
} // namespace keldaro

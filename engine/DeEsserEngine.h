/*
 * Declares an engine that passes one or two channels through a delay and offers the readings a
 * processor asks for. prepare has to return true before process or reset do anything. The settings
 * are stored without affecting the sound, and the meter getters return the resting values set
 * below.
 */
#pragma once

// PLACEHOLDER: the full engine replaces this file. Until then it only delays the signal by the
// look-ahead, so that the processor around it can run and be tested.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace keldaro
{
class DeEsserEngine
{
public:
    // Five integer choices and ten float values, which setSettings takes as one block by value.
    struct Settings
    {
        int mode = 0;
        int phase = 0;
        int levelReference = 0;
        float threshold = -12.0f;
        float absoluteThreshold = -40.0f;
        float ratio = 4.0f;
        float range = 6.0f;
        float frequency = 3000.0f;
        float bandTop = 11000.0f;
        float attack = 0.5f;
        float hold = 0.0f;
        float release = 50.0f;
        int stereo = 0;
        float stereoLink = 1.0f;
        int listen = 0;
    };

    DeEsserEngine();

    // Accepts 44100 to 192000 Hz, one or two channels and a block size of at least 1; otherwise it
    // returns false and leaves the engine unprepared.
    bool prepare (double sampleRate, int maximumBlockSize, int numChannels, double lookaheadMs);
    void setSettings (const Settings& settings);
    // Works in place on the smaller of the given and the prepared channel count.
    void process (float* const* channels, int numChannels, int numSamples);
    void reset();

    static Settings sanitiseSettings (const Settings& settings);

    // Read by the processor.
    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getLatencySamples() const noexcept { return latencySamples; }
    int getLinearPhaseLatency() const noexcept { return linearPhaseLatency; }
    float getBandReductionDb() const noexcept { return bandReductionDb; }
    float getReductionDb() const noexcept { return reductionDb; }
    float getDetectorLevelDb() const noexcept { return detectorLevelDb; }
    bool isSibilantActive() const noexcept { return sibilantActive; }

private:
    double sampleRate = 48000.0;
    int numChannels = 2;
    int maxBlockSize = 512;
    bool prepared = false;
    int latencySamples = 0;
    int linearPhaseLatency = 0;
    float bandReductionDb = 0.0f;
    float reductionDb = 0.0f;
    float detectorLevelDb = -200.0f;
    bool sibilantActive = false;
    Settings targetSettings;

    std::vector<std::vector<float>> delay;
    // The next position to write, common to all rings, so it may advance once per block and not
    // once per channel.
    int delayIndex = 0;
};
} // namespace keldaro

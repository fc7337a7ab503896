/*
 * Holds what one de-esser instance needs: the parameters with their undo history, the presets, the
 * engine, the dry-path buffers and the display feeds. The audio thread writes meters and FIFOs in
 * processBlock, while atomics share readiness, latency, prepared rate and the chosen input with
 * other threads. The file player and the recorder are optional, so their users test for null
 * first. The undo manager is declared ahead of the parameter state, which is given its address on
 * construction.
 */
#pragma once

#include "engine/deesser/DeEsserEngine.h"
#include "engine/feeds/ProcessorMeters.h"
#include "engine/feeds/SampleFifo.h"
#include "engine/feeds/SibilanceMeter.h"
#include "engine/dsp/LookaheadDelay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace keldaro
{
// Forward declarations suffice for the unique_ptr members because constructor and destructor are
// defined in the .cpp file, where the types are complete.
class PresetManager;
class FilePlayer;
class Recorder;

class KeldaroAudioProcessor : public juce::AudioProcessor,
                              private juce::Timer
{
public:
    // Kept as an int in the atomic inputSource; selectInput compares it with audioFile and treats
    // any other value as live input.
    enum class InputSource : int
    {
        liveInput = 0,
        audioFile = 1
    };

    // Whether the constructor lists the user presets. The export's private processor takes all
    // it needs from the state it is given, so it never reads the user preset folder.
    enum class UserPresets
    {
        listed,
        notListed
    };

    // liveInstance alone does not create the file player and recorder: the wrapper must be the
    // standalone one as well.
    explicit KeldaroAudioProcessor (bool liveInstance, UserPresets userPresets = UserPresets::listed);
    ~KeldaroAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    DeEsserEngine::Settings makeEngineSettings() const noexcept;
    void fillSilentInputChannel (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    // Public, so an instance can own a file player without being the live standalone one;
    // setStateInformation therefore tests the two conditions separately.
    void createFilePlayerAndRecorder();

    bool isLiveStandaloneInstance() const noexcept { return isLiveStandalone; }
    bool isStartupWindowClosed() const noexcept { return startupWindowClosed; }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    // Declared after apvts, to which it keeps a reference, so it is destroyed first.
    std::unique_ptr<PresetManager> presetManager;

private:
    // Owned by apvts, set once in the constructor and never null afterwards; the audio code reads
    // them without a test.
    std::atomic<float>* thresholdValue = nullptr;
    std::atomic<float>* frequencyValue = nullptr;
    std::atomic<float>* bandTopValue = nullptr;
    std::atomic<float>* rangeValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    std::atomic<float>* listenValue = nullptr;
    std::atomic<float>* ratioValue = nullptr;
    std::atomic<float>* attackValue = nullptr;
    std::atomic<float>* releaseValue = nullptr;
    std::atomic<float>* holdValue = nullptr;
    std::atomic<float>* stereoValue = nullptr;
    std::atomic<float>* phaseValue = nullptr;
    std::atomic<float>* outputValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;

public:
    DeEsserEngine engine;
    // False until prepareToPlay succeeds; until then processBlock passes the input on, with
    // non-finite samples zeroed.
    std::atomic<bool> engineReady { false };
    std::atomic<int> reportedLatency { 0 };
    ProcessorMeters meters;
    SampleFifo dryFifo;
    SampleFifo processedFifo;
    SibilanceMeter sibilanceMeter;

private:
    // One delay per channel, each with room for the larger of the latency and a whole chunk.
    std::array<LookaheadDelay, 2> dryDelay;
    juce::AudioBuffer<float> delayedDry;
    // Channel 0 holds the dry mono mix, channel 1 the processed one.
    juce::AudioBuffer<float> monoMix;

public:
    std::unique_ptr<FilePlayer> filePlayer;
    std::unique_ptr<Recorder> recorder;
    std::atomic<int> inputSource { (int) InputSource::liveInput };

private:
    // Slowly decaying peaks of the left and right live input, used only by fillSilentInputChannel
    // and carried from block to block.
    float heldInputPeak[2] { 0.0f, 0.0f };
    bool isLiveStandalone = false;
    bool startupWindowClosed = false;
    // A linear factor, not decibels: the parameter is converted before it becomes the target.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
    // 0 is fully processed, 1 fully dry; values between occur only during the 20 ms crossfade.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassMix { 0.0f };

    // The prepared rate, for the message thread's tail query.
    std::atomic<double> preparedRate { 0.0 };

    void timerCallback() override;

    // The steps of processBlock.
    void selectInput (juce::AudioBuffer<float>& io, int numSamples) noexcept;
    static void sanitiseInput (juce::AudioBuffer<float>& io, int numChannels, int numSamples) noexcept;
    // The block's peak magnitudes, left and right, and the meters' held peaks raised with them.
    static std::array<float, 2> blockPeaks (const juce::AudioBuffer<float>& io, int numChannels, int numSamples) noexcept;
    static void raisePeaks (HeldPeak (&peaks)[2], const std::array<float, 2>& magnitudes) noexcept;
    void delayDry (float* const* channels, int numChannels, int numSamples) noexcept;
    void feedDisplays (float* const* channels, int numChannels, int numSamples, float frequency) noexcept;
    // Advances both ramps when they are moving, so it must run exactly once per chunk.
    template <bool checkClipping>
    bool applyOutputStage (float* const* channels, int numChannels, int numSamples) noexcept; // true when clipped
    void storeEngineMeters() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeldaroAudioProcessor)
};
} // namespace keldaro

/*
 * Passes audio through the de-esser engine and feeds the meters, displays and recorder around it.
 * prepareToPlay sizes the buffers and learns the engine's latency; processBlock then picks the
 * input, keeps a dry copy delayed by that latency, lets the engine overwrite the block in place,
 * and applies the output gain and the bypass crossfade. Parameters reach the audio thread as
 * relaxed atomics, read afresh for each block. Presets and the processor state go through the
 * preset manager, with extra steps in the live standalone instance that drop the state restored at
 * start-up and give later restores their own undo step.
 */
#include "engine/processor/KeldaroAudioProcessor.h"

#include "engine/files/FilePlayer.h"
#include "engine/processor/ParameterLayout.h"
#include "engine/presets/PresetManager.h"
#include "engine/files/Recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace keldaro
{
namespace
{
// Handed to the engine in milliseconds (1.5 ms is 72 samples at 48 kHz). The latency used
// elsewhere is the one the engine gives back, not a figure worked out from this.
constexpr double lookaheadMs = 1.5;
// Lower bound of the prepared chunk: a host that announces 64 samples still gets buffers of 1024,
// so larger blocks than announced rarely need splitting.
constexpr int minimumChunk = 1024;

// A choice parameter's raw value as the engine reads it: the nearest index, clamped to the list.
template <typename Choice>
Choice choiceValue (const std::atomic<float>* value, const char* id) noexcept
{
    return clampedChoice<Choice> (parameterSpec (id), juce::roundToInt (value->load (std::memory_order_relaxed)));
}

// Relaxed order is enough because each parameter stands alone: no other data is published through
// it.
float relaxed (const std::atomic<float>* value) noexcept { return value->load (std::memory_order_relaxed); }

// On/off parameters are held as floats, so the middle of 0 to 1 decides.
bool isOn (const std::atomic<float>* value) noexcept { return relaxed (value) >= 0.5f; }

// 0 dB gives 1, -6 dB about 0.501 and +6 dB about 1.995.
float decibelsToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
} // namespace

KeldaroAudioProcessor::KeldaroAudioProcessor (bool liveInstance, UserPresets userPresets)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "KELDARO", createParameterLayout())
{
    // Made before anything else in the body, since the program and state methods use it without a
    // null test.
    presetManager = std::make_unique<PresetManager> (apvts, &undoManager, userPresets == UserPresets::listed);

    if (liveInstance && wrapperType == wrapperType_Standalone)
    {
        createFilePlayerAndRecorder();
        isLiveStandalone = true;
    }

    // The string lookups happen once, here. The pointers stay valid as long as apvts lives, and
    // the audio thread then reads plain (not normalised) values without searching by ID.
    thresholdValue = apvts.getRawParameterValue (ParamIDs::threshold);
    frequencyValue = apvts.getRawParameterValue (ParamIDs::frequency);
    bandTopValue = apvts.getRawParameterValue (ParamIDs::bandTop);
    rangeValue = apvts.getRawParameterValue (ParamIDs::range);
    modeValue = apvts.getRawParameterValue (ParamIDs::mode);
    listenValue = apvts.getRawParameterValue (ParamIDs::listen);
    ratioValue = apvts.getRawParameterValue (ParamIDs::ratio);
    attackValue = apvts.getRawParameterValue (ParamIDs::attack);
    releaseValue = apvts.getRawParameterValue (ParamIDs::release);
    holdValue = apvts.getRawParameterValue (ParamIDs::hold);
    stereoValue = apvts.getRawParameterValue (ParamIDs::stereo);
    phaseValue = apvts.getRawParameterValue (ParamIDs::phase);
    outputValue = apvts.getRawParameterValue (ParamIDs::output);
    bypassValue = apvts.getRawParameterValue (ParamIDs::bypass);

    // The first tick, about 100 ms from now, ends the time in which a restored state counts as the
    // wrapper's start-up restore.
    startTimer (100);
}

KeldaroAudioProcessor::~KeldaroAudioProcessor()
{
    stopTimer();
}

// May be called more than once: an existing pair is kept, so a running player or recorder is not
// replaced.
void KeldaroAudioProcessor::createFilePlayerAndRecorder()
{
    if (filePlayer != nullptr)
        return;

    filePlayer = std::make_unique<FilePlayer>();
    recorder = std::make_unique<Recorder>();

    // A player made after prepareToPlay would miss that call, so it is prepared at once with the
    // current rate. Before the first prepareToPlay the rate is 0 and prepareToPlay does it later.
    if (getSampleRate() > 0.0)
        filePlayer->prepareToPlay (std::max (512, getBlockSize()), getSampleRate());
}

const juce::String KeldaroAudioProcessor::getName() const { return "KELDARO"; }
bool KeldaroAudioProcessor::acceptsMidi() const { return false; }
bool KeldaroAudioProcessor::producesMidi() const { return false; }
bool KeldaroAudioProcessor::hasEditor() const { return true; }
void KeldaroAudioProcessor::changeProgramName (int, const juce::String&) {}

int KeldaroAudioProcessor::getNumPrograms() { return std::max (1, presetManager->getNumPresets()); }
// The index is -1 while no listed preset is current; the host is told 0 then, because a program
// number cannot be negative.
int KeldaroAudioProcessor::getCurrentProgram() { return std::max (0, presetManager->getCurrentIndex()); }
void KeldaroAudioProcessor::setCurrentProgram (int index) { presetManager->loadPreset (index); }

const juce::String KeldaroAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= presetManager->getNumPresets())
        return initPresetName;

    return presetManager->getPresetName (index);
}

double KeldaroAudioProcessor::getTailLengthSeconds() const
{
    // The tail is just the delay: 72 samples at 48000 Hz give 0.0015 s. The rate is 0 until the
    // engine has been prepared successfully, which also avoids a division by zero.
    const auto rate = preparedRate.load();
    return rate > 0.0 ? reportedLatency.load() / rate : 0.0;
}

juce::AudioProcessorParameter* KeldaroAudioProcessor::getBypassParameter() const
{
    // With its own bypass parameter the processor keeps running while bypassed, so the dry signal
    // stays delayed by the reported latency and the switch is crossfaded.
    return apvts.getParameter (ParamIDs::bypass);
}

bool KeldaroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    // Input and output must match: mono to mono and stereo to stereo pass, mono to stereo does
    // not.
    return layouts.getMainInputChannelSet() == out;
}

DeEsserEngine::Settings KeldaroAudioProcessor::makeEngineSettings() const noexcept
{
    // The engine's own settings keep their defaults: the relative level, an absolute threshold
    // of -40 dB (unused with it) and Linked mode on the single mid detector.
    DeEsserEngine::Settings s;
    s.mode = choiceValue<Mode> (modeValue, ParamIDs::mode);
    s.phase = choiceValue<Phase> (phaseValue, ParamIDs::phase);
    s.stereo = choiceValue<Stereo> (stereoValue, ParamIDs::stereo);
    s.listen = choiceValue<Listen> (listenValue, ParamIDs::listen);
    s.threshold = relaxed (thresholdValue);
    s.ratio = relaxed (ratioValue);
    s.range = relaxed (rangeValue);
    s.frequency = relaxed (frequencyValue);
    s.bandTop = relaxed (bandTopValue);
    s.attack = relaxed (attackValue);
    s.hold = relaxed (holdValue);
    s.release = relaxed (releaseValue);
    return s;
}

// The engine comes first because its latency sizes the dry delays. If it cannot be prepared,
// latency and rate become 0 and processBlock lets the input through.
void KeldaroAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (filePlayer != nullptr)
        filePlayer->prepareToPlay (samplesPerBlock, sampleRate);

    const auto* outputBus = getBus (false, 0);
    const auto channels = outputBus != nullptr ? juce::jlimit (1, 2, outputBus->getNumberOfChannels()) : 1;
    const auto maxBlock = std::max (samplesPerBlock, minimumChunk);

    const auto ready = engine.prepare (sampleRate, maxBlock, channels, lookaheadMs);
    int latency = 0;

    if (ready)
    {
        engine.setSettings (makeEngineSettings());
        latency = engine.getLatencySamples();
    }

    engineReady = ready;
    reportedLatency = latency;
    preparedRate = ready ? sampleRate : 0.0;
    setLatencySamples (latency);

    // Room for a whole chunk as well, so the delay copies whole segments.
    for (auto& delay : dryDelay)
        delay.prepare (std::max (latency, maxBlock));

    // Always two channels, whatever the bus has. The length set here is also the chunk size that
    // processBlock reads back.
    delayedDry.setSize (2, maxBlock);
    delayedDry.clear();
    monoMix.setSize (2, maxBlock);
    monoMix.clear();

    sibilanceMeter.prepare (sampleRate);

    // Gain and bypass ramps last 20 ms: 960 steps at 48 kHz, 882 at 44.1 kHz.
    const auto steps = (int) std::floor (0.02 * sampleRate);
    outputGain.reset (steps);
    // Current and target values are set together, so playback starts at the right gain and bypass
    // state instead of fading towards them.
    outputGain.setCurrentAndTargetValue (decibelsToGain (outputValue->load()));
    bypassMix.reset (steps);
    bypassMix.setCurrentAndTargetValue (isOn (bypassValue) ? 1.0f : 0.0f);
}

void KeldaroAudioProcessor::releaseResources()
{
    if (filePlayer != nullptr)
        filePlayer->releaseResources();
}

// Clears signal history only; parameters, prepared sizes and the gain and bypass ramps stay as
// they are.
void KeldaroAudioProcessor::reset()
{
    engine.reset();

    for (auto& delay : dryDelay)
        delay.clear();

    sibilanceMeter.reset();
}

// Copies the live channel over the other one when that one is at least 40 dB quieter, as with a
// microphone on one input of a stereo pair. The comparison uses held peaks, not the current block
// alone, so a short pause in one channel of a true stereo signal does not trigger it.
void KeldaroAudioProcessor::fillSilentInputChannel (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (getTotalNumInputChannels() < 2 || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const auto rate = getSampleRate();
    // The held peaks decay with a time constant of 0.5 s whatever the block size: 480 samples at
    // 48 kHz give exp(-0.02), about 0.98. From equal levels, a channel that goes silent beside a
    // steady one falls below 1 % after about 2.3 s.
    const auto decay = rate > 0.0 ? (float) std::exp (-(double) numSamples / (0.5 * rate)) : 0.0f;

    heldInputPeak[0] = std::max (decay * heldInputPeak[0], buffer.getMagnitude (0, 0, numSamples));
    heldInputPeak[1] = std::max (decay * heldInputPeak[1], buffer.getMagnitude (1, 0, numSamples));

    // Peaks of 0.5 and 0.004 lead to a copy, since 0.005 > 0.004. The strict comparison leaves two
    // silent channels alone.
    if (heldInputPeak[0] * 0.01f > heldInputPeak[1])
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
    else if (heldInputPeak[1] * 0.01f > heldInputPeak[0])
        buffer.copyFrom (0, 0, buffer, 1, 0, numSamples);
}

void KeldaroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();

    // The device may hand over more channels than the bus has (raw inputs on the extra ones):
    // everything from the third channel of the whole buffer on stays silent.
    for (int c = 2; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    // The output bus's view; a buffer with fewer channels than the bus is used as it is.
    auto io = buffer.getNumChannels() >= getMainBusNumOutputChannels()
                  ? getBusBuffer (buffer, false, 0)
                  : juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    const auto numCh = std::min (2, io.getNumChannels());

    selectInput (io, n);

    if (numCh == 0 || n == 0)
        return;

    // A non-live processor (the export's) feeds no display: no peaks, meters, mixes or FIFOs,
    // and the engine skips its band-reduction measure. The sound is the same.
    const auto feedsDisplays = ! isNonRealtime();
    // Comes after the input choice so that file samples are covered too, and before the peaks, the
    // dry delay and the engine, none of which then meets an infinite or NaN sample.
    sanitiseInput (io, numCh, n);

    std::array<float, 2> inputPeaks {};

    if (feedsDisplays)
    {
        inputPeaks = blockPeaks (io, numCh, n);
        raisePeaks (meters.inputPeak, inputPeaks);
    }

    if (! engineReady.load())
    {
        // The sound passes unchanged, so the output peaks are the input's.
        if (feedsDisplays)
            raisePeaks (meters.outputPeak, inputPeaks);

        return;
    }

    engine.setBandReductionMeasured (feedsDisplays);
    engine.setSettings (makeEngineSettings());
    // Only the targets are set per block; the ramps advance in applyOutputStage and carry on
    // across chunks and blocks.
    outputGain.setTargetValue (decibelsToGain (relaxed (outputValue)));
    bypassMix.setTargetValue (isOn (bypassValue) ? 1.0f : 0.0f);

    // Chunks of at most the prepared size, so no buffer has to grow here.
    const auto chunk = delayedDry.getNumSamples();
    // For mono this is 0, so both channel pointers below, and both recorded ones, refer to the
    // same data.
    const auto lastChannel = std::min (1, numCh - 1);
    const auto frequency = relaxed (frequencyValue);
    bool clipped = false;

    for (int start = 0; start < n; start += chunk)
    {
        // With a chunk of 1024, a block of 2500 samples runs as 1024, 1024 and 452.
        const auto m = std::min (n - start, chunk);
        float* channels[2] = { io.getWritePointer (0) + start, io.getWritePointer (lastChannel) + start };

        // Must precede engine.process, which overwrites the channels: afterwards the dry signal
        // would be gone.
        delayDry (channels, numCh, m);
        engine.process (channels, numCh, m);

        if (feedsDisplays)
        {
            // Comes before the output stage, so the displays compare dry and processed sound
            // without output gain or bypass.
            feedDisplays (channels, numCh, m, frequency);
            // The call stands left of the || on purpose: the other way round, a clipped chunk
            // would make the following ones skip the output stage altogether.
            clipped = applyOutputStage<true> (channels, numCh, m) || clipped;
        }
        else
        {
            applyOutputStage<false> (channels, numCh, m);
        }
    }

    if (feedsDisplays)
    {
        // The flag is only ever raised here, never lowered, so a clip in one block is not wiped
        // out by the next.
        if (clipped)
            meters.outputClipped.store (true, std::memory_order_relaxed);

        storeEngineMeters();
        raisePeaks (meters.outputPeak, blockPeaks (io, numCh, n));
    }

    // The recorder gets the finished output, after gain and bypass, as one write for the whole
    // block.
    if (recorder != nullptr)
    {
        const float* recorded[2] = { io.getReadPointer (0), io.getReadPointer (lastChannel) };
        recorder->write (recorded, n);
    }
}

void KeldaroAudioProcessor::selectInput (juce::AudioBuffer<float>& io, int numSamples) noexcept
{
    // Without a file player the buffer's input is used as delivered.
    if (filePlayer == nullptr)
        return;

    if (inputSource.load() == (int) InputSource::audioFile)
        filePlayer->render (io, std::min (io.getNumChannels(), 2), numSamples);
    else
        fillSilentInputChannel (io, numSamples);
}

void KeldaroAudioProcessor::sanitiseInput (juce::AudioBuffer<float>& io, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = io.getWritePointer (c);

        // Infinite and NaN samples have every exponent bit set; the test on the bits vectorises.
        for (int i = 0; i < numSamples; ++i)
        {
            uint32_t bits;
            // Copying the bytes is the well-defined way to see a float's bits. 1.0f is 0x3f800000
            // and passes; infinity is 0x7f800000 and becomes 0.
            std::memcpy (&bits, data + i, sizeof (bits));
            data[i] = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : data[i];
        }
    }
}

std::array<float, 2> KeldaroAudioProcessor::blockPeaks (const juce::AudioBuffer<float>& io, int numChannels,
                                                       int numSamples) noexcept
{
    // A single channel counts for both sides.
    return { io.getMagnitude (0, 0, numSamples), io.getMagnitude (std::min (1, numChannels - 1), 0, numSamples) };
}

// Taking the array by reference to exactly two peaks makes any other size a compile error.
void KeldaroAudioProcessor::raisePeaks (HeldPeak (&peaks)[2], const std::array<float, 2>& magnitudes) noexcept
{
    peaks[0].raise (magnitudes[0]);
    peaks[1].raise (magnitudes[1]);
}

void KeldaroAudioProcessor::delayDry (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The dry signal comes out the engine's latency late, in step with the processed one.
    const auto latency = reportedLatency.load (std::memory_order_relaxed);

    for (int c = 0; c < numChannels; ++c)
        dryDelay[(size_t) c].process (channels[c], delayedDry.getWritePointer (c), numSamples, latency);
}

// Builds the mono mixes as the average of the channels: 0.8 and 0.4 give 0.6. It relies on
// delayDry having filled delayedDry for this same chunk, so dry and processed samples line up in
// time.
void KeldaroAudioProcessor::feedDisplays (float* const* channels, int numChannels, int numSamples, float frequency) noexcept
{
    auto* dryMix = monoMix.getWritePointer (0);
    auto* processedMix = monoMix.getWritePointer (1);
    juce::FloatVectorOperations::copy (dryMix, delayedDry.getReadPointer (0), numSamples);
    juce::FloatVectorOperations::copy (processedMix, channels[0], numSamples);

    if (numChannels > 1)
    {
        juce::FloatVectorOperations::add (dryMix, delayedDry.getReadPointer (1), numSamples);
        juce::FloatVectorOperations::add (processedMix, channels[1], numSamples);
        juce::FloatVectorOperations::multiply (dryMix, 0.5f, numSamples);
        juce::FloatVectorOperations::multiply (processedMix, 0.5f, numSamples);
    }

    // Both FIFOs get the same number of samples in each chunk, which keeps the two streams in
    // step.
    dryFifo.push (dryMix, numSamples);
    processedFifo.push (processedMix, numSamples);

    sibilanceMeter.process (dryMix, processedMix, numSamples, frequency,
                            engine.getReductionDb(), engine.getDetectorLevelDb(), engine.isSibilantActive());
}

// Applies the output gain to the processed signal and blends in the delayed dry one for bypass,
// which gets no output gain. The clip check looks at the processed signal even while bypassed. As
// a template argument it costs the non-display path nothing.
template <bool checkClipping>
bool KeldaroAudioProcessor::applyOutputStage (float* const* channels, int numChannels, int numSamples) noexcept
{
    bool clipped = false;

    if (! outputGain.isSmoothing() && ! bypassMix.isSmoothing())
    {
        // Steady: the gain-scaled processed signal, or the delayed dry one, a chunk at a time.
        const auto g = outputGain.getTargetValue();
        // The target is only ever 0 or 1, so without a running ramp the output is entirely one
        // signal or the other.
        const auto bypassed = bypassMix.getTargetValue() >= 1.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            if (checkClipping)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (channels[c], numSamples);

                // Scaling the two extremes replaces a test per sample: with a gain of 2, a maximum
                // of 0.6 becomes 1.2 and counts as clipped. Exactly 1.0 does not.
                if (g * range.getEnd() > 1.0f || g * range.getStart() < -1.0f)
                    clipped = true;
            }

            if (bypassed)
                juce::FloatVectorOperations::copy (channels[c], delayedDry.getReadPointer (c), numSamples);
            else
                juce::FloatVectorOperations::multiply (channels[c], g, numSamples);
        }

        return clipped;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Both ramps advance once per sample frame, outside the channel loop; inside it, stereo
        // channels would get different gains and the ramp would finish in half the time.
        const auto g = outputGain.getNextValue();
        const auto b = bypassMix.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto wet = g * channels[c][i];

            if (checkClipping && std::abs (wet) > 1.0f)
                clipped = true;

            // Fully bypassed is exactly the delayed dry signal, not a rounding of it.
            const auto dry = delayedDry.getSample (c, i);
            // With b = 0.25, wet 0.8 and dry 0.4 the result is 0.7.
            channels[c][i] = b >= 1.0f ? dry : wet + b * (dry - wet);
        }
    }

    return clipped;
}

void KeldaroAudioProcessor::storeEngineMeters() noexcept
{
    meters.bandReductionDb.store (engine.getBandReductionDb(), std::memory_order_relaxed);
    meters.reductionDb.store (engine.getReductionDb(), std::memory_order_relaxed);
    // Levels under -120 dB, minus infinity included, are stored as -120 so readers get a finite
    // number.
    meters.detectorLevelDb.store (std::max (engine.getDetectorLevelDb(), -120.0f), std::memory_order_relaxed);
    meters.sibilantActive.store (engine.isSibilantActive(), std::memory_order_relaxed);
}

void KeldaroAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = presetManager->createState())
        copyXmlToBinary (*xml, destData);
}

void KeldaroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (isLiveStandalone && ! startupWindowClosed)
    {
        // The wrapper's restore at start-up: the program always starts from "Init".
        startupWindowClosed = true;

        // Resets each ranged parameter, "bypass" and "output" included, before the preset is
        // loaded.
        for (auto* p : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

        presetManager->loadPreset (0);
        apvts.copyState(); // writes the parameter values into the tree now, so no undo step follows later
        // Must follow the copyState above, which could otherwise add a step after the clearing;
        // the start-up reset is thus not something the user can undo.
        undoManager.clearUndoHistory();
        return;
    }

    if (data == nullptr || sizeInBytes <= 0)
        return;

    // In the live instance a restored state is one undo step of its own: the parameter state
    // writes changes into its tree (and the undo history) only later, on its timer, which would
    // otherwise fold them into whatever step was open before.
    if (isLiveStandalone)
    {
        // Pending changes are written first, while the earlier undo step is still open; only then
        // does the new step begin.
        apvts.copyState();
        undoManager.beginNewTransaction();
    }

    if (auto xml = PresetManager::stateFromBinary (data, sizeInBytes))
        presetManager->restoreState (*xml);

    // Whatever the state held, an instance with a file player ends up not bypassed. This comes
    // before the last copyState, so it belongs to the same undo step as the restore.
    if (filePlayer != nullptr)
        if (auto* bypass = apvts.getParameter (ParamIDs::bypass))
            bypass->setValueNotifyingHost (0.0f);

    if (isLiveStandalone)
        apvts.copyState();
}

// Runs once: the first tick closes the start-up window and stops the timer, after which a restored
// state is applied in the normal way.
void KeldaroAudioProcessor::timerCallback()
{
    startupWindowClosed = true;
    stopTimer();
}
} // namespace keldaro

#include "engine/processor/KeldaroAudioProcessor.h"

#include "engine/files/FilePlayer.h"
#include "engine/processor/ParameterLayout.h"
#include "engine/presets/PresetManager.h"
#include "engine/files/Recorder.h"
#include "ui/kit/TypefaceLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace keldaro
{
namespace
{
constexpr double lookaheadMs = 1.5;
constexpr int minimumChunk = 1024;

int roundedChoice (const std::atomic<float>* value, int maximum) noexcept
{
    return juce::jlimit (0, maximum, juce::roundToInt (value->load (std::memory_order_relaxed)));
}

float decibelsToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
} // namespace

KeldaroAudioProcessor::KeldaroAudioProcessor (bool liveInstance)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "KELDARO", createParameterLayout())
{
    presetManager = std::make_unique<PresetManager> (apvts, &undoManager);

    if (liveInstance && wrapperType == wrapperType_Standalone)
    {
        createFilePlayerAndRecorder();
        isLiveStandalone = true;
    }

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

    startTimer (100);
}

KeldaroAudioProcessor::~KeldaroAudioProcessor()
{
    stopTimer();
}

void KeldaroAudioProcessor::createFilePlayerAndRecorder()
{
    if (filePlayer != nullptr)
        return;

    filePlayer = std::make_unique<FilePlayer>();
    recorder = std::make_unique<Recorder>();

    if (getSampleRate() > 0.0)
        filePlayer->prepareToPlay (std::max (512, getBlockSize()), getSampleRate());
}

const juce::String KeldaroAudioProcessor::getName() const { return "KELDARO"; }
bool KeldaroAudioProcessor::acceptsMidi() const { return false; }
bool KeldaroAudioProcessor::producesMidi() const { return false; }
bool KeldaroAudioProcessor::hasEditor() const { return true; }
void KeldaroAudioProcessor::changeProgramName (int, const juce::String&) {}

int KeldaroAudioProcessor::getNumPrograms() { return std::max (1, presetManager->getNumPresets()); }
int KeldaroAudioProcessor::getCurrentProgram() { return std::max (0, presetManager->getCurrentIndex()); }
void KeldaroAudioProcessor::setCurrentProgram (int index) { presetManager->loadPreset (index); }

const juce::String KeldaroAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= presetManager->getNumPresets())
        return "Init";

    return presetManager->getPresetName (index);
}

double KeldaroAudioProcessor::getTailLengthSeconds() const
{
    const auto rate = preparedRate.load();
    return rate > 0.0 ? reportedLatency.load() / rate : 0.0;
}

juce::AudioProcessorParameter* KeldaroAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter (ParamIDs::bypass);
}

juce::AudioProcessorEditor* KeldaroAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool KeldaroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

DeEsserEngine::Settings KeldaroAudioProcessor::makeEngineSettings() const noexcept
{
    DeEsserEngine::Settings s;
    s.mode = roundedChoice (modeValue, 1);
    s.phase = roundedChoice (phaseValue, 2);
    s.stereo = roundedChoice (stereoValue, 2);
    s.listen = roundedChoice (listenValue, 2);
    s.threshold = thresholdValue->load (std::memory_order_relaxed);
    s.ratio = ratioValue->load (std::memory_order_relaxed);
    s.range = rangeValue->load (std::memory_order_relaxed);
    s.frequency = frequencyValue->load (std::memory_order_relaxed);
    s.bandTop = bandTopValue->load (std::memory_order_relaxed);
    s.attack = attackValue->load (std::memory_order_relaxed);
    s.hold = holdValue->load (std::memory_order_relaxed);
    s.release = releaseValue->load (std::memory_order_relaxed);
    s.levelReference = 0;
    s.absoluteThreshold = -40.0f;
    s.stereoLink = 1.0f;
    return s;
}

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

    dryDelay.setSize (2, latency + 1);
    dryDelay.clear();
    dryDelayWriteIndex = 0;

    delayedDry.setSize (2, maxBlock);
    delayedDry.clear();
    monoMix.setSize (2, maxBlock);
    monoMix.clear();

    sibilanceMeter.prepare (sampleRate);

    const auto steps = (int) std::floor (0.02 * sampleRate);
    outputGain.reset (steps);
    outputGain.setCurrentAndTargetValue (decibelsToGain (outputValue->load()));
    bypassMix.reset (steps);
    bypassMix.setCurrentAndTargetValue (bypassValue->load() >= 0.5f ? 1.0f : 0.0f);
}

void KeldaroAudioProcessor::releaseResources()
{
    if (filePlayer != nullptr)
        filePlayer->releaseResources();
}

void KeldaroAudioProcessor::reset()
{
    engine.reset();
    dryDelay.clear();
    dryDelayWriteIndex = 0;
    sibilanceMeter.reset();
}

void KeldaroAudioProcessor::fillSilentInputChannel (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (getTotalNumInputChannels() < 2 || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const auto rate = getSampleRate();
    const auto decay = rate > 0.0 ? (float) std::exp (-(double) numSamples / (0.5 * rate)) : 0.0f;

    heldInputPeak[0] = std::max (decay * heldInputPeak[0], buffer.getMagnitude (0, 0, numSamples));
    heldInputPeak[1] = std::max (decay * heldInputPeak[1], buffer.getMagnitude (1, 0, numSamples));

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

    if (filePlayer != nullptr)
    {
        if (inputSource.load() == (int) InputSource::audioFile)
            filePlayer->render (io, std::min (io.getNumChannels(), 2), n);
        else
            fillSilentInputChannel (io, n);
    }

    if (numCh == 0 || n == 0)
        return;

    for (int c = 0; c < numCh; ++c)
    {
        auto* data = io.getWritePointer (c);

        // Infinite and NaN samples have every exponent bit set; the test on the bits vectorises.
        for (int i = 0; i < n; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, data + i, sizeof (bits));
            data[i] = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : data[i];
        }
    }

    const auto lastChannel = std::min (1, numCh - 1);
    const auto inPeak0 = io.getMagnitude (0, 0, n);
    const auto inPeak1 = io.getMagnitude (lastChannel, 0, n);
    meters.inputPeak[0].store (inPeak0);
    meters.inputPeak[1].store (inPeak1);

    if (! engineReady.load())
    {
        meters.outputPeak[0].store (inPeak0);
        meters.outputPeak[1].store (inPeak1);
        return;
    }

    engine.setSettings (makeEngineSettings());
    outputGain.setTargetValue (decibelsToGain (outputValue->load (std::memory_order_relaxed)));
    bypassMix.setTargetValue (bypassValue->load (std::memory_order_relaxed) >= 0.5f ? 1.0f : 0.0f);

    const auto chunk = delayedDry.getNumSamples();
    const auto latency = reportedLatency.load (std::memory_order_relaxed);
    const auto ringLength = dryDelay.getNumSamples();
    const auto frequency = frequencyValue->load (std::memory_order_relaxed);
    bool clipped = false;

    for (int start = 0; start < n; start += chunk)
    {
        const auto m = std::min (n - start, chunk);
        float* channels[2] = { io.getWritePointer (0) + start, io.getWritePointer (lastChannel) + start };

        // Dry delay: the dry signal comes out `latency` samples late, in step with the engine.
        int w = dryDelayWriteIndex;

        for (int c = 0; c < numCh; ++c)
        {
            w = dryDelayWriteIndex;
            auto* ring = dryDelay.getWritePointer (c);
            auto* delayed = delayedDry.getWritePointer (c);
            const auto* x = channels[c];

            for (int i = 0; i < m; ++i)
            {
                ring[w] = x[i];

                if (++w == ringLength)
                    w = 0;

                delayed[i] = latency > 0 ? ring[w] : x[i];
            }
        }

        dryDelayWriteIndex = w;

        engine.process (channels, numCh, m);

        auto* dryMix = monoMix.getWritePointer (0);
        auto* processedMix = monoMix.getWritePointer (1);
        juce::FloatVectorOperations::copy (dryMix, delayedDry.getReadPointer (0), m);
        juce::FloatVectorOperations::copy (processedMix, channels[0], m);

        if (numCh > 1)
        {
            juce::FloatVectorOperations::add (dryMix, delayedDry.getReadPointer (1), m);
            juce::FloatVectorOperations::add (processedMix, channels[1], m);
            juce::FloatVectorOperations::multiply (dryMix, 0.5f, m);
            juce::FloatVectorOperations::multiply (processedMix, 0.5f, m);
        }

        dryFifo.push (dryMix, m);
        processedFifo.push (processedMix, m);

        sibilanceMeter.process (dryMix, processedMix, m, frequency,
                                engine.getReductionDb(), engine.getDetectorLevelDb(), engine.isSibilantActive());

        if (! outputGain.isSmoothing() && ! bypassMix.isSmoothing())
        {
            // Steady: the gain-scaled processed signal, or the delayed dry one, a chunk at a time.
            const auto g = outputGain.getTargetValue();
            const auto bypassed = bypassMix.getTargetValue() >= 1.0f;

            for (int c = 0; c < numCh; ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (channels[c], m);

                if (g * range.getEnd() > 1.0f || g * range.getStart() < -1.0f)
                    clipped = true;

                if (bypassed)
                    juce::FloatVectorOperations::copy (channels[c], delayedDry.getReadPointer (c), m);
                else
                    juce::FloatVectorOperations::multiply (channels[c], g, m);
            }

            continue;
        }

        for (int i = 0; i < m; ++i)
        {
            const auto g = outputGain.getNextValue();
            const auto b = bypassMix.getNextValue();

            for (int c = 0; c < numCh; ++c)
            {
                const auto wet = g * channels[c][i];

                if (std::abs (wet) > 1.0f)
                    clipped = true;

                // Fully bypassed is exactly the delayed dry signal, not a rounding of it.
                const auto dry = delayedDry.getSample (c, i);
                channels[c][i] = b >= 1.0f ? dry : wet + b * (dry - wet);
            }
        }
    }

    if (clipped)
        meters.outputClipped.store (true, std::memory_order_relaxed);

    meters.bandReductionDb.store (engine.getBandReductionDb(), std::memory_order_relaxed);
    meters.reductionDb.store (engine.getReductionDb(), std::memory_order_relaxed);
    meters.detectorLevelDb.store (std::max (engine.getDetectorLevelDb(), -120.0f), std::memory_order_relaxed);
    meters.sibilantActive.store (engine.isSibilantActive(), std::memory_order_relaxed);

    meters.outputPeak[0].store (io.getMagnitude (0, 0, n));
    meters.outputPeak[1].store (io.getMagnitude (lastChannel, 0, n));

    if (recorder != nullptr)
    {
        const float* recorded[2] = { io.getReadPointer (0), io.getReadPointer (lastChannel) };
        recorder->write (recorded, n);
    }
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

        for (auto* p : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

        presetManager->loadPreset (0);
        apvts.copyState(); // writes the parameter values into the tree now, so no undo step follows later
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
        apvts.copyState();
        undoManager.beginNewTransaction();
    }

    if (auto xml = PresetManager::stateFromBinary (data, sizeInBytes))
        presetManager->restoreState (*xml);

    if (filePlayer != nullptr)
        if (auto* bypass = apvts.getParameter (ParamIDs::bypass))
            bypass->setValueNotifyingHost (0.0f);

    if (isLiveStandalone)
        apvts.copyState();
}

void KeldaroAudioProcessor::timerCallback()
{
    startupWindowClosed = true;
    stopTimer();
}
} // namespace keldaro

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The program's start: from here on JUCE draws and measures every text with the embedded
    // faces, before the window's first text is measured.
    keldaro::TypefaceLookAndFeel::installAsDefault();
    return new keldaro::KeldaroAudioProcessor (true);
}

#pragma once

#include "engine/deesser/BandReductionMeasure.h"
#include "engine/parameters/ParameterTable.h"
#include "engine/deesser/DetectorBank.h"
#include "engine/dsp/LinearPhaseSplitter.h"
#include "engine/dsp/ListenBandFilter.h"
#include "engine/dsp/LookaheadDelay.h"
#include "engine/dsp/MinimumPhaseSplit.h"
#include "engine/dsp/ParameterSmoother.h"
#include "engine/deesser/RoutingCrossfader.h"
#include "engine/dsp/SlidingMaximum.h"
#include "engine/dsp/TptFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace keldaro
{
// The gain computer state of one detector: the hold window and the attack/release glide
// of the reduction, with the times its coefficients were computed for.
struct GainEnvelope
{
    SlidingMaximum holdWindow;
    double smoothedReductionDb = 0.0;
    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
    double attackMs = -1.0;
    double releaseMs = -1.0;
    double coefficientRate = -1.0;
};

// The de-esser: finds sibilants in a band of the voice and turns that band (Split) or the whole
// signal (Wide) down while they last. Processing runs in sub-blocks of at most 32 samples; a
// control step at every 32nd sample of the running sample counter follows the settings, the
// detector reads levels and computes gains at every 8th sample, and the filters, the look-ahead
// and the output run per sample. Audio thread only; nothing is allocated while processing.
class DeEsserEngine
{
public:
    // The engine's own settings, which no parameter sets: their ranges and fallbacks.
    static constexpr float absoluteThresholdMinimum = -60.0f, absoluteThresholdMaximum = 0.0f;
    static constexpr float absoluteThresholdFallback = -40.0f;
    static constexpr float stereoLinkMinimum = 0.0f, stereoLinkMaximum = 1.0f, stereoLinkFallback = 1.0f;

    // Fifteen plain 32-bit fields; each field's range and fallback is its parameter's range and
    // default (engine/parameters/ParameterTable.h), or the engine's own above.
    struct Settings
    {
        Mode mode = Mode::split;
        Phase phase = Phase::automatic;
        int levelReference = 0; // 0 relative, 1 absolute
        float threshold = parameterSpec (ParamIDs::threshold).defaultValue;
        float absoluteThreshold = absoluteThresholdFallback;
        float ratio = parameterSpec (ParamIDs::ratio).defaultValue;
        float range = parameterSpec (ParamIDs::range).defaultValue;
        float frequency = parameterSpec (ParamIDs::frequency).defaultValue;
        float bandTop = parameterSpec (ParamIDs::bandTop).defaultValue;
        float attack = parameterSpec (ParamIDs::attack).defaultValue;
        float hold = parameterSpec (ParamIDs::hold).defaultValue;
        float release = parameterSpec (ParamIDs::release).defaultValue;
        Stereo stereo = Stereo::linked;
        float stereoLink = stereoLinkFallback;
        Listen listen = Listen::off;
    };

    enum Detector { mainDetector = 0, leftDetector = 1, rightDetector = 2, sideDetector = 3, numDetectors = 4 };

    static constexpr int subBlockSize = 32;
    static constexpr int gridStep = 8;
    static constexpr int maxGridPoints = subBlockSize / gridStep;
    static constexpr int numSmoothers = 10;

    // The sample rates the engine works at; at any other it leaves the sound unchanged.
    static constexpr double lowestSampleRate = 44100.0;
    static constexpr double highestSampleRate = 192000.0;

    // Whether the engine runs at this rate; at any other it is not prepared and the sound
    // passes unchanged.
    static constexpr bool worksAt (double rate) noexcept { return rate >= lowestSampleRate && rate <= highestSampleRate; }

    DeEsserEngine();

    // Rates from 44100 to 192000 Hz, one or two channels, a block size of at least 1; the
    // look-ahead is clamped to 0..5 ms. Returns false (and stays unprepared) otherwise.
    bool prepare (double sampleRate, int maximumBlockSize, int numChannels, double lookaheadMs);
    void setSettings (const Settings& settings) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
    void reset() noexcept;

    static Settings sanitiseSettings (const Settings& settings) noexcept;

    // Whether the band-reduction reading is measured (on after construction). It feeds only a
    // meter, so an export switches it off; switched on again, the measure starts afresh. The
    // sound is the same either way.
    void setBandReductionMeasured (bool measured) noexcept;
    bool isBandReductionMeasured() const noexcept { return measuring; }

    // Read by the processor.
    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getLatencySamples() const noexcept { return latencySamples; }
    int getLinearPhaseLatency() const noexcept { return linearPhaseLatency; }
    float getBandReductionDb() const noexcept { return bandReductionDb; }
    float getReductionDb() const noexcept { return reductionDb; }
    float getDetectorLevelDb() const noexcept { return detectorLevelDb; }
    bool isSibilantActive() const noexcept { return sibilantActive; }

    // True while the look-ahead is too short to absorb the linear-phase split's latency.
    bool isLinearPhaseUnavailable() const noexcept { return prepared && latencySamples < linearPhaseLatency; }

private:
    // Tests and benchmarks read the inner state through this (DeEsserEngineInspection.h).
    friend class DeEsserEngineInspection;

    // --- the processing frame
    void runControlStep() noexcept;
    void reconfigure (bool first) noexcept;
    void runSubBlock (float* const* channels, int numProcessed, int offset, int length) noexcept;

    // --- routing: the routing code in force and the routings in use
    void prepareRouting() noexcept;
    bool isLinearSplitNeeded() const noexcept;
    void selectRouting (int code, bool first) noexcept;
    void collectRoutingsInUse() noexcept;
    bool isRoutingFadeFinished() const noexcept;

    // --- linear-phase split
    void prepareLinearPhaseSplitter();
    void resetLinearPhaseSplitter() noexcept;
    void updateLinearPhaseDesign (bool first) noexcept;
    void runLinearPhaseSplitter (int numProcessed, int length) noexcept;

    // --- detection and gain
    void enableDetector (int detector, bool enable) noexcept;
    void computeGainReduction (int gridIndex) noexcept;
    void computeGridGains() noexcept;
    void computeGainCurves (int length) noexcept;
    void fillGainRamp (float* curve, int from, int to, float previous, float next, int firstStep) noexcept;

    // --- band signals, listening and output
    void designOutputFilters() noexcept;
    void runListenFilters (int numProcessed, int length) noexcept;
    void renderOutputStage (float* const* channels, int numProcessed, int offset, int length) noexcept;
    float renderOutputSample (int code, int channel, int index, bool ignoreListen) const noexcept;
    template <bool ignoreListen>
    void renderRoutingBlock (int code, int numProcessed, int length, float* const* out) const noexcept;
    template <Stereo stereo, bool wideMode>
    void renderMidSideBlock (int code, int length, float* const* out) const noexcept;
    const float* splitBandFor (int code, int channel) const noexcept;

    // --- band-reduction measure
    void prepareBandReductionMeasure();
    void resetBandReductionMeasure() noexcept;
    void appendToMeasureDelay (const float* bandSignal, int length) noexcept;
    void updateBandReductionMeasure (float* const* channels, int numProcessed, int offset, int length) noexcept;
    float computeBandReductionDb() const noexcept;

    void flushDenormals() noexcept;

    // Configuration.
    double sampleRate = 48000.0;
    double lookaheadMs = 1.5;
    int numChannels = 2;
    int maxBlockSize = 512;
    int maxLookaheadSamples = 240;
    int linearPhaseLatency = 0;
    int crossfadeSamples = 480;
    bool prepared = false;
    bool measuring = true;

    Settings targetSettings;
    Settings appliedSettings;
    std::array<ParameterSmoother, numSmoothers> smoothers;

    // Control.
    int64_t sampleCounter = 0;
    bool firstControlStep = true;
    bool steady = false;
    int lookaheadSamples = 0;
    int holdSamples = 0;
    bool linearPhaseActive = false;
    bool historyStale = false; // the linear-phase histories must be refilled before their next use
    double crossoverHz = 2666.6666666666665;
    double rangeLimitDb = 6.0;

    std::array<LookaheadDelay, 2> lookahead;
    std::array<int, 2> lookaheadStart {}; // write index of each ring before this sub-block

    // Sibilant hang.
    bool sibilantSeen = false;
    int sibilantCountdown = 0;
    int sibilantHangSamples = 1440;

    // Outputs.
    int latencySamples = 0;
    float bandReductionDb = 0.0f;
    float reductionDb = 0.0f;
    float detectorLevelDb = -200.0f;
    bool sibilantActive = false;

    // Routing: the code of the target routing, the crossfader and what the routings in use need.
    int routingCode = 0;
    RoutingCrossfader crossfader;
    bool linearSplitInUse = false;
    bool linkedInUse = true;
    bool midInUse = false;
    bool sideInUse = false;
    bool listenBandInUse = false;
    bool listenBandActive = false;

    // The detectors and the gain computer.
    std::array<DetectorBank, numDetectors> banks;
    std::array<GainEnvelope, numDetectors> gainEnvelopes;
    std::array<bool, numDetectors> detectorEnabled {};
    std::array<double, numDetectors> levelDb {};
    std::array<double, numDetectors> bandLevelDb {};
    std::array<double, numDetectors> staticReductionDb {};
    std::array<double, numDetectors> finalReductionDb {};
    std::array<float, numDetectors> previousGain {};
    std::array<float, numDetectors> gain {};

    // Grid values of the current sub-block.
    int numGridPoints = 0;
    std::array<int, maxGridPoints> gridOffsets {};
    std::array<std::array<double, maxGridPoints>, numDetectors> gridBandPeak {};
    std::array<std::array<double, maxGridPoints>, numDetectors> gridFullPeak {};
    std::array<std::array<double, maxGridPoints>, numDetectors> gridBandDb {};
    std::array<std::array<double, maxGridPoints>, numDetectors> gridFullDb {};
    std::array<std::array<double, maxGridPoints>, numDetectors> gridReductionDb {};
    std::array<std::array<float, maxGridPoints>, numDetectors> gridGain {};

    // Per-sample gains of the current sub-block, and which curve each detector reads.
    std::array<std::array<float, subBlockSize>, numDetectors> gainCurve {};
    std::array<const float*, numDetectors> curveOf {};
    std::array<float, subBlockSize> unityCurve {};
    bool allGainsUnity = true;

    // Band splits and listen filters.
    MinimumPhaseSplit minimumPhaseSplit;
    LinearPhaseSplitter linearPhaseSplitter;
    ListenBandFilter listenFilter;

    // Sub-block scratch.
    int processedChannels = 0;
    using Buffer = std::array<float, subBlockSize>;
    std::array<Buffer, 2> input {};
    std::array<Buffer, 2> delayed {};
    std::array<Buffer, 2> minimumPhaseBand {};
    std::array<Buffer, 2> linearPhaseBand {};
    std::array<Buffer, 2> listenBandSignal {};
    Buffer detectorBand {};
    std::array<double, subBlockSize> midSignal {};
    std::array<double, subBlockSize> sideSignal {};

    // Band-reduction measure, and which form the output stage of this sub-block took.
    BandReductionMeasure measure;
    enum class OutputPath { delayedInput, written, listened, faded };
    OutputPath outputPath = OutputPath::delayedInput;
    mutable int renderMismatches = 0;
};
} // namespace keldaro

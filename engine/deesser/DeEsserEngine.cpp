/*
 * Lowers sibilance by working out a gain from the input as it arrives and applying it to a copy
 * delayed by the look-ahead. process cuts the audio at multiples of 32 samples of a running
 * counter; at each such point a control step moves the smoothed settings, reconfigures what
 * changed and refreshes the meter values. runSubBlock then takes levels every 8 samples, builds
 * gain curves from them and renders the output. Changes of routing are crossfaded, so several
 * routings may need their detectors and bands at once. setSettings only stores a target, which the
 * next control step picks up.
 */
#include "engine/deesser/DeEsserEngine.h"

#include "engine/deesser/RoutingCode.h"
#include "engine/dsp/GainMath.h"
#include "engine/dsp/ScopedFlushDenormals.h"
#include "engine/dsp/VectorPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace keldaro
{
namespace
{
// Halves away from zero, as every sample count derived from a time is rounded.
inline int nearest (double x) noexcept
{
    return (int) std::lround (x);
}

using Settings = DeEsserEngine::Settings;

// Describes one smoothed setting. The pointer to member lets one loop treat all ten fields alike;
// fallback replaces a value that is not finite.
struct SmootherSpec
{
    float Settings::*field;
    bool logarithmic;
    float minimum, maximum;
    float fallback;
};

// Takes range and default from the parameter table at compile time, so the engine's limits cannot
// drift away from the parameters'.
constexpr SmootherSpec smoothedParameter (float Settings::*field, const char* id, bool logarithmic) noexcept
{
    const auto& spec = parameterSpec (id);
    return { field, logarithmic, spec.start, spec.end, spec.defaultValue };
}

// The ten smoothed settings, in the order of the smoother array: the parameters' ranges and
// defaults, and the engine's own two settings.
constexpr SmootherSpec smootherSpecs[DeEsserEngine::numSmoothers] = {
    smoothedParameter (&Settings::threshold, ParamIDs::threshold, false),
    { &Settings::absoluteThreshold, false, DeEsserEngine::absoluteThresholdMinimum,
      DeEsserEngine::absoluteThresholdMaximum, DeEsserEngine::absoluteThresholdFallback },
    smoothedParameter (&Settings::ratio, ParamIDs::ratio, true),
    smoothedParameter (&Settings::range, ParamIDs::range, false),
    smoothedParameter (&Settings::frequency, ParamIDs::frequency, true),
    smoothedParameter (&Settings::bandTop, ParamIDs::bandTop, true),
    smoothedParameter (&Settings::attack, ParamIDs::attack, false),
    smoothedParameter (&Settings::hold, ParamIDs::hold, false),
    smoothedParameter (&Settings::release, ParamIDs::release, false),
    { &Settings::stereoLink, false, DeEsserEngine::stereoLinkMinimum, DeEsserEngine::stereoLinkMaximum,
      DeEsserEngine::stereoLinkFallback },
};

// sameBits compares the raw bytes, so padding in the structure could make equal settings look
// different.
static_assert (sizeof (DeEsserEngine::Settings) == 15 * sizeof (float), "Settings must stay fifteen plain 32-bit fields");

// Compares bits, not values: 0.0 and -0.0 count as different, which costs one needless
// reconfiguration and nothing else.
inline bool sameBits (const DeEsserEngine::Settings& a, const DeEsserEngine::Settings& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (DeEsserEngine::Settings)) == 0;
}

inline Listen routingListen (int code) noexcept { return RoutingCode::listenOf (code); }
inline bool routingLinearSplit (int code) noexcept { return RoutingCode::linearPhaseOf (code); }
inline Mode routingMode (int code) noexcept { return RoutingCode::modeOf (code); }
inline Stereo routingStereo (int code) noexcept { return RoutingCode::stereoOf (code); }

// The output formulas, each written once for the per-sample definition and the block paths.
// Split: the band taken out of the delayed signal as far as the gain says (the band is read
// only when the gain is not 1).
inline float splitOutput (float delayed, float gain, const float& band) noexcept
{
    // A gain of exactly 1 returns the delayed sample bit for bit. With a gain of 0.5, a sample of
    // 0.8 and a band of 0.4 the result is 0.8 - 0.5 * 0.4 = 0.6.
    return gain == 1.0f ? delayed : delayed - (1.0f - gain) * band;
}

// Wide: the whole delayed signal scaled.
inline float wideOutput (float delayed, float gain) noexcept
{
    return gain == 1.0f ? delayed : gain * delayed;
}

// The split and wide outputs of a run of samples, eight at a time: each lane the formula above
// (both arms are worked out and one is taken, so the band is read where the gain is 1 too; it
// always holds finite values).

inline void renderSplitRun (const float* delayed, const float* gain, const float* band, float* out, int length) noexcept
{
    int i = 0;

    for (; i + 8 <= length; i += 8)
    {
        Float8 d, g, b;
        // Copying through memcpy puts no alignment demand on the pointers; the output may start at
        // any offset of a caller's buffer.
        std::memcpy (&d, delayed + i, sizeof (d));
        std::memcpy (&g, gain + i, sizeof (g));
        std::memcpy (&b, band + i, sizeof (b));
        const Float8 cut = d - (1.0f - g) * b;
        // Chooses lane by lane, so lanes with a gain of 1 keep the delayed sample exactly even
        // when their neighbours are reduced.
        const Float8 o = g == 1.0f ? d : cut;
        std::memcpy (out + i, &o, sizeof (o));
    }

    for (; i < length; ++i)
        out[i] = splitOutput (delayed[i], gain[i], band[i]);
}

inline void renderWideRun (const float* delayed, const float* gain, float* out, int length) noexcept
{
    int i = 0;

    for (; i + 8 <= length; i += 8)
    {
        Float8 d, g;
        std::memcpy (&d, delayed + i, sizeof (d));
        std::memcpy (&g, gain + i, sizeof (g));
        const Float8 scaled = g * d;
        const Float8 o = g == 1.0f ? d : scaled;
        std::memcpy (out + i, &o, sizeof (o));
    }

    for (; i < length; ++i)
        out[i] = wideOutput (delayed[i], gain[i]);
}

// Mid and Side: half of what the gain takes from the mid (a + b) or side (a - b) component of
// the two channels' signals a and b (their bands in Split, the delayed signals in Wide).
template <Stereo stereo>
inline double midSideChange (float gain, double a, double b) noexcept
{
    // For Mid with a = b = 0.4 and a gain of 0.5 the component is 0.8 and the change 0.2, so both
    // channels fall to 0.2. With a = 0.4 and b = -0.4 the mid is 0 and nothing changes.
    const auto component = stereo == Stereo::mid ? a + b : a - b;
    return (1.0 - (double) gain) * component * 0.5;
}

// A channel's output for that change: Side adds it back to the right channel.
template <Stereo stereo>
inline float midSideOutput (float delayed, double change, int channel) noexcept
{
    // For Side with 0.4 and -0.4 and a gain of 0.5 the change is 0.2: left becomes 0.2 and right
    // -0.2, so their sum stays as it was.
    return (float) (channel == 1 && stereo == Stereo::side ? (double) delayed + change : (double) delayed - change);
}
} // namespace

//==============================================================================
DeEsserEngine::DeEsserEngine()
{
    levelDb.fill (-200.0);
    bandLevelDb.fill (-200.0);
    previousGain.fill (1.0f);
    gain.fill (1.0f);
    unityCurve.fill (1.0f);
    // Gives every curve pointer a valid target of ones before computeGainCurves has run for the
    // first time.
    curveOf.fill (unityCurve.data());
    detectorEnabled[mainDetector] = true;

    for (auto& c : gainCurve)
        c.fill (1.0f);
}

DeEsserEngine::Settings DeEsserEngine::sanitiseSettings (const Settings& in) noexcept
{
    Settings s = in;

    s.mode = validChoice (parameterSpec (ParamIDs::mode), s.mode);
    s.phase = validChoice (parameterSpec (ParamIDs::phase), s.phase);
    // This choice has no entry in the parameter table; any value other than 1 means 0.
    s.levelReference = s.levelReference == 1 ? 1 : 0;
    s.stereo = validChoice (parameterSpec (ParamIDs::stereo), s.stereo);
    s.listen = validChoice (parameterSpec (ParamIDs::listen), s.listen);

    for (const auto& spec : smootherSpecs)
    {
        auto& v = s.*(spec.field);
        // Infinities take the fallback as NaN does; they are not clamped to the nearer limit.
        v = std::isfinite (v) ? std::min (spec.maximum, std::max (spec.minimum, v)) : spec.fallback;
    }

    // Looks at the input, since s.hold has already been clamped or replaced above. A hold that is
    // negative or not finite means no hold, whatever the parameter's minimum or default.
    if (! std::isfinite (in.hold) || in.hold < 0.0f)
        s.hold = 0.0f;

    return s;
}

//==============================================================================
bool DeEsserEngine::prepare (double rate, int maximumBlockSize, int channels, double lookaheadMilliseconds)
{
    // Cleared first, so that a refused call leaves the engine switched off: process then returns
    // without touching the audio.
    prepared = false;

    if (! worksAt (rate) || channels < 1 || channels > 2 || maximumBlockSize < 1)
        return false;

    sampleRate = rate;
    numChannels = channels;
    maxBlockSize = maximumBlockSize;
    // The buffers are sized for the longest look-ahead of 5 ms, 240 samples at 48000 Hz, whatever
    // look-ahead is asked for below.
    maxLookaheadSamples = nearest (0.005 * rate);

    prepareLinearPhaseSplitter();

    for (auto& delay : lookahead)
        delay.prepare (maxLookaheadSamples);

    // Counted in grid steps of 8 samples, for a hold of 50 ms plus the longest look-ahead. At
    // 48000 Hz this is (240 + 2400 + 7) / 8 + 2 = 332, one more than the window reconfigure sets
    // for that case.
    const auto holdCapacity = (maxLookaheadSamples + nearest (0.05 * rate) + 7) / 8 + 2;

    for (auto& bank : banks)
        bank.prepare (rate);

    for (auto& envelope : gainEnvelopes)
    {
        envelope.holdWindow.prepare (holdCapacity);
        envelope.smoothedReductionDb = 0.0;
    }

    crossfadeSamples = std::max (1, nearest (0.01 * rate));
    prepareRouting();

    // The smoothers move once per 32 samples with a time constant of 20 ms: at 48000 Hz the
    // exponent is -32 / 960, which gives a coefficient of about 0.033.
    const auto coefficient = (float) (1.0 - std::exp (-32.0 / (0.02 * rate)));

    for (size_t i = 0; i < smoothers.size(); ++i)
    {
        smoothers[i].setCoefficient (coefficient);
        smoothers[i].configure (smootherSpecs[i].logarithmic, smootherSpecs[i].minimum, smootherSpecs[i].maximum);
    }

    prepareBandReductionMeasure();
    sibilantHangSamples = nearest (0.03 * rate);

    // NaN is handled apart because comparisons with it are false and would not clamp it. A request
    // of 7 ms becomes 5 ms.
    lookaheadMs = std::isnan (lookaheadMilliseconds) ? 0.0 : std::min (5.0, std::max (0.0, lookaheadMilliseconds));
    lookaheadSamples = nearest (lookaheadMs * 0.001 * rate);
    // The look-ahead is the whole latency: the linear-phase splitter fits its own delay inside it.
    latencySamples = lookaheadSamples;

    // Has to be set before reset, which returns at once while the engine is unprepared.
    prepared = true;
    reset();
    return true;
}

void DeEsserEngine::setSettings (const Settings& settings) noexcept
{
    // Nothing else happens here; the audio reacts from the next multiple of 32 samples on, with
    // the continuous values gliding there.
    targetSettings = sanitiseSettings (settings);
}

void DeEsserEngine::setBandReductionMeasured (bool measured) noexcept
{
    if (measured == measuring)
        return;

    measuring = measured;
    bandReductionDb = 0.0f;

    // The measure was not fed while it was off, so its ring and energies belong to older audio.
    if (measured && prepared)
        resetBandReductionMeasure();
}

void DeEsserEngine::reset() noexcept
{
    if (! prepared)
        return;

    sampleCounter = 0;
    // Together with the counter at 0 this makes the next process call begin with a control step
    // that reconfigures fully and starts the routing without a fade.
    firstControlStep = true;
    resetLinearPhaseSplitter();

    for (int s = 0; s < numDetectors; ++s)
    {
        banks[(size_t) s].clear();
        // Only the main detector starts enabled. reconfigure switches on the others as needed, and
        // their state is already clear by then.
        detectorEnabled[(size_t) s] = s == mainDetector;

        auto& envelope = gainEnvelopes[(size_t) s];
        envelope.holdWindow.clear();
        envelope.smoothedReductionDb = 0.0;

        levelDb[(size_t) s] = -200.0;
        bandLevelDb[(size_t) s] = -200.0;
        staticReductionDb[(size_t) s] = 0.0;
        finalReductionDb[(size_t) s] = 0.0;
        previousGain[(size_t) s] = 1.0f;
        gain[(size_t) s] = 1.0f;
    }

    for (auto& delay : lookahead)
        delay.clear();

    minimumPhaseSplit.clear();
    listenFilter.clear();
    listenBandActive = false;
    listenBandInUse = false;
    resetBandReductionMeasure();

    sibilantSeen = false;
    sibilantCountdown = 0;
    bandReductionDb = 0.0f;
    reductionDb = 0.0f;
    detectorLevelDb = -200.0f;
    sibilantActive = false;
}

void DeEsserEngine::process (float* const* channels, int channelCount, int numSamples) noexcept
{
    ScopedFlushDenormals noDenormals;

    if (! prepared || channels == nullptr || numSamples <= 0)
        return;

    // A caller may pass fewer channels than were prepared. Channels beyond the prepared number are
    // not touched.
    const auto n = std::min (channelCount, numChannels);

    if (n < 1)
        return;

    // All pointers are checked before any work, so a null one leaves the audio and the engine's
    // state unchanged.
    for (int c = 0; c < n; ++c)
        if (channels[c] == nullptr)
            return;

    int done = 0;

    while (done < numSamples)
    {
        // The counter runs on across calls, so the control steps do not depend on the host's block
        // size. From 0, a block of 100 is cut into 32, 32, 32 and 4; the next block starts with p
        // = 4 and a piece of 28.
        const auto p = (int) (sampleCounter % subBlockSize);

        if (p == 0)
            runControlStep();

        const auto length = std::min (subBlockSize - p, numSamples - done);
        runSubBlock (channels, n, done, length);
        sampleCounter += length;
        done += length;
    }
}

//==============================================================================
// Control step: every 32 samples of the sample counter.

void DeEsserEngine::runControlStep() noexcept
{
    const auto first = firstControlStep;

    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].update (targetSettings.*(smootherSpecs[i].field), first);

    const auto previous = appliedSettings;
    // The five choices take effect at once; the ten smoothed fields are then overwritten with
    // where their smoothers stand.
    appliedSettings = targetSettings;

    for (size_t i = 0; i < smoothers.size(); ++i)
        appliedSettings.*(smootherSpecs[i].field) = smoothers[i].getOutput();

    if (numChannels == 1)
    {
        // One channel has no side signal and no second channel to link, so the routing is forced
        // to the one that needs the main detector alone.
        appliedSettings.stereo = Stereo::linked;
        appliedSettings.stereoLink = 1.0f;
    }

    // The steady flag adds one more pass after a fade has ended. The first step that finds the
    // fade finished still reconfigures, which drops what the faded-out routings needed; the
    // following ones can skip it while the settings hold still.
    if (first || ! (steady && isRoutingFadeFinished() && sameBits (previous, appliedSettings)))
        reconfigure (first);

    steady = isRoutingFadeFinished();
    flushDenormals();

    // Sibilant hang: 30 ms after the last grid point that saw a sibilant.
    if (sibilantSeen)
        sibilantCountdown = sibilantHangSamples;
    else
        sibilantCountdown = sibilantCountdown > subBlockSize ? sibilantCountdown - subBlockSize : 0;

    sibilantSeen = false;
    sibilantActive = sibilantCountdown > 0;

    // Meter outputs: the last grid point before this step.
    const auto& s = appliedSettings;

    if (s.stereo == Stereo::side)
    {
        // Subtracting from 0.0 gives plain 0 for no reduction, where a negation would give -0.0.
        reductionDb = (float) (0.0 - finalReductionDb[sideDetector]);
        detectorLevelDb = (float) levelDb[sideDetector];
    }
    else
    {
        // When the channels have their own detectors, the meter shows the one that is reduced
        // more.
        const auto reduction = s.stereo == Stereo::linked && detectorEnabled[leftDetector]
                                   ? std::max (finalReductionDb[leftDetector], finalReductionDb[rightDetector])
                                   : finalReductionDb[mainDetector];
        reductionDb = (float) (0.0 - reduction);
        detectorLevelDb = (float) levelDb[mainDetector];
    }

    bandReductionDb = measuring ? computeBandReductionDb() : 0.0f;
    firstControlStep = false;
}

// Brings everything that depends on the settings up to date. The order matters: the routing is
// chosen first, the collected needs follow from it, and detectors and filters are then enabled and
// designed from those needs.
void DeEsserEngine::reconfigure (bool first) noexcept
{
    const auto& s = appliedSettings;

    // Routing.
    linearPhaseActive = RoutingCode::isLinearPhaseActive (s.phase, lookaheadSamples, linearPhaseLatency);
    selectRouting (RoutingCode::encode (s.stereo, s.mode, linearPhaseActive, s.listen), first);

    const auto listenWasInUse = listenBandInUse;
    collectRoutingsInUse();

    // The listen filter stood still while no routing used it, so its state belongs to older audio.
    if (listenBandInUse && ! listenWasInUse)
        listenFilter.clear();

    listenBandActive = listenBandInUse;

    // Detectors.
    const auto twoChannels = numChannels == 2;
    // At a link of 1 the left and right results would carry a weight of 0, so the two extra
    // detectors are left off.
    const auto perChannel = twoChannels && linkedInUse && s.stereoLink < 1.0f;
    enableDetector (mainDetector, true);
    enableDetector (leftDetector, perChannel);
    enableDetector (rightDetector, perChannel);
    enableDetector (sideDetector, twoChannels && sideInUse);

    for (int detector = 0; detector < numDetectors; ++detector)
        if (detectorEnabled[(size_t) detector])
            banks[(size_t) detector].setBand (s.frequency, s.bandTop);

    // Has to come before updateLinearPhaseDesign, which reads the crossover frequency set here.
    designOutputFilters();
    updateLinearPhaseDesign (first);

    // The minimum-phase split never takes more than 9 dB.
    rangeLimitDb = s.mode == Mode::split && ! linearPhaseActive ? std::min ((double) s.range, 9.0) : (double) s.range;

    // Time constants and hold windows.
    holdSamples = nearest ((double) s.hold * 0.001 * sampleRate);
    // The window counts grid points and includes the look-ahead, because the detector sees a
    // sibilant that much earlier than it is heard. At 48000 Hz, 10 ms of hold and 240 samples of
    // look-ahead give (480 + 240 + 7) / 8 + 1 = 91.
    const auto window = (holdSamples + lookaheadSamples + 7) / 8 + 1;

    for (auto& envelope : gainEnvelopes)
    {
        // The exponentials are computed again only when a time or the rate has changed, as this
        // may run at every control step.
        if ((double) s.attack != envelope.attackMs || (double) s.release != envelope.releaseMs || sampleRate != envelope.coefficientRate)
        {
            envelope.attackMs = s.attack;
            envelope.releaseMs = s.release;
            envelope.coefficientRate = sampleRate;
            // One update covers 8 samples. An attack of 0.5 ms at 48000 Hz is 24 samples, so the
            // coefficient is 1 - exp (-8 / 24), about 0.28.
            envelope.attackCoefficient = 1.0 - std::exp (-8.0 / (envelope.attackMs * 0.001 * sampleRate));
            envelope.releaseCoefficient = 1.0 - std::exp (-8.0 / (envelope.releaseMs * 0.001 * sampleRate));
        }

        envelope.holdWindow.setWindow (window);
    }
}

void DeEsserEngine::enableDetector (int detector, bool enable) noexcept
{
    const auto index = (size_t) detector;

    if (detectorEnabled[index] == enable)
        return;

    detectorEnabled[index] = enable;

    if (enable)
    {
        // A detector that was off has not seen the audio in between, so it starts from silence and
        // not from its old levels.
        banks[index].clear();
        gainEnvelopes[index].holdWindow.clear();
        gainEnvelopes[index].smoothedReductionDb = 0.0;
    }
    else
    {
        // Returns the readings to rest; otherwise the last values before the switch would stay
        // there.
        levelDb[index] = -200.0;
        bandLevelDb[index] = -200.0;
        staticReductionDb[index] = 0.0;
        finalReductionDb[index] = 0.0;
    }
}

void DeEsserEngine::flushDenormals() noexcept
{
    for (int detector = 0; detector < numDetectors; ++detector)
        if (detectorEnabled[(size_t) detector])
            banks[(size_t) detector].flushDenormals();

    minimumPhaseSplit.flushDenormals();

    if (listenBandActive)
        listenFilter.flushDenormals();

    if (measuring)
        measure.flushDenormals();
}

//==============================================================================
// Routing. The crossfader holds up to three routings; the target one is faded in over 10 ms
// whenever mode, stereo, listen or the split's phase change. What the routings that still
// sound need (detectors, curves, the listen filters, the linear-phase band) is collected
// at every reconfiguration, which runs at every control step while a fade lasts.

void DeEsserEngine::prepareRouting() noexcept
{
    routingCode = 0;
    crossfader.setCrossfadeSamples (crossfadeSamples);
}

void DeEsserEngine::selectRouting (int code, bool first) noexcept
{
    routingCode = code;

    // The first step has no earlier routing to fade from, so it jumps.
    if (first)
        crossfader.reset (code);
    else
        crossfader.select (code);
}

void DeEsserEngine::collectRoutingsInUse() noexcept
{
    linkedInUse = midInUse = sideInUse = listenBandInUse = linearSplitInUse = false;

    for (int slot = 0; slot < RoutingCrossfader::numSlots; ++slot)
    {
        // The target counts even at weight 0: its weight starts to rise within the coming block,
        // and its band and curves must be there by then.
        if (! (crossfader.getWeight (slot) > 0.0f || slot == crossfader.getTargetSlot()))
            continue;

        const auto code = crossfader.getSlotCode (slot);
        const auto stereo = routingStereo (code);
        linkedInUse = linkedInUse || stereo == Stereo::linked;
        midInUse = midInUse || stereo == Stereo::mid;
        sideInUse = sideInUse || stereo == Stereo::side;
        listenBandInUse = listenBandInUse || routingListen (code) == Listen::band;

        // Also while the band is listened to: the band-reduction measure reads the split of
        // the routing, ignoring what is listened to.
        linearSplitInUse = linearSplitInUse || (routingMode (code) == Mode::split && routingLinearSplit (code));
    }
}

bool DeEsserEngine::isRoutingFadeFinished() const noexcept
{
    return ! crossfader.isFading();
}

//==============================================================================
// Linear-phase split. Its latency is absorbed by the look-ahead: the splitter is fed the
// look-ahead ring Q = lookahead - latency samples behind the write position, so its band lines
// up with the delayed signal. While every gain is 1 it is skipped and its history refilled
// from the ring before the next use.

void DeEsserEngine::prepareLinearPhaseSplitter()
{
    linearPhaseSplitter.prepare (sampleRate, numChannels);
    linearPhaseLatency = linearPhaseSplitter.getLatency();
}

void DeEsserEngine::resetLinearPhaseSplitter() noexcept
{
    linearPhaseSplitter.reset();
    // reset clears the look-ahead rings as well, so the empty history already agrees with them.
    historyStale = false;
}

void DeEsserEngine::updateLinearPhaseDesign (bool first) noexcept
{
    // With a look-ahead shorter than the splitter's latency the band cannot be lined up, so no
    // design is needed.
    if (lookaheadSamples < linearPhaseLatency)
        return;

    const auto designed = linearPhaseSplitter.getDesignedCrossoverHz();

    // While the frequency glides, changes below a ten-thousandth of an octave, about 0.2 Hz at
    // 3000 Hz, are ignored. The negated comparison also catches a design frequency that is not a
    // number.
    if (first || ! (designed > 0.0) || std::abs (std::log2 (crossoverHz / designed)) > 1.0e-4)
        linearPhaseSplitter.design (crossoverHz);
}

void DeEsserEngine::runLinearPhaseSplitter (int n, int length) noexcept
{
    if (lookaheadSamples < linearPhaseLatency)
        return;

    const auto needed = linearSplitInUse;
    const auto withOutput = needed && ! allGainsUnity;
    // A later refill reads the ring from before the current block, while the block's own samples
    // are already in it. If the ring cannot hold both spans, the splitter is fed all the time
    // instead.
    const auto ringTooShort = lookaheadSamples + linearPhaseLatency + subBlockSize > lookahead[0].getSize();

    // A splitter in use is still fed while all gains are 1, only without output, so its history
    // stays current. It is skipped, and marked stale, when no sounding routing needs it.
    if (! withOutput && ! needed && ! ringTooShort)
    {
        historyStale = true;
        return;
    }

    // With a look-ahead of 240 and a latency of 200 the splitter reads 40 samples behind the
    // input, and its own delay makes up the rest.
    const auto q = lookaheadSamples - linearPhaseLatency;
    const auto keep = std::min (linearPhaseSplitter.getNumTaps() - 1, LinearPhaseSplitter::maxTaps - 1);
    float fresh[2][subBlockSize];

    for (int c = 0; c < n; ++c)
    {
        const auto& ring = lookahead[(size_t) c];
        // lookaheadStart was noted before this block entered the ring, so the position counts from
        // the block's first sample.
        const auto from = lookaheadStart[(size_t) c] - q;

        if (historyStale)
        {
            float past[LinearPhaseSplitter::maxTaps];
            // Takes the samples directly before the fresh ones, so that the filter continues as if
            // it had never paused.
            ring.copyFrom (from - keep, past, keep);
            linearPhaseSplitter.setHistory (c, past);
        }

        ring.copyFrom (from, fresh[c], length);
    }

    historyStale = false;

    if (withOutput && n == 2)
    {
        linearPhaseSplitter.processStereo (fresh[0], fresh[1], length, linearPhaseBand[0].data(), linearPhaseBand[1].data());
        return;
    }

    for (int c = 0; c < n; ++c)
        linearPhaseSplitter.process (c, fresh[c], length, withOutput ? linearPhaseBand[(size_t) c].data() : nullptr);
}

//==============================================================================
// Sub-block: at most 32 samples, never across a control step.

void DeEsserEngine::runSubBlock (float* const* channels, int n, int offset, int length) noexcept
{
    // The gain curves and the output stage read this, and it may be 1 in an engine prepared for
    // two channels.
    processedChannels = n;

    // 1. Sanitised input.
    for (int c = 0; c < n; ++c)
    {
        const auto* x = channels[c] + offset;
        auto& in = input[(size_t) c];

        // One NaN or infinity would stay in the recursive filters for good, so such samples become
        // 0 before anything sees them.
        for (int i = 0; i < length; ++i)
            in[(size_t) i] = std::isfinite (x[i]) ? x[i] : 0.0f;
    }

    // 2. Detector signals.
    const auto sideEnabled = detectorEnabled[sideDetector];

    if (n == 2)
    {
        for (int i = 0; i < length; ++i)
            midSignal[(size_t) i] = ((double) input[0][(size_t) i] + (double) input[1][(size_t) i]) * 0.5;

        if (sideEnabled)
            for (int i = 0; i < length; ++i)
                sideSignal[(size_t) i] = ((double) input[0][(size_t) i] - (double) input[1][(size_t) i]) * 0.5;
    }
    else
    {
        for (int i = 0; i < length; ++i)
            midSignal[(size_t) i] = (double) input[0][(size_t) i];

        // With one channel passed in, the side detector keeps running on silence.
        if (sideEnabled)
            std::fill_n (sideSignal.begin(), length, 0.0);
    }

    // 3. Grid points: the samples whose counter is a multiple of 8.
    numGridPoints = 0;

    // The outer remainder turns a full step of 8 into 0. A counter of 100 gives 4, so the points
    // are 4, 12, 20 and 28 as far as they lie within the block; 32 samples hold at most four.
    for (auto o = (int) ((gridStep - sampleCounter % gridStep) % gridStep); o < length; o += gridStep)
        gridOffsets[(size_t) numGridPoints++] = o;

    // 4. Look-ahead: what is heard is delayed, the detectors see the input now.
    for (int c = 0; c < n; ++c)
    {
        // Noted before process moves it: the linear-phase splitter counts its read position from
        // here.
        lookaheadStart[(size_t) c] = lookahead[(size_t) c].getWriteIndex();
        lookahead[(size_t) c].process (input[(size_t) c].data(), delayed[(size_t) c].data(), length, lookaheadSamples);
    }

    // 5. Detector banks, and the minimum-phase split of the delayed signal.
    const auto bandFromSide = appliedSettings.stereo == Stereo::side && sideEnabled;
    const auto* grid = gridOffsets.data();
    auto* measuredBand = measuring ? detectorBand.data() : nullptr;

    // The minimum-phase split of the delayed channels runs inside the main bank's pass.
    DetectorBank::ComplementarySplit minimumPhase;
    minimumPhase.numChannels = n;

    for (int c = 0; c < n; ++c)
    {
        minimumPhase.lowPass[c] = &minimumPhaseSplit.getLowPassForRunning (c);
        minimumPhase.input[c] = delayed[(size_t) c].data();
        minimumPhase.band[c] = minimumPhaseBand[(size_t) c].data();
    }

    // Must follow step 4, because the split inside this pass reads the delayed samples.
    banks[mainDetector].run (midSignal.data(), length, grid, numGridPoints, gridBandPeak[mainDetector].data(),
                         gridFullPeak[mainDetector].data(), bandFromSide ? nullptr : measuredBand, minimumPhase);

    if (detectorEnabled[leftDetector])
    {
        banks[leftDetector].run (input[0].data(), length, grid, numGridPoints, gridBandPeak[leftDetector].data(),
                             gridFullPeak[leftDetector].data(), nullptr);
        // With a single channel passed in, n - 1 is 0 and both detectors hear the same signal.
        banks[rightDetector].run (input[(size_t) (n - 1)].data(), length, grid, numGridPoints,
                              gridBandPeak[rightDetector].data(), gridFullPeak[rightDetector].data(), nullptr);
    }

    if (sideEnabled)
        banks[sideDetector].run (sideSignal.data(), length, grid, numGridPoints, gridBandPeak[sideDetector].data(),
                             gridFullPeak[sideDetector].data(), bandFromSide ? measuredBand : nullptr);

    for (int detector = 0; detector < numDetectors; ++detector)
    {
        if (detectorEnabled[(size_t) detector])
        {
            // All four points in one vector: those past numGridPoints hold earlier, finite
            // values and are not read.
            powerToDecibels (gridBandPeak[(size_t) detector].data(), gridBandDb[(size_t) detector].data(), maxGridPoints);
            powerToDecibels (gridFullPeak[(size_t) detector].data(), gridFullDb[(size_t) detector].data(), maxGridPoints);
        }
    }

    // 6. The band the detector sees, for the band-reduction measure.
    if (measuring)
        appendToMeasureDelay (detectorBand.data(), length);

    // 7. Gain curves.
    computeGainCurves (length);

    // 8. Linear-phase band.
    runLinearPhaseSplitter (n, length);

    // 9. Listen band.
    runListenFilters (n, length);

    // 10. Output.
    renderOutputStage (channels, n, offset, length);

    // 11. How much the band lost.
    if (measuring)
        updateBandReductionMeasure (channels, n, offset, length);
}

// Works out the reduction of every running detector at one grid point. It moves the hold windows
// and the gliding reductions on by one step, so it has to be called exactly once per grid point
// and in order.
void DeEsserEngine::computeGainReduction (int gridIndex) noexcept
{
    const auto& s = appliedSettings;
    const auto absolute = s.levelReference == 1;
    const auto threshold = absolute ? (double) s.absoluteThreshold : (double) s.threshold;
    const auto ratio = (double) s.ratio;
    const auto sibilanceDetector = s.stereo == Stereo::side ? sideDetector : mainDetector;
    const auto point = (size_t) gridIndex;

    for (int detector = 0; detector < numDetectors; ++detector)
    {
        const auto index = (size_t) detector;

        if (! detectorEnabled[index])
            continue;

        // The band level, the level compared with the threshold, and the static reduction.
        const auto bandDb = gridBandDb[index][point];
        // In relative mode the band is compared with the whole signal: a band at -30 dB in a
        // signal at -20 dB counts as -10 dB, which lies 2 dB above a threshold of -12 dB.
        const auto comparedDb = absolute ? bandDb : bandDb - gridFullDb[index][point];
        // Below -70 dB the band is treated as silence; in relative mode even very faint hiss could
        // otherwise pass the threshold.
        const auto staticDb = bandDb < -70.0 ? 0.0 : softKneeReductionDb (comparedDb, threshold, ratio, rangeLimitDb);

        levelDb[index] = comparedDb;
        bandLevelDb[index] = bandDb;
        staticReductionDb[index] = staticDb;

        // Held over the hold window, then glided with the attack or release coefficient.
        auto& envelope = gainEnvelopes[index];
        // Zero reductions are pushed as well, since the window moves on by one entry per grid
        // point and has to let old peaks out.
        const auto heldDb = (double) envelope.holdWindow.push ((float) staticDb);
        auto smoothedDb = envelope.smoothedReductionDb;
        smoothedDb += (heldDb - smoothedDb) * (heldDb > smoothedDb ? envelope.attackCoefficient : envelope.releaseCoefficient);

        // The glide alone would approach 0 without reaching it. Snapping the rest below 0.001 dB
        // lets the gain become exactly 1, which the shortcuts for untouched audio depend on.
        if (heldDb == 0.0 && smoothedDb < 0.001)
            smoothedDb = 0.0;

        envelope.smoothedReductionDb = smoothedDb;

        if (detector == sibilanceDetector && comparedDb > threshold && bandDb >= -70.0)
            sibilantSeen = true;
    }

    const auto link = (double) s.stereoLink;
    const auto mainReduction = gainEnvelopes[mainDetector].smoothedReductionDb;
    finalReductionDb[mainDetector] = mainReduction;

    if (detectorEnabled[leftDetector])
    {
        // With a link of 0.25, a left reduction of 8 dB and a main one of 4 dB the result is 0.75
        // * 8 + 0.25 * 4 = 7 dB.
        finalReductionDb[leftDetector] = (1.0 - link) * gainEnvelopes[leftDetector].smoothedReductionDb + link * mainReduction;
        finalReductionDb[rightDetector] = (1.0 - link) * gainEnvelopes[rightDetector].smoothedReductionDb + link * mainReduction;
    }
    else
    {
        finalReductionDb[leftDetector] = mainReduction;
        finalReductionDb[rightDetector] = mainReduction;
    }

    finalReductionDb[sideDetector] = detectorEnabled[sideDetector] ? gainEnvelopes[sideDetector].smoothedReductionDb : 0.0;

    // Kept per grid point, so that computeGridGains can convert all points together afterwards.
    for (int detector = 0; detector < numDetectors; ++detector)
        gridReductionDb[(size_t) detector][point] = finalReductionDb[(size_t) detector];
}

void DeEsserEngine::computeGridGains() noexcept
{
    // The gains of every grid point of the sub-block at once (all four in one vector; those
    // past numGridPoints are not read); the left and right detectors follow the main one
    // unless they run, the side one gives 1 unless it runs.
    const auto count = maxGridPoints;
    reductionToGain (gridReductionDb[mainDetector].data(), gridGain[mainDetector].data(), count);

    if (detectorEnabled[leftDetector])
    {
        reductionToGain (gridReductionDb[leftDetector].data(), gridGain[leftDetector].data(), count);
        reductionToGain (gridReductionDb[rightDetector].data(), gridGain[rightDetector].data(), count);
    }
    else
    {
        std::copy_n (gridGain[mainDetector].begin(), count, gridGain[leftDetector].begin());
        std::copy_n (gridGain[mainDetector].begin(), count, gridGain[rightDetector].begin());
    }

    if (detectorEnabled[sideDetector])
        reductionToGain (gridReductionDb[sideDetector].data(), gridGain[sideDetector].data(), count);
    else
        std::fill_n (gridGain[sideDetector].begin(), count, 1.0f);
}

// Fills a stretch of a gain curve with the straight line between the gains of two grid points.
// firstStep tells how far into the 8-step line the stretch begins, which lets a line cut by the
// end of a block go on in the next one.
void DeEsserEngine::fillGainRamp (float* curve, int from, int to, float previous, float next, int firstStep) noexcept
{
    // One gain other than 1 at either end is enough to rule out the shortcuts for untouched audio
    // in this block.
    if (previous != 1.0f || next != 1.0f)
        allGainsUnity = false;

    if (previous == next)
    {
        // A plain fill keeps the value exact, so a gain of 1 stays exactly 1.
        std::fill (curve + from, curve + to, next);
        return;
    }

    const auto difference = next - previous;

    if (to - from == gridStep && firstStep == 1)
    {
        // The usual segment, from one grid point to the next, in one vector: steps 1 to 7 of
        // the ramp, then the new gain.
        static_assert (gridStep == 8, "one vector per segment");
        const Float8 steps = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
        // From 1.0 to 0.8 the first sample gets 0.975, the fourth 0.9 and the eighth 0.8.
        Float8 ramp = previous + steps * 0.125f * difference;
        // Written directly, since the rounded sum might miss the new gain by a little.
        ramp[7] = next;
        std::memcpy (curve + from, &ramp, sizeof (ramp));
        return;
    }

    for (int i = from, j = firstStep; i < to; ++i, ++j)
        curve[i] = j >= gridStep ? next : previous + (float) j * 0.125f * difference;
}

void DeEsserEngine::computeGainCurves (int length) noexcept
{
    allGainsUnity = true;

    // Which curves the routings in use read. Linked without the per-channel detectors reads the
    // main curve for both channels.
    const auto perChannel = detectorEnabled[leftDetector];
    // A single processed channel is rendered through the left curve whatever the stereo setting
    // says, so the linked curves are needed then too.
    const auto needLinked = linkedInUse || numChannels == 1 || processedChannels == 1;
    const auto needMain = midInUse || (needLinked && ! perChannel);
    const auto needSide = sideInUse && detectorEnabled[sideDetector];

    const bool computed[numDetectors] = { needMain, needLinked && perChannel, needLinked && perChannel, needSide };

    curveOf[mainDetector] = needMain ? gainCurve[mainDetector].data() : unityCurve.data();
    // Without detectors of their own, left and right share the main curve. Curves that are not
    // computed point at ones, so no reader meets old data.
    curveOf[leftDetector] = perChannel ? (computed[leftDetector] ? gainCurve[leftDetector].data() : unityCurve.data()) : curveOf[mainDetector];
    curveOf[rightDetector] = perChannel ? (computed[rightDetector] ? gainCurve[rightDetector].data() : unityCurve.data()) : curveOf[mainDetector];
    curveOf[sideDetector] = needSide ? gainCurve[sideDetector].data() : unityCurve.data();

    const auto fillAll = [&] (int from, int to, int firstStep)
    {
        if (from >= to)
            return;

        for (int detector = 0; detector < numDetectors; ++detector)
            if (computed[detector])
                fillGainRamp (gainCurve[(size_t) detector].data(), from, to, previousGain[(size_t) detector],
                              gain[(size_t) detector], firstStep);
    };

    // Before the first grid point the ramps of the last grid point go on.
    const auto firstGrid = numGridPoints > 0 ? gridOffsets[0] : length;
    // If the last block stopped 4 samples after a grid point, this one goes on with step 5. When
    // the block starts on a grid point the stretch is empty.
    fillAll (0, firstGrid, (int) (sampleCounter % gridStep) + 1);

    // All reductions come first, so that their conversion to gains can run as one vector; the
    // ramps follow in a second loop.
    for (int k = 0; k < numGridPoints; ++k)
        computeGainReduction (k);

    computeGridGains();

    for (int k = 0; k < numGridPoints; ++k)
    {
        // The old gain becomes the start of the new ramp, so the curve stays continuous and
        // reaches each new gain on the eighth sample after the last one.
        previousGain = gain;

        for (int detector = 0; detector < numDetectors; ++detector)
            gain[(size_t) detector] = gridGain[(size_t) detector][(size_t) k];

        const auto to = k + 1 < numGridPoints ? gridOffsets[(size_t) k + 1] : length;
        fillAll (gridOffsets[(size_t) k], to, 1);
    }
}

//==============================================================================
// Band signals, listening and output.

void DeEsserEngine::designOutputFilters() noexcept
{
    const auto& s = appliedSettings;

    if (listenBandActive)
        listenFilter.design (s.frequency, s.bandTop, sampleRate);

    // The removed signal must pass the same band as the detector's signal, or their difference
    // would not describe the loss.
    measure.design (s.frequency, s.bandTop);

    crossoverHz = MinimumPhaseSplit::crossoverFrequency (s.frequency, sampleRate);
    minimumPhaseSplit.design (crossoverHz, sampleRate);
}

void DeEsserEngine::runListenFilters (int n, int length) noexcept
{
    if (! listenBandActive)
        return;

    for (int c = 0; c < n; ++c)
        listenFilter.process (c, delayed[(size_t) c].data(), listenBandSignal[(size_t) c].data(), length);
}

const float* DeEsserEngine::splitBandFor (int code, int channel) const noexcept
{
    return routingLinearSplit (code) ? linearPhaseBand[(size_t) channel].data() : minimumPhaseBand[(size_t) channel].data();
}

// Defines one output sample of a routing, choice by choice. renderRoutingBlock has to give the
// same values, so a change to either belongs in both.
float DeEsserEngine::renderOutputSample (int code, int c, int i, bool ignoreListen) const noexcept
{
    const auto listen = routingListen (code);
    const auto index = (size_t) i;

    if (! ignoreListen && listen == Listen::band)
        return listenBandSignal[(size_t) c][index];

    const auto stereo = routingStereo (code);
    const auto wideMode = routingMode (code) == Mode::wide;
    const auto d = delayed[(size_t) c][index];
    float out;

    if (processedChannels == 2 && (stereo == Stereo::mid || stereo == Stereo::side))
    {
        // The gain acts on the mid or the side component only.
        const auto g = (stereo == Stereo::mid ? curveOf[mainDetector] : curveOf[sideDetector])[index];

        if (g == 1.0f)
        {
            out = d;
        }
        else
        {
            const double a = wideMode ? delayed[0][index] : splitBandFor (code, 0)[index];
            const double b = wideMode ? delayed[1][index] : splitBandFor (code, 1)[index];

            if (stereo == Stereo::mid)
                out = midSideOutput<Stereo::mid> (d, midSideChange<Stereo::mid> (g, a, b), c);
            else
                out = midSideOutput<Stereo::side> (d, midSideChange<Stereo::side> (g, a, b), c);
        }
    }
    else
    {
        // curveOf already resolves linking: these two pointers lead to the main curve when the
        // channels have no detectors of their own.
        const auto g = (c == 0 ? curveOf[leftDetector] : curveOf[rightDetector])[index];
        out = wideMode ? wideOutput (d, g) : splitOutput (d, g, splitBandFor (code, c)[index]);
    }

    if (! ignoreListen && listen == Listen::removed)
        return d - out;

    return out;
}

// With ignoreListen set, the result is what the routing would put out with listening switched off,
// which the measure needs while the user hears something else.
template <bool ignoreListen>
void DeEsserEngine::renderRoutingBlock (int code, int n, int length, float* const* out) const noexcept
{
    // The same samples as renderOutputSample; with the routing fixed for the whole block the
    // choices inside it are made once per block instead of once per sample.
    const auto listen = routingListen (code);

    if (! ignoreListen && listen == Listen::band)
    {
        for (int c = 0; c < n; ++c)
            std::copy_n (listenBandSignal[(size_t) c].begin(), length, out[c]);

        return;
    }

    const auto stereo = routingStereo (code);

    if (n == 2 && (stereo == Stereo::mid || stereo == Stereo::side))
    {
        if (routingMode (code) == Mode::wide)
        {
            if (stereo == Stereo::mid)
                renderMidSideBlock<Stereo::mid, true> (code, length, out);
            else
                renderMidSideBlock<Stereo::side, true> (code, length, out);
        }
        else
        {
            if (stereo == Stereo::mid)
                renderMidSideBlock<Stereo::mid, false> (code, length, out);
            else
                renderMidSideBlock<Stereo::side, false> (code, length, out);
        }
    }
    else
    {
        const auto wideMode = routingMode (code) == Mode::wide;

        for (int c = 0; c < n; ++c)
        {
            const auto* g = c == 0 ? curveOf[leftDetector] : curveOf[rightDetector];
            const auto* d = delayed[(size_t) c].data();
            auto* o = out[c];

            if (wideMode)
                renderWideRun (d, g, o, length);
            else
                renderSplitRun (d, g, splitBandFor (code, c), o, length);
        }
    }

    if (! ignoreListen && listen == Listen::removed)
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < length; ++i)
                out[c][i] = delayed[(size_t) c][(size_t) i] - out[c][i];

   #ifndef NDEBUG
    // Debug builds check every block against the per-sample definition.
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < length; ++i)
            if (out[c][i] != renderOutputSample (code, c, i, ignoreListen))
                ++renderMismatches;
   #endif
}

template <Stereo stereo, bool wideMode>
void DeEsserEngine::renderMidSideBlock (int code, int length, float* const* out) const noexcept
{
    const auto* g = stereo == Stereo::mid ? curveOf[mainDetector] : curveOf[sideDetector];
    const auto* d0 = delayed[0].data();
    const auto* d1 = delayed[1].data();
    const auto* a = wideMode ? d0 : splitBandFor (code, 0);
    const auto* b = wideMode ? d1 : splitBandFor (code, 1);

    for (int i = 0; i < length; ++i)
    {
        // Copies both samples untouched, which avoids rounding through double arithmetic and
        // agrees with the per-sample definition.
        if (g[i] == 1.0f)
        {
            out[0][i] = d0[i];
            out[1][i] = d1[i];
            continue;
        }

        const auto change = midSideChange<stereo> (g[i], (double) a[i], (double) b[i]);
        out[0][i] = midSideOutput<stereo> (d0[i], change, 0);
        out[1][i] = midSideOutput<stereo> (d1[i], change, 1);
    }
}

void DeEsserEngine::renderOutputStage (float* const* channels, int n, int offset, int length) noexcept
{
    const auto code = crossfader.getTargetCode();
    const auto listen = routingListen (code);

    if (crossfader.isFading())
    {
        // Every routing that still sounds renders its own output, weighted as the fade stands
        // before each sample.
        outputPath = OutputPath::faded;
        float rendered[RoutingCrossfader::numSlots][2][subBlockSize];
        bool sounds[RoutingCrossfader::numSlots] {};

        // Only the target's weight can rise from 0 within the block.
        for (int slot = 0; slot < RoutingCrossfader::numSlots; ++slot)
        {
            // The flag is fixed for the block, so a slot that was not rendered is not read below;
            // its buffer holds no defined values.
            sounds[slot] = crossfader.getWeight (slot) > 0.0f || slot == crossfader.getTargetSlot();

            if (sounds[slot])
            {
                float* out[2] = { rendered[slot][0], rendered[slot][1] };
                renderRoutingBlock<false> (crossfader.getSlotCode (slot), n, length, out);
            }
        }

        // Samples form the outer loop because the weights move with every sample, and both
        // channels must be mixed with the same ones.
        for (int i = 0; i < length; ++i)
        {
            for (int c = 0; c < n; ++c)
            {
                float sum = 0.0f;

                for (int slot = 0; slot < RoutingCrossfader::numSlots; ++slot)
                {
                    const auto w = crossfader.getWeight (slot);

                    if (sounds[slot] && w > 0.0f)
                        sum += w * rendered[slot][c][i];
                }

                channels[c][offset + i] = sum;
            }

            crossfader.advance();
        }

        return;
    }

    // With no gain at work the output is the delayed input bit for bit, and the cost of rendering
    // is saved. The recorded path also tells the measure that nothing was removed.
    if (allGainsUnity && listen == Listen::off)
    {
        outputPath = OutputPath::delayedInput;

        for (int c = 0; c < n; ++c)
            std::copy_n (delayed[(size_t) c].begin(), length, channels[c] + offset);

        return;
    }

    if (listen == Listen::off)
        outputPath = OutputPath::written;
    else
        outputPath = OutputPath::listened;

    // Writes the linked split straight into the channels, with the same run function that
    // renderRoutingBlock uses for this case.
    if (routingMode (code) == Mode::split && (routingStereo (code) == Stereo::linked || n == 1) && listen == Listen::off)
    {
        for (int c = 0; c < n; ++c)
        {
            const auto* g = c == 0 ? curveOf[leftDetector] : curveOf[rightDetector];
            const auto* band = splitBandFor (code, c);
            const auto* d = delayed[(size_t) c].data();
            renderSplitRun (d, g, band, channels[c] + offset, length);
        }

        return;
    }

    // The second pointer stays null for one channel and is not used then, as the renderer goes by
    // n.
    float* out[2] = { channels[0] + offset, n > 1 ? channels[1] + offset : nullptr };
    renderRoutingBlock<false> (code, n, length, out);
}

//==============================================================================
// Band-reduction measure: how much the sibilance band lost, in the signal the detector sees.

void DeEsserEngine::prepareBandReductionMeasure()
{
    measure.prepare (sampleRate, maxLookaheadSamples);
}

void DeEsserEngine::resetBandReductionMeasure() noexcept
{
    measure.reset();
}

void DeEsserEngine::appendToMeasureDelay (const float* bandSignal, int length) noexcept
{
    measure.pushBand (bandSignal, length);
}

// Takes the difference between the delayed input and the output as the removed signal, so the
// measure needs no knowledge of the mode that produced it.
void DeEsserEngine::updateBandReductionMeasure (float* const* channels, int n, int offset, int length) noexcept
{
    // What the target routing removed, in the detector's domain: the difference between the
    // delayed input and the output just written when that output is the routing's own steady
    // output, else the routing's output rendered again without the listen setting.
    const auto code = crossfader.getTargetCode();

    if (outputPath == OutputPath::delayedInput)
    {
        measure.process (nullptr, length, lookaheadSamples, allGainsUnity);
        return;
    }

    const auto sideRouting = routingStereo (code) == Stereo::side;
    float rendered[2][subBlockSize];
    const float* out[2] = { channels[0] + offset, n > 1 ? channels[1] + offset : nullptr };

    // During a fade the channels hold a mixture, and while listening they hold the band or the
    // removed part, so the target routing is rendered once more into local buffers.
    if (outputPath != OutputPath::written)
    {
        float* target[2] = { rendered[0], rendered[1] };
        renderRoutingBlock<true> (code, n, length, target);
        out[0] = rendered[0];
        out[1] = rendered[1];
    }

    double removed[subBlockSize];

    if (n == 1)
    {
        for (int i = 0; i < length; ++i)
            removed[i] = (double) delayed[0][(size_t) i] - (double) out[0][i];
    }
    else
    {
        for (int i = 0; i < length; ++i)
        {
            const auto delta0 = (double) delayed[0][(size_t) i] - (double) out[0][i];
            const auto delta1 = (double) delayed[1][(size_t) i] - (double) out[1][i];
            // Combines the channels as the detector does. If left lost 0.2 and right gained 0.2,
            // Side gives (0.2 + 0.2) * 0.5 = 0.2, while the mid formula would give 0.
            removed[i] = sideRouting ? (delta0 - delta1) * 0.5 : (delta0 + delta1) * 0.5;
        }
    }

    measure.process (removed, length, lookaheadSamples, allGainsUnity);
}

float DeEsserEngine::computeBandReductionDb() const noexcept
{
    return measure.computeReductionDb();
}
} // namespace keldaro

#pragma once

#include "engine/feeds/MeterHistory.h"
#include "ui/kit/Animated.h"
#include "ui/kit/TickClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace keldaro
{
class KeldaroAudioProcessor;

// How much the de-esser takes away now and how it has worked so far: the sibilance band's
// current loss as a big number with an amber glow, the "ESS" lamp, a 0 to -12 dB gain-reduction
// meter with a held peak line and a marker at the range setting, and six statistics. A click
// anywhere resets the statistics. Four regions (lamp, number, meter, statistics) repaint on
// their own, each only when what it shows changed at display resolution.
class ReductionPanel : public juce::Component,
                       public juce::SettableTooltipClient,
                       public Animated
{
public:
    // The statistics at display resolution, in row order: events, average cut, deepest cut and
    // vowel change in tenths of a dB, range in tenths of a dB, latency in tenths of a ms.
    using Statistics = std::array<int, 6>;

    enum Row
    {
        eventsRow,
        averageRow,
        deepestRow,
        vowelRow,
        rangeRow,
        latencyRow
    };

    // What the statistics are made from.
    struct StatisticsSource
    {
        int eventCount = 0;
        float averageCutDb = 0.0f;
        float deepestCutDb = 0.0f;
        double vowelSum = 0.0;
        int64_t vowelCount = 0;
        float rangeDb = 0.0f;
        int latencySamples = 0;
        double sampleRate = 0.0;   // not above 0: 48000 Hz is assumed
        bool deviceRunning = true; // without a running device there is no latency to show
    };

    // The latency statistic while no device runs: it reads "--".
    static constexpr int noLatency = -1;

    // The six values, each rounded to the nearest integer with halves to even.
    static Statistics computeStatistics (const StatisticsSource& source) noexcept;

    // The value text of a statistic row and its colour.
    static juce::String statisticText (int row, int value);
    static juce::Colour statisticColour (int row, int value);

    // The big number's text for a value in tenths of a dB.
    static juce::String numberText (int tenths);

    // The big number in tenths of a dB, and the glow's strength in twelfths, for a band loss.
    static int numberTenths (float bandDb) noexcept;
    static float glowStrength (float bandDb) noexcept;

    // Files the frames that arrived since scannedTotal into the vowel figure: frames outside
    // sibilants with a voiced input (above -50 dB) and a sibilance band above -70 dB. Frames
    // that already left the history are not counted; a total that moved backwards counts
    // nothing and starts over from it. scannedTotal becomes the history's total.
    static void scanVowels (const MeterHistory& history, int64_t& scannedTotal, double& sum, int64_t& count) noexcept;

    // The font of a statistic caption on a panel of this width: 10.5, or 9 when the caption is
    // too wide for it (it is then shortened with an ellipsis where it still does not fit).
    static juce::Font captionFont (const juce::String& caption, float width);

    // The title as drawn: " - " becomes a middle dot, "S" in quotes gets typographic quotes.
    static juce::String decorateTitle (juce::String title);

    ReductionPanel (KeldaroAudioProcessor& processor, const MeterHistory& history);

    void tick() override;
    void paintGrid (juce::Graphics& g) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    // The four regions, in component coordinates.
    juce::Rectangle<int> lampArea() const noexcept;
    juce::Rectangle<int> numberArea() const noexcept;
    juce::Rectangle<int> meterArea() const noexcept;
    juce::Rectangle<int> statisticsArea() const noexcept;

    // What the panel holds (for the editor's tests and diagnostics).
    float getBandFollower() const noexcept { return bandFollower; }
    float getGainFollower() const noexcept { return gainFollower; }
    float getGainPeak() const noexcept { return gainPeak; }
    bool isLampLit() const noexcept { return lampTime > 0.0f; }
    int getShownNumber() const noexcept { return shownNumber; }
    float getShownGlow() const noexcept { return shownGlow; }
    const Statistics& getShownStatistics() const noexcept { return shownStats; }

    // Whether an audio device runs, as the panel's owner knows it (the panel does not ask the
    // wrapper); the latency shows only while one does.
    bool deviceRunning = true;

    // The ballistics' clock; tests put their own time in clock.now.
    TickClock clock;

    static constexpr float returnDbPerSecond = 20.0f;
    static constexpr float peakHoldSeconds = 1.5f;
    static constexpr float peakReturnDbPerSecond = 8.0f;
    static constexpr float lampTailSeconds = 0.12f;

private:
    KeldaroAudioProcessor& processor;
    const MeterHistory& history;
    const std::atomic<float>& range;

    float bandFollower = 0.0f;
    float gainFollower = 0.0f;
    float gainPeak = 0.0f;
    float peakHoldLeft = 0.0f;
    float lampTime = 0.0f;

    int shownNumber = 0;
    Statistics shownStats {};
    float shownGain = 0.0f;
    float shownPeak = 0.0f;
    float shownRange = -1.0f;   // outside the parameter's range, so the first tick repaints
    float shownGlow = 0.0f;
    bool shownLamp = false;

    int64_t lastTotalFrames = 0;
    double vowelSum = 0.0;
    int64_t vowelCount = 0;
    juce::Path marker;   // the range marker, rebuilt at each meter paint in the same storage

    void paintLamp (juce::Graphics& g);
    void paintNumber (juce::Graphics& g);
    void paintMeter (juce::Graphics& g);
    void paintStatistics (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReductionPanel)
};
} // namespace keldaro

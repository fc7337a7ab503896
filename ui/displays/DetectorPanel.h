#pragma once

#include "engine/feeds/MeterHistory.h"
#include "ui/kit/Animated.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace keldaro
{
class KeldaroAudioProcessor;

// The sibilance detector's level over the last 8 seconds against the threshold: a blue curve
// with a soft fill, the fill above the threshold in amber, the threshold as a dashed line with
// its tag, and a 0 to -60 dB scale on the left that shows the threshold's own value. It spans
// the same 1600 frames as the ribbon, across the plot right of the scale strip.
class DetectorPanel : public juce::Component,
                      public juce::SettableTooltipClient,
                      public Animated
{
public:
    static constexpr int framesShown = 1600;
    static constexpr int silentFrames = 1604;    // a quiet run longer than this is drawn once
    static constexpr float scaleWidth = 30.0f;   // the scale strip left of the plot
    static constexpr float floorDb = -60.0f;     // the bottom of the scale
    static constexpr float quietInputDb = -72.0f; // frames this quiet or quieter sit on the floor

    // y of a level on the 0 to -60 dB scale of a panel this high (0 dB at 8, -60 at h - 6).
    static float levelToY (float levelDb, float height) noexcept;

    // The threshold line's y: its level's row, on the pixel centre.
    static float thresholdY (float thresholdDb, float height) noexcept;

    // The level a frame adds to the curve: its detector level, or the floor when its input is at
    // or below -72 dB.
    static float frameLevel (const MeterFrame& frame) noexcept;

    // The curve, one point per four frames, in plot coordinates (x from the plot's left edge),
    // into points (cleared first, storage reused). Fewer than two frames, or a plot without
    // width, give no points.
    static void curvePoints (const MeterHistory& history, float width, float height,
                             std::vector<juce::Point<float>>& points);

    // Top of the scale label of a level; none when the label lies within 10 px of the threshold
    // line, which shows its own value there.
    static std::optional<float> scaleLabelTop (float levelDb, float thresholdLineY, float height) noexcept;

    // Top of the threshold's own label, kept inside the panel.
    static float thresholdLabelTop (float thresholdLineY, float height) noexcept;

    // Top of the "THRESHOLD" tag: above the line, or below it when there is no room above.
    static float tagTop (float thresholdLineY) noexcept;

    DetectorPanel (KeldaroAudioProcessor& processor, const MeterHistory& history);

    void tick() override;
    void paintGrid (juce::Graphics& g) override;
    void paint (juce::Graphics& g) override;

    bool isShowingIdle() const noexcept { return idleShown; }

private:
    KeldaroAudioProcessor& processor;
    const MeterHistory& history;
    const std::atomic<float>& threshold;

    int64_t lastTotalFrames = -1;
    float shownThreshold = 1.0f;   // outside the parameter's range, so the first tick repaints
    bool idleShown = false;

    std::vector<juce::Point<float>> points;
    juce::Path detectorLine, detectorArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetectorPanel)
};
} // namespace keldaro

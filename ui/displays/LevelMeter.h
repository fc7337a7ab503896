#pragma once

#include "engine/feeds/ProcessorMeters.h"
#include "ui/kit/Animated.h"
#include "ui/kit/TickClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// The input or output peak meter: a bar per channel over a 60 dB scale with a held peak mark,
// the highest peak since the last click as a number below, red while clipped. Driven by the
// editor's clock through tick, which takes the loudest sample the processor saw since the
// previous tick, so the number is the true peak of every sample since the meter was made or
// last clicked. A click (any button) resets the number and the marks, and on the output meter
// clears the processor's clip flag. Message thread only.
class LevelMeter : public juce::Component,
                   public juce::SettableTooltipClient,
                   public Animated
{
public:
    // isOutput: 0 the input meter, 1 the output meter. The meters outlive the meter.
    LevelMeter (ProcessorMeters& meters, int isOutput);
    ~LevelMeter() override;

    void tick() override;
    void paintGrid (juce::Graphics& g) override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    // The time base of the ballistics; tests replace clock.now.
    TickClock clock;

    // What the meter shows, linear (channel 0 the left bar, 1 the right).
    float getLevel (int channel) const noexcept { return level[channel & 1]; }
    float getPeak (int channel) const noexcept { return peak[channel & 1]; }
    float getHighestPeak() const noexcept { return highestPeak; }
    bool isClipShown() const noexcept { return clipLatched; }

    // Scale geometry: the y of a level in dB (0 dBFS at 22, -60 dBFS at height - 22) and the left
    // edge of the first bar.
    float yForDecibels (float decibels) const noexcept;
    float barsLeft() const noexcept;

    static constexpr float holdSeconds = 1.5f;
    static constexpr float levelFallSeconds = 0.22f;
    static constexpr float peakFallSeconds = 0.46f;

private:
    HeldPeak& source (int channel) const noexcept;
    void discardHeldPeaks() noexcept;
    float channelPeak (int channel) noexcept;

    ProcessorMeters& meters;
    int isOutput = 0;
    float level[2] {};
    float peak[2] {};
    float holdLeft[2] {};
    float highestPeak = 0.0f;
    bool clipLatched = false;
    bool shownClip = false;
    float shownSum = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace keldaro

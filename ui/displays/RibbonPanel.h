#pragma once

#include "engine/feeds/MeterHistory.h"
#include "engine/feeds/SibilantEventTracker.h"
#include "ui/kit/Animated.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace keldaro
{
// The voice of the last 8 seconds as a ribbon scrolling to the left: the voice in blue around a
// midline, each sibilant in amber on top of it (pale as it came in, bright as it leaves), a soft
// glow behind every sibilant that was turned down and a tag above it with the dB it lost. It
// reads the editor's meter history (200 frames per second, the newest 1600 across the width) and
// repaints at every tick that brings frames, except during a long silence, which it draws once.
class RibbonPanel : public juce::Component,
                    public juce::SettableTooltipClient,
                    public Animated
{
public:
    static constexpr int framesShown = 1600;
    static constexpr int silentFrames = 1604;   // a quiet run longer than this is drawn once
    static constexpr int longestGap = SibilantEventTracker::longestGap; // inactive frames inside a sibilant
    static constexpr float tamedDb = -2.0f;     // a sibilant that lost this much or more is tamed
    static constexpr int glowSize = 96;

    // One sibilant: its oldest and newest active frame, in frames back from the newest (0), so
    // first >= last, and the deepest engine cut it saw (dB, 0 or below).
    struct Event
    {
        int first = 0;
        int last = 0;
        float deepestCut = 0.0f;
    };

    // The ribbon's vertical layout and horizontal scale for a panel of this size.
    struct Geometry
    {
        float width = 0.0f;
        float top = 30.0f;
        float bottom = 0.0f;
        float mid = 0.0f;
        float half = 0.0f;          // the tallest half-height of a bar
        float pxPerFrame = 0.0f;
    };

    // Where an event's tag goes. The event is not shown at all (no glow, no tag) when its middle
    // lies left of x = 6; its tag alone is dropped when it would come within 4 px of the
    // previous tag.
    struct TagPlacement
    {
        int centre = 0;             // x of the event's middle
        float left = 0.0f;          // left edge of the tag, kept inside the panel
        bool eventShown = false;
        bool tagShown = false;
    };

    static Geometry geometry (float width, float height) noexcept;

    // Half-height of a bar for a level: the square root of twice its gain, so that a level of
    // about -6 dB or louder fills the whole half; nothing at -100 dB or below.
    static float barHeight (float levelDb, float half) noexcept;

    // The sibilants among the count newest frames of the history, oldest first, into events
    // (cleared first, its storage reused), told apart by SibilantEventTracker: up to longestGap
    // inactive frames in a row keep a sibilant open; a sibilant of a single frame is left out.
    static void findEvents (const MeterHistory& history, int count, std::vector<Event>& events);

    // One bar per four frames for the newest frames that reach the panel, added to the three
    // lists (emptied first): the voice, the sibilance band as it came in and as it left.
    static void buildBars (const MeterHistory& history, const Geometry& geometry,
                           juce::RectangleList<float>& voice, juce::RectangleList<float>& sibilantIn,
                           juce::RectangleList<float>& sibilantOut);

    static bool isTamed (const Event& event) noexcept { return event.deepestCut <= tamedDb; }

    // "s   -x.x dB" for a tamed sibilant, "s  left alone" (translated) for the others.
    static juce::String tagText (const Event& event);

    // The tag of an event on a panel of this width, given the tag's width and the right edge
    // of the last tag drawn (-1000 before the first).
    static TagPlacement placeTag (const Event& event, float width, float pxPerFrame, float tagWidth,
                                  float lastTagRight) noexcept;

    explicit RibbonPanel (const MeterHistory& history);

    void tick() override;
    void paintGrid (juce::Graphics& g) override;
    void paint (juce::Graphics& g) override;

    // Whether the silent picture is what the panel shows.
    bool isShowingIdle() const noexcept { return idleShown; }

private:
    const MeterHistory& history;
    int64_t lastTotalFrames = -1;
    bool idleShown = false;

    juce::RectangleList<float> voiceBars, sibilantInBars, sibilantOutBars;
    std::vector<Event> events;
    juce::Image glowImage;

    void paintEvents (juce::Graphics& g, const Geometry& geometry);
    const juce::Image& getGlowImage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RibbonPanel)
};
} // namespace keldaro

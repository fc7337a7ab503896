/*
 * Plots the recent detector level against the threshold. tick compares the history's frame count
 * and the threshold with those last shown and asks for a repaint only when the picture would
 * differ; paint then has curvePoints turn the history into points and builds the line and the
 * filled area from them. The static functions hold the vertical geometry, so curve, grid, labels
 * and threshold line agree on where a level lies. The panel keeps references to the processor and
 * the history, and both must outlive it.
 */
#include "ui/displays/DetectorPanel.h"

#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
const juce::Colour gridLineColour { 0x0FA0BEFF };

constexpr float scaleLevels[] = { 0.0f, -20.0f, -40.0f, -60.0f };

// Finds the parameter's atomic once, so tick and paint read it without a lookup by name. The id
// must exist in the layout, since a reference is made from the pointer.
const std::atomic<float>& thresholdValue (KeldaroAudioProcessor& processor)
{
    auto* value = processor.apvts.getRawParameterValue (ParamIDs::threshold);
    jassert (value != nullptr);
    return *value;
}
} // namespace

float DetectorPanel::levelToY (float levelDb, float height) noexcept
{
    // In a panel 114 high the span is 100, so -30 dB gives 8 + 50 = 58. Levels outside the scale
    // stop at its ends.
    return 8.0f + (height - 14.0f) * juce::jlimit (0.0f, 1.0f, -levelDb / 60.0f);
}

float DetectorPanel::thresholdY (float thresholdDb, float height) noexcept
{
    // At height 114, -20 dB gives 41.33, which rounds to 41 and becomes 41.5, the middle of a
    // pixel row.
    return (float) juce::roundToInt (levelToY (thresholdDb, height)) + 0.5f;
}

float DetectorPanel::frameLevel (const MeterFrame& frame) noexcept
{
    return frame.inputDb > quietInputDb ? frame.detectorDb : floorDb;
}

void DetectorPanel::curvePoints (const MeterHistory& history, float width, float height,
                                 std::vector<juce::Point<float>>& points)
{
    points.clear();

    const auto count = std::min (history.numValid, framesShown);
    const auto plotWidth = width - scaleWidth;

    // A plot without width has no scale to place frames on.
    if (count <= 1 || ! (plotWidth > 0.0f))
        return;

    // The scale is fixed by framesShown, not by the valid count, so a history that is still
    // filling grows in from the right edge.
    const auto pxPerFrame = plotWidth / (float) framesShown;
    const auto px = (double) pxPerFrame;
    const auto total = history.totalFrames;
    // Places frame 0 at x = 0 and finds where the plot's left edge falls on that axis; subtracting
    // scroll then puts the newest frame at the right edge. Double keeps the fractions of a pixel
    // once total is large.
    const auto scroll = (double) total * px - (double) plotWidth;
    const auto firstVisible = (int64_t) std::floor (scroll / px);
    // Takes the latest of the oldest valid frame, a group boundary a little left of the plot, and
    // frame 0. With 10000 frames, 1600 of them valid, and 0.25 px per frame, scroll is 2100,
    // firstVisible 8400 and start 8400.
    const auto start = std::max ({ total - count, ((firstVisible - 12) / 4) * 4, (int64_t) 0 });
    // Holds the curve one unit above the bottom of the filled area, so a strip of fill remains at
    // the floor.
    const auto lowest = height - 6.0f - 1.0f;

    auto level = floorDb;

    const auto addGroup = [&] (int64_t group)
    {
        points.push_back ({ (float) (px * 4.0 * (double) group - scroll), std::min (levelToY (level, height), lowest) });
    };

    auto group = start / 4;

    for (auto j = start; j < total; ++j)
    {
        // Groups follow absolute frame numbers rather than the distance from start, so the same
        // frames share a point from one paint to the next and peaks do not flicker as the curve
        // scrolls.
        if (j / 4 != group)
        {
            addGroup (group);
            group = j / 4;
            level = floorDb;
        }

        level = std::max (level, frameLevel (history.frameNumber (j)));
    }

    // The loop stores a group only on reaching the next one, so the newest is added here. It may
    // hold fewer than four frames and can still rise.
    addGroup (group);
}

std::optional<float> DetectorPanel::scaleLabelTop (float levelDb, float thresholdLineY, float height) noexcept
{
    const auto y = (float) juce::roundToInt (levelToY (levelDb, height)) + 0.5f;

    if (std::abs (y - thresholdLineY) <= 10.0f)
        return std::nullopt;

    // Centres a label 13 units high on its row but keeps it inside the panel: at height 114 the
    // -60 dB row is 108.5, and the top becomes 101 instead of 102.
    return std::min (y - 6.5f, height - 13.0f);
}

float DetectorPanel::thresholdLabelTop (float thresholdLineY, float height) noexcept
{
    // The outer maximum wins, so a panel lower than the label itself gets 0 and not a negative
    // top.
    return std::max (0.0f, std::min (thresholdLineY - 6.5f, height - 13.0f));
}

float DetectorPanel::tagTop (float thresholdLineY) noexcept
{
    // A line at 16.5 leaves room and puts the tag at 1.5; one at 8.5 does not, and the tag goes
    // below at 11.5.
    return thresholdLineY - 16.0f > 0.0f ? thresholdLineY - 15.0f : thresholdLineY + 3.0f;
}

DetectorPanel::DetectorPanel (KeldaroAudioProcessor& processorToUse, const MeterHistory& historyToShow)
    : processor (processorToUse), history (historyToShow), threshold (thresholdValue (processorToUse))
{
    setTitle ("Detector");
    setTooltip (tr ("The sibilance level against the threshold over the last 8 seconds. Peaks above the line are "
                    "turned down."));

    // One point per four frames plus a few spare, so painting does not have to grow the storage. A
    // path keeps three numbers per point: a marker and two coordinates.
    const auto groups = (std::size_t) framesShown / 4 + 8;
    points.reserve (groups);
    detectorLine.preallocateSpace ((int) groups * 3 + 8);
    detectorArea.preallocateSpace ((int) groups * 3 + 16);
}

void DetectorPanel::tick()
{
    const auto t = threshold.load (std::memory_order_relaxed);
    const auto total = history.totalFrames;

    if (total == lastTotalFrames && t == shownThreshold)
        return;

    const auto silent = history.quietFrames > silentFrames;

    // Further quiet frames would draw the same empty plot, so only the count is noted. The first
    // silent tick gets past this test and repaints once, which removes the curve; a moved
    // threshold gets past it too.
    if (silent && idleShown && t == shownThreshold)
    {
        lastTotalFrames = total;
        return;
    }

    lastTotalFrames = total;
    idleShown = silent;
    shownThreshold = t;
    repaint();
}

void DetectorPanel::paintGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (gridLineColour);

    for (auto d : scaleLevels)
        g.fillRect (juce::Rectangle<float> (scaleWidth, (float) juce::roundToInt (levelToY (d, h)), w - scaleWidth, 1.0f));
}

void DetectorPanel::paint (juce::Graphics& g)
{
    paintGrid (g);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto bottom = h - 6.0f;

    // The live value: the tick has seen it or will repaint for it at once.
    const auto thresholdDb = threshold.load (std::memory_order_relaxed);
    const auto ty = thresholdY (thresholdDb, h);

    g.setFont (cachedFont (9.0f, 400, 0.0f));
    g.setColour (palette::scaleText);

    for (auto d : scaleLevels)
        if (const auto top = scaleLabelTop (d, ty, h))
            g.drawText (formatNumber (d, 0), juce::Rectangle<float> (0.0f, *top, 23.0f, 13.0f),
                        juce::Justification::centredRight, false);

    g.setColour (palette::sibilance);
    g.drawText (formatNumber (thresholdDb, 0), juce::Rectangle<float> (0.0f, thresholdLabelTop (ty, h), 23.0f, 13.0f),
                juce::Justification::centredRight, false);

    if (std::min (history.numValid, framesShown) > 1 && ! idleShown)
    {
        curvePoints (history, w, h, points);

        if (! points.empty())
        {
            const auto plotWidth = w - scaleWidth;
            const auto x0 = points.front().x;

            detectorLine.clear();
            detectorArea.clear();
            detectorLine.startNewSubPath (points.front());
            detectorArea.startNewSubPath (points.front());

            for (std::size_t i = 1; i < points.size(); ++i)
            {
                detectorLine.lineTo (points[i]);
                detectorArea.lineTo (points[i]);
            }

            // The last point sits at the start of its group, so its level is carried on to the
            // right edge. The area then runs down to the bottom and back under the first point.
            detectorLine.lineTo (plotWidth, points.back().y);
            detectorArea.lineTo (plotWidth, points.back().y);
            detectorArea.lineTo (plotWidth, bottom);
            detectorArea.lineTo (x0, bottom);
            detectorArea.closeSubPath();

            // The points count x from the plot's left edge. The saved state brings back the
            // panel's own origin before the dashed line and the tag are drawn.
            juce::Graphics::ScopedSaveState plotState (g);
            g.setOrigin (juce::Point<int> ((int) scaleWidth, 0));

            g.setGradientFill (juce::ColourGradient (palette::accent.withAlpha ((juce::uint8) 0x66), 0.0f, 8.0f,
                                                     palette::accent.withAlpha ((juce::uint8) 0x08), 0.0f, bottom, false));
            g.fillPath (detectorArea);

            {
                juce::Graphics::ScopedSaveState aboveState (g);
                // The same area is filled a second time in amber, cut off at the threshold row, so
                // only the part above the line changes colour.
                g.reduceClipRegion (juce::Rectangle<int> (0, 0, juce::roundToInt (plotWidth), juce::roundToInt (ty)));
                g.setGradientFill (juce::ColourGradient (palette::sibilanceBright, 0.0f, 8.0f,
                                                         palette::sibilance.withAlpha ((juce::uint8) 0xCC), 0.0f, ty, false));
                g.fillPath (detectorArea);
            }

            g.setColour (palette::accentLight.withAlpha ((juce::uint8) 0xCC));
            g.strokePath (detectorLine, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered,
                                                              juce::PathStrokeType::butt));
        }
    }

    g.setColour (palette::sibilance);
    const float dashes[] = { 5.0f, 4.0f };
    g.drawDashedLine (juce::Line<float> (scaleWidth, ty, w, ty), dashes, 2, 1.2f);

    const auto tagFont = cachedFont (9.0f, 600, 0.0f);
    const auto tag = tr ("THRESHOLD");
    const auto tw = textWidth (tagFont, tag);
    const auto tx = w - 10.0f - tw;
    const auto y = tagTop (ty);

    g.setColour (palette::tagFill.withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (juce::Rectangle<float> (tx - 4.0f, y - 0.5f, std::max (tw + 8.0f, 0.0f), 13.0f), 4.0f);
    g.setColour (palette::sibilance);
    g.setFont (tagFont);
    g.drawText (tag, juce::Rectangle<float> (tx - 2.0f, y, std::max (tw + 4.0f, 0.0f), 12.0f),
                juce::Justification::centred, false);
}
} // namespace keldaro

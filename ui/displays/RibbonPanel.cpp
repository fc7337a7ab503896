/*
 * Draws a scrolling picture of recent meter frames: level bars, amber bars where the sibilance
 * band was active, and glows and tags for the sibilants found. tick() decides whether a repaint is
 * due and whether the panel is idle; paint() then draws the grid first, the bars from buildBars()
 * next and the events from findEvents() on top. The static helpers turn frame counts and levels
 * into coordinates from their arguments alone, and geometry() gives them one common scale. Bars
 * and tags both measure from the history's totalFrames, which keeps them lined up. The bar lists,
 * the event vector and the glow image are members reused from one paint to the next.
 */
#include "ui/displays/RibbonPanel.h"

#include "ui/displays/CentredMessage.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
// The faint lines of the time grid and the midline.
const juce::Colour gridLineColour { 0x0FA0BEFF };
const juce::Colour midlineColour { 0x1AA0BEFF };

// Geometry::top starts at the same value, but the drawing below reads this constant, so a change
// to one needs the other. The tags occupy the strip above it, from y = 7 to 26.
constexpr float ribbonTop = 30.0f;
// Starting level of a group's maxima. It lies below the -100 dB cutoff of barHeight(), so a group
// without active frames gets no amber bar.
constexpr float emptyLevelDb = -120.0f;
} // namespace

RibbonPanel::Geometry RibbonPanel::geometry (float width, float height) noexcept
{
    Geometry geometry;
    geometry.width = width;
    geometry.bottom = height - 18.0f;
    // Rounded so that the one-pixel midline falls on a whole pixel. For a height of 200, bottom is
    // 182 and mid is round(106 + 3) = 109.
    geometry.mid = (float) juce::roundToInt ((geometry.bottom + ribbonTop) / 2.0f + 3.0f);
    // The smaller side of the midline limits the bars, less 2 px of margin: min(73, 79) - 2 = 71
    // at a height of 200. The floor of 8 keeps the half-height positive on a very low panel.
    geometry.half = std::max (std::min (geometry.bottom - geometry.mid, geometry.mid - ribbonTop) - 2.0f, 8.0f);
    geometry.pxPerFrame = width / (float) framesShown;
    return geometry;
}

float RibbonPanel::barHeight (float levelDb, float half) noexcept
{
    // The square root lifts quiet levels into view: with half = 71, -20 dB gives a gain of 0.1 and
    // about 32 px, while -40 dB still gives about 10 px.
    const auto gain = levelDb > -100.0f ? std::pow (10.0f, levelDb / 20.0f) : 0.0f;
    return half * std::sqrt (std::min (2.0f * gain, 1.0f));
}

void RibbonPanel::findEvents (const MeterHistory& history, int count, std::vector<Event>& events)
{
    events.clear();
    // Limits the request to frames the history still holds, since the loop looks them up by
    // number.
    count = juce::jlimit (0, history.numValid, count);

    // The same rule as the statistics' count of sibilants, so the tags and "Esses tamed" agree.
    SibilantEventTracker tracker;
    SibilantEventTracker::Event ended;
    const auto newest = history.totalFrames - 1;

    // Turns absolute frame numbers into ages. With newest = 999, a sibilant over frames 900 to 939
    // becomes first = 99, last = 60.
    const auto add = [&]
    { events.push_back ({ (int) (newest - ended.firstFrame), (int) (newest - ended.lastFrame), ended.deepestCut }); };

    // Runs from the oldest frame to the newest, which gives the events the order that the tag
    // placement relies on.
    for (int age = count - 1; age >= 0; --age)
    {
        const auto number = newest - age;
        const auto& frame = history.frameNumber (number);

        if (tracker.addFrame (number, frame.active, frame.reductionDb, ended))
            add();
    }

    // A sibilant still open at the newest frame has not been reported by addFrame(), so it is
    // closed here and gets its tag while it is still sounding.
    if (tracker.finish (ended))
        add();
}

void RibbonPanel::buildBars (const MeterHistory& history, const Geometry& geometry,
                             juce::RectangleList<float>& voice, juce::RectangleList<float>& sibilantIn,
                             juce::RectangleList<float>& sibilantOut)
{
    voice.clear();
    sibilantIn.clear();
    sibilantOut.clear();

    const auto count = std::min (history.numValid, framesShown);

    // A panel without width has no scale to place frames on.
    if (count <= 0 || ! (geometry.pxPerFrame > 0.0f))
        return;

    const auto px = (double) geometry.pxPerFrame;
    const auto total = history.totalFrames;
    // Offset that puts the end of the newest frame at the right edge: frame j starts at j * px -
    // scroll. With width 800, px = 0.5 and total = 10000, scroll is 4200 and frame 8400 starts at
    // x = 0.
    const auto scroll = (double) total * px - (double) geometry.width;
    const auto firstVisible = (int64_t) std::floor (scroll / px);
    // The largest bound wins, so no frame older than the history or the window is read. In the
    // example above that is max(8400, 8392, 0) = 8400.
    const auto start = std::max ({ total - count, ((firstVisible - 8) / 4) * 4, (int64_t) 0 });
    const auto barWidth = std::max (geometry.pxPerFrame * 4.0f * 0.66f, 1.0f);
    const auto mid = geometry.mid;
    const auto half = geometry.half;

    float voiceDb = emptyLevelDb, bandInDb = emptyLevelDb, bandOutDb = emptyLevelDb;

    const auto addGroup = [&] (int64_t group)
    {
        // Both terms grow with the running frame total, so they are subtracted in double and
        // narrowed afterwards; in float the bars would lose their position as the total rises.
        const auto x = (float) (px * 4.0 * (double) group - scroll);

        if (x + barWidth <= 0.0f)
            return;

        const auto v = barHeight (voiceDb, half);

        if (v > 1.0f)
            voice.addWithoutMerging ({ x, mid - v, barWidth, 2.0f * v });

        const auto a = barHeight (bandInDb, half);

        if (a > 1.0f)
        {
            const auto b = barHeight (bandOutDb, half);
            sibilantIn.addWithoutMerging ({ x, mid - a, barWidth, 2.0f * a });
            // At least 1 px of bright bar stays on the midline even when the band was cut to
            // nothing. The two amber lists grow in pairs, so paint() can test one for both.
            sibilantOut.addWithoutMerging ({ x, mid - b, barWidth, 2.0f * std::max (b, 0.5f) });
        }
    };

    // Groups follow absolute frame numbers, not ages, so a bar keeps the same four frames while it
    // scrolls. Grouping by age would reshuffle the maxima with each new frame and make the bars
    // flicker. The oldest and newest group may hold fewer than four frames.
    auto group = start / 4;

    for (auto j = start; j < total; ++j)
    {
        if (j / 4 != group)
        {
            addGroup (group);
            group = j / 4;
            voiceDb = bandInDb = bandOutDb = emptyLevelDb;
        }

        const auto& frame = history.frameNumber (j);
        voiceDb = std::max (voiceDb, frame.inputDb);

        if (frame.active)
        {
            bandInDb = std::max (bandInDb, frame.bandInDb);
            // The outgoing level is capped at the incoming one frame by frame, so the bright bar
            // cannot rise above the pale bar it is drawn over.
            bandOutDb = std::max (bandOutDb, std::min (frame.bandInDb, frame.bandOutDb));
        }
    }

    // The loop emits a group when the next one begins, so the last group has to be added here.
    if (start < total)
        addGroup (group);
}

juce::String RibbonPanel::tagText (const Event& event)
{
    if (isTamed (event))
        return "s   " + formatNumber (event.deepestCut, 1) + " dB";

    return "s  " + tr ("left alone");
}

RibbonPanel::TagPlacement RibbonPanel::placeTag (const Event& event, float width, float pxPerFrame, float tagWidth,
                                                 float lastTagRight) noexcept
{
    TagPlacement placement;
    // The extra 0.5 aims at the middle of the frames' width, as age 0 covers the last pxPerFrame
    // before the right edge. Ages 119 to 80 give 100, so at 0.5 px per frame on a width of 800 the
    // centre is 750.
    const auto middleAge = (double) (event.first + event.last) / 2.0 + 0.5;
    placement.centre = juce::roundToInt ((double) width - middleAge * (double) pxPerFrame);
    placement.eventShown = placement.centre >= 6;

    auto left = (float) placement.centre - tagWidth / 2.0f;
    // On a panel narrower than the tag this falls back to 3, so the left margin wins over the
    // right one.
    const auto rightmost = std::max (width - tagWidth - 3.0f, 3.0f);

    if (left < 3.0f)
        left = 3.0f;
    else if (left > rightmost)
        left = rightmost;

    placement.left = left;
    placement.tagShown = placement.eventShown && left >= lastTagRight + 4.0f;
    return placement;
}

RibbonPanel::RibbonPanel (const MeterHistory& historyToShow)
    : history (historyToShow)
{
    setTitle ("Sibilance ribbon");
    setTooltip (tr ("Your voice in time, the last 8 seconds: the voice in blue, each sibilant in amber - pale as it "
                    "came in, bright as it leaves. The tag above a sibilant is the dB it lost."));

    // Storage for the busiest picture, so that painting reuses it.
    const auto groups = framesShown / 4 + 4;
    // 1600 frames that start inside a group touch 401 groups, which fits in the 404 reserved. An
    // event spans two frames or more, hence half the frame count for the event vector.
    voiceBars.ensureStorageAllocated (groups);
    sibilantInBars.ensureStorageAllocated (groups);
    sibilantOutBars.ensureStorageAllocated (groups);
    events.reserve ((std::size_t) framesShown / 2);
}

void RibbonPanel::tick()
{
    if (history.totalFrames == lastTotalFrames)
        return;

    lastTotalFrames = history.totalFrames;
    // The threshold exceeds the 1600 frames shown, so the picture switches to the message once the
    // quiet run has filled the whole width.
    const auto silent = history.quietFrames > silentFrames;

    if (silent && idleShown)
        return;

    idleShown = silent;
    repaint();
}

void RibbonPanel::paintGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto geo = geometry (w, h);

    g.setFont (cachedFont (9.0f, 400, 0.0f));

    for (int i = 0; i <= 8; ++i)
    {
        const auto x = (float) juce::roundToInt ((float) i * w / 8.0f) + 0.5f;

        if (i >= 1 && i <= 7)
        {
            g.setColour (gridLineColour);
            g.fillRect (juce::Rectangle<float> (x - 0.5f, ribbonTop, 1.0f, geo.bottom - ribbonTop));
        }

        g.setColour (palette::scaleText);

        if (i == 8)
            g.drawText (tr ("now"), juce::Rectangle<float> (w - 58.0f, h - 17.0f, 50.0f, 13.0f),
                        juce::Justification::centredRight, false);
        else if (i == 0)
            g.drawText (formatNumber (-8.0f, 0) + " s", juce::Rectangle<float> (8.0f, h - 17.0f, 50.0f, 13.0f),
                        juce::Justification::centredLeft, false);
        else
            g.drawText (formatNumber ((float) (i - 8), 0) + " s",
                        juce::Rectangle<float> (x - 25.0f, h - 17.0f, 50.0f, 13.0f), juce::Justification::centred, false);
    }

    g.setColour (midlineColour);
    g.fillRect (juce::Rectangle<float> (0.0f, geo.mid, w, 1.0f));

    const auto edgeHeight = geo.bottom - ribbonTop;
    // A glow fading in over the last 46 px marks the present, where new frames enter.
    g.setGradientFill (juce::ColourGradient (palette::sibilance.withAlpha ((juce::uint8) 0), w - 46.0f, 0.0f,
                                             palette::sibilance.withAlpha ((juce::uint8) 0x38), w, 0.0f, false));
    g.fillRect (juce::Rectangle<float> (w - 46.0f, ribbonTop, 46.0f, edgeHeight));
    g.setColour (palette::sibilance);
    g.fillRect (juce::Rectangle<float> (w - 2.25f, ribbonTop, 1.5f, edgeHeight));
}

void RibbonPanel::paint (juce::Graphics& g)
{
    paintGrid (g);

    const auto geo = geometry ((float) getWidth(), (float) getHeight());
    const auto count = std::min (history.numValid, framesShown);

    if (count == 0 || idleShown)
    {
        drawCentredMessage (g, { 0.0f, ribbonTop, geo.width, geo.bottom - ribbonTop },
                            tr ("Play a voice to see its sibilants"), palette::textSecondary);
        return;
    }

    // Without width there is nothing to place frames on.
    if (! (geo.pxPerFrame > 0.0f))
        return;

    buildBars (history, geo, voiceBars, sibilantInBars, sibilantOutBars);
    const auto top = geo.mid - geo.half;
    const auto low = geo.mid + geo.half;

    if (! voiceBars.isEmpty())
    {
        const auto edge = palette::accent.withAlpha ((juce::uint8) 51);
        // The gradient spans the tallest possible bar, not the individual one, so colour depends
        // on the distance from the midline and short bars stay in the bright middle.
        juce::ColourGradient gradient (edge, 0.0f, top, edge, 0.0f, low, false);
        gradient.addColour (0.5, palette::accentLight.withAlpha ((juce::uint8) 0xD9));
        g.setGradientFill (gradient);
        g.fillRectList (voiceBars);
    }

    if (! sibilantInBars.isEmpty())
    {
        g.setColour (palette::sibilance.withAlpha ((juce::uint8) 77));
        g.fillRectList (sibilantInBars);

        const auto edge = palette::sibilanceBright.withAlpha ((juce::uint8) 0x59);
        juce::ColourGradient gradient (edge, 0.0f, top, edge, 0.0f, low, false);
        gradient.addColour (0.5, palette::sibilance);
        g.setGradientFill (gradient);
        // Drawn over the pale bars, so what remains visible of those above and below is the part
        // of the band that was taken away.
        g.fillRectList (sibilantOutBars);
    }

    paintEvents (g, geo);
}

void RibbonPanel::paintEvents (juce::Graphics& g, const Geometry& geo)
{
    findEvents (history, std::min (history.numValid, framesShown), events);

    auto lastTagRight = -1000.0f;
    const auto tamedFont = cachedFont (10.0f, 600, 0.0f);
    const auto plainFont = cachedFont (10.0f, 400, 0.0f);

    for (const auto& event : events)
    {
        const auto tamed = isTamed (event);
        const auto text = tagText (event);
        const auto& font = tamed ? tamedFont : plainFont;
        const auto tagWidth = textWidth (font, text) + (tamed ? 18.0f : 16.0f);
        const auto placement = placeTag (event, geo.width, geo.pxPerFrame, tagWidth, lastTagRight);

        if (! placement.eventShown)
            continue;

        const auto x = (float) placement.centre;

        if (tamed)
        {
            // Half the glow's width, growing with the sibilant: 40 frames at 0.5 px give 24, while
            // 10 frames would give 6 and are raised to 18.
            const auto k = std::max ((float) (event.first - event.last + 1) * geo.pxPerFrame * 1.2f, 18.0f);
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            // drawImage() takes its opacity from the current fill, which the bars or an earlier
            // tag may have left translucent.
            g.setOpacity (1.0f);
            g.drawImage (getGlowImage(),
                         juce::Rectangle<float> (x - k, geo.mid - geo.half - 6.0f, 2.0f * k, 2.0f * (geo.half + 6.0f)),
                         juce::RectanglePlacement::stretchToFit);
        }

        if (! placement.tagShown)
            continue;

        // Updated for drawn tags alone, so a dropped tag does not push out the next one. As events
        // come oldest first, the older of two crowded tags stays.
        lastTagRight = placement.left + tagWidth;
        const juce::Rectangle<float> pill (placement.left, 7.0f, tagWidth, 19.0f);

        if (tamed)
        {
            g.setColour (palette::sibilance.withAlpha ((juce::uint8) 0x99));
            // The stem stands at the event's centre, not the tag's, so a tag pushed inward from
            // the panel's edge still points to its sibilant.
            g.fillRect (juce::Rectangle<float> (x, 26.0f, 1.0f, std::max (geo.mid - geo.half + 2.0f - 26.0f, 0.0f)));
            drawPill (g, pill, text, font, palette::sibilance.withAlpha ((juce::uint8) 0x29),
                      palette::sibilance.withAlpha ((juce::uint8) 0xBF), palette::sibilanceBright);
        }
        else
        {
            drawPill (g, pill, text, font, palette::tagFill.withAlpha ((juce::uint8) 0xE6),
                      palette::textSecondary.withAlpha ((juce::uint8) 0x73), palette::textSecondary);
        }
    }
}

const juce::Image& RibbonPanel::getGlowImage()
{
    // Built at first use and then stretched to each sibilant's size, which spares a new radial
    // gradient per event. The colour is fixed from that moment.
    if (glowImage.isNull())
    {
        glowImage = juce::Image (juce::Image::ARGB, glowSize, glowSize, true, juce::NativeImageType());
        juce::Graphics g (glowImage);
        const auto centre = (float) glowSize / 2.0f;
        g.setGradientFill (juce::ColourGradient (palette::sibilance.withAlpha ((juce::uint8) 0x33), centre, centre,
                                                 palette::sibilance.withAlpha ((juce::uint8) 0), (float) glowSize, centre,
                                                 true));
        g.fillAll();
    }

    return glowImage;
}
} // namespace keldaro

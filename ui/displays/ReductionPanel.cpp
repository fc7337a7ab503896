/*
 * Shows how much is being cut now (lamp, large number and meter) and six statistics of the work so
 * far. tick reads the processor's meters and the frame history, smooths the values in followers,
 * and rounds or compares them at display resolution. A change is copied into the shown state and
 * only the area it concerns is repainted. paint draws the grid and then the dynamic parts that
 * touch the clip, mostly from that shown state, so the four area methods must cover what the
 * matching paint methods draw. mouseDown restarts the statistics.
 */
#include "ui/displays/ReductionPanel.h"

#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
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
const juce::Colour wellFill { 0xBF040814 };
const juce::Colour wellOutline { 0x1FA0BEFF };
const juce::Colour scaleTick { 0x40A0BEFF };

constexpr double assumedSampleRate = 48000.0;
constexpr float meterStep = 0.08f;      // the bar's display resolution, dB
constexpr float voicedInputDb = -50.0f;
constexpr float voicedBandDb = -70.0f;

// English keys, translated when drawn. Their order is the row order of the values in
// computeStatistics and of the cases in statisticText, since the grid and the values are matched
// by index alone.
const char* const captions[] = { "Esses tamed", "Average cut", "Deepest cut", "Vowels touched", "Range", "Latency" };

// The parameter must exist in the state. Keeping a reference to its value spares tick and
// paintMeter a lookup by ID.
const std::atomic<float>& rangeValue (KeldaroAudioProcessor& processor)
{
    auto* value = processor.apvts.getRawParameterValue (ParamIDs::range);
    jassert (value != nullptr);
    return *value;
}

// y of a level on the meter's 0 to -12 dB scale.
float meterY (float fraction, float height) noexcept
{
    // Fraction 0 is 0 dB at y 161 and fraction 1 is -12 dB at height - 43. At height 504 the scale
    // is 300 long, so -6 dB lies at 161 + 0.5 * 300 = 311.
    return 161.0f + fraction * (height - 204.0f);
}
} // namespace

// Turns the raw readings into whole tenths, apart from the event count, so that tick's comparison
// sees a difference only when a printed digit changes.
ReductionPanel::Statistics ReductionPanel::computeStatistics (const StatisticsSource& source) noexcept
{
    // A rate of 0 would divide by zero in the latency below, so an unset rate falls back to the
    // assumed one. Without any vowel frame the average is likewise set to 0 instead of dividing by
    // the count.
    const auto rate = source.sampleRate > 0.0 ? source.sampleRate : assumedSampleRate;
    const auto vowel = source.vowelCount > 0 ? source.vowelSum / (double) source.vowelCount : 0.0;

    // Latency is in tenths of a millisecond, hence the 10000: 480 samples at 48000 Hz give 100,
    // shown as 10.0 ms. While the device is stopped, noLatency takes its place and statisticText
    // prints dashes.
    return { source.eventCount,
             juce::roundToInt (source.averageCutDb * 10.0f),
             juce::roundToInt (source.deepestCutDb * 10.0f),
             juce::roundToInt (vowel * 10.0),
             juce::roundToInt (source.rangeDb * 10.0f),
             source.deviceRunning ? juce::roundToInt ((double) source.latencySamples * 10000.0 / rate) : noLatency };
}

juce::String ReductionPanel::statisticText (int row, int value)
{
    // The values are tenths: divide as real numbers, or -35 would read -3.0.
    const auto tenths = (double) value / 10.0;

    switch (row)
    {
        case eventsRow:  return juce::String (value);
        case averageRow:
        case deepestRow:
        case vowelRow:   return formatDecibels ((float) tenths);
        case rangeRow:   return juce::String (tenths, 1) + " dB";
        case latencyRow: return value == noLatency ? juce::String ("--") : juce::String (tenths, 1) + " ms";
        default:         return {};
    }
}

juce::Colour ReductionPanel::statisticColour (int row, int value)
{
    switch (row)
    {
        case deepestRow: return palette::sibilanceBright;
        // The value is in tenths, so an average vowel cut shallower than 1.0 dB (-9 is -0.9 dB)
        // gets the positive colour, and -10 or deeper the warning one.
        case vowelRow:   return value > -10 ? palette::positive : palette::sibilanceBright;
        default:         return palette::text;
    }
}

juce::String ReductionPanel::numberText (int tenths)
{
    return formatNumber ((float) tenths / 10.0f, 1);
}

// tick compares this integer and numberText prints it, so -3.46 and -3.54 dB both become -35 and
// cause no repaint between them.
int ReductionPanel::numberTenths (float bandDb) noexcept
{
    return juce::roundToInt (bandDb * 10.0f);
}

// Rounded to twelfths, so a small movement of the follower leaves the result exactly equal and
// tick can compare it with !=. A cut of 3 dB gives 6/12 = 0.5, 6 dB or more gives 1, and 0.2 dB
// rounds to 0, no glow.
float ReductionPanel::glowStrength (float bandDb) noexcept
{
    return (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, -bandDb / 6.0f) * 12.0f) / 12.0f;
}

// Adds the frames that arrived since the last scan to a running sum and count, and moves
// scannedTotal on so that no frame is counted twice.
void ReductionPanel::scanVowels (const MeterHistory& history, int64_t& scannedTotal, double& sum, int64_t& count) noexcept
{
    const auto total = history.totalFrames;

    // A history that went backwards has nothing new to count; count on from where it stands.
    if (total <= scannedTotal)
    {
        scannedTotal = total;
        return;
    }

    // Limited to the frames the history still holds; older ones are skipped. With 100 scanned and
    // a total of 103, n is 3 and the loop visits frames 100, 101 and 102.
    const auto n = (int) std::min (total - scannedTotal, (int64_t) history.numValid);

    for (int age = n - 1; age >= 0; --age)
    {
        const auto& frame = history.frameNumber (total - 1 - age);

        // Counts as a vowel what is loud enough while the detector is not active. Without the two
        // level limits, pauses would enter the average and pull it toward their own values.
        if (! frame.active && frame.inputDb > voicedInputDb && frame.bandInDb > voicedBandDb)
        {
            ++count;
            sum += frame.bandChangeDb;
        }
    }

    scannedTotal = total;
}

// Picks the smaller font when the caption would come within 6 units of the end of its box, which
// paintGrid makes width - 166 wide.
juce::Font ReductionPanel::captionFont (const juce::String& caption, float width)
{
    const auto font = cachedFont (10.5f, 400, 0.0f);
    return textWidth (font, caption) > width - 172.0f ? cachedFont (9.0f, 400, 0.0f) : font;
}

juce::String ReductionPanel::decorateTitle (juce::String title)
{
    // The curly double quotes, by code point. A translation without a straight-quoted S passes
    // through the replacement unchanged.
    const auto quotedS = juce::String::charToString ((juce::juce_wchar) 0x201C) + "S"
                       + juce::String::charToString ((juce::juce_wchar) 0x201D);
    return withMiddleDots (title).replace ("\"S\"", quotedS);
}

// Starting from the history's present total leaves frames recorded before the panel existed out of
// the vowel average.
ReductionPanel::ReductionPanel (KeldaroAudioProcessor& processorToUse, const MeterHistory& historyToShow)
    : processor (processorToUse), history (historyToShow), range (rangeValue (processorToUse)),
      lastTotalFrames (historyToShow.totalFrames)
{
    setTitle ("Reduction");
    setTooltip (tr ("How much of the sibilance band is taken away now, and how KELDARO has worked so far. Click to "
                    "reset the numbers."));
}

// These rectangles are both repaint regions and paint's clip tests. The lamp's takes in the half
// unit by which the pill's outline reaches beyond its edge; widen an area here when its drawing
// grows.
juce::Rectangle<int> ReductionPanel::lampArea() const noexcept       { return { getWidth() - 74, 11, 58, 22 }; }
juce::Rectangle<int> ReductionPanel::numberArea() const noexcept     { return { 15, 42, getWidth() - 32, 96 }; }
juce::Rectangle<int> ReductionPanel::meterArea() const noexcept      { return { 12, 148, 76, getHeight() - 162 }; }
juce::Rectangle<int> ReductionPanel::statisticsArea() const noexcept { return { 92, 150, getWidth() - 106, 188 }; }

void ReductionPanel::tick()
{
    const auto dt = (float) clock.nextStepSeconds();
    const auto& meters = processor.meters;

    // Followers: a deeper value at once, back toward 0 at 20 dB per second.
    bandFollower = std::min (std::min (bandFollower + returnDbPerSecond * dt, 0.0f),
                             std::min (meters.bandReductionDb.load (std::memory_order_relaxed), 0.0f));
    // Cuts are negative, so the minimum picks the deeper one. From -6 dB, 0.1 s later the return
    // stands at -4: a reading of -5 then shows -5, a reading of -1 shows -4. Positive readings
    // count as 0.
    gainFollower = std::min (std::min (gainFollower + returnDbPerSecond * dt, 0.0f),
                             std::min (meters.reductionDb.load (std::memory_order_relaxed), 0.0f));

    // The peak mark takes any cut at least as deep as its own and restarts its hold; after the
    // hold it drifts back toward 0.
    if (gainPeak >= gainFollower)
    {
        gainPeak = gainFollower;
        peakHoldLeft = peakHoldSeconds;
    }
    else
    {
        peakHoldLeft = std::max (peakHoldLeft - dt, -1.0f);

        if (peakHoldLeft < 0.0f)
            gainPeak = std::min (gainPeak + peakReturnDbPerSecond * dt, 0.0f);
    }

    // The tail keeps the lamp lit for a while after the last active reading, so short events
    // remain visible.
    if (meters.sibilantActive.load (std::memory_order_relaxed))
        lampTime = lampTailSeconds;
    else
        lampTime = std::max (lampTime - dt, 0.0f);

    scanVowels (history, lastTotalFrames, vowelSum, vowelCount);

    const auto tenths = numberTenths (bandFollower);
    const auto glow = glowStrength (bandFollower);

    if (tenths != shownNumber || glow != shownGlow)
    {
        shownNumber = tenths;
        shownGlow = glow;
        repaint (numberArea());
    }

    const auto lit = lampTime > 0.0f;

    if (lit != shownLamp)
    {
        shownLamp = lit;
        repaint (lampArea());
    }

    // Loaded once, so the comparison, the stored shownRange and the statistics of this tick agree
    // even if the parameter moves meanwhile.
    const auto r = range.load (std::memory_order_relaxed);

    // The meter's marker follows the range. The range shown is stored here, where it is compared,
    // so a change finer than the statistics' tenths repaints the meter once, not at every tick.
    if (std::abs (gainFollower - shownGain) > meterStep || std::abs (gainPeak - shownPeak) > meterStep || r != shownRange)
    {
        // Stored only together with a repaint: a drift slower than the step per tick adds up
        // against the last drawn value and is still shown.
        shownGain = gainFollower;
        shownPeak = gainPeak;
        shownRange = r;
        repaint (meterArea());
    }

    StatisticsSource source;
    source.eventCount = processor.sibilanceMeter.getEventCount();
    source.averageCutDb = processor.sibilanceMeter.getAverageCut();
    source.deepestCutDb = processor.sibilanceMeter.getDeepestCut();
    source.vowelSum = vowelSum;
    source.vowelCount = vowelCount;
    source.rangeDb = r;
    source.latencySamples = processor.reportedLatency.load (std::memory_order_relaxed);
    source.sampleRate = processor.getSampleRate();
    source.deviceRunning = deviceRunning;

    // Built after scanVowels, so the vowel average includes this tick's frames.
    const auto stats = computeStatistics (source);

    if (stats != shownStats)
    {
        shownStats = stats;
        repaint (statisticsArea());
    }
}

void ReductionPanel::paintGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto title = decorateTitle (tr ("REMOVED FROM \"S\" - NOW"));
    auto titleFont = cachedFont (9.0f, 400, 0.16f);

    if (textWidth (titleFont, title) > w - 40.0f)
        titleFont = cachedFont (8.5f, 400, 0.04f);

    g.setColour (palette::textSecondary);
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<float> (15.0f, 112.0f, w - 32.0f, 12.0f), juce::Justification::centred, false);

    // The well reaches 3 units beyond the scale at both ends: meterY runs from 161 to h - 43, the
    // well from 158 to h - 40.
    const juce::Rectangle<float> well (46.0f, 158.0f, 24.0f, h - 198.0f);
    g.setColour (wellFill);
    g.fillRoundedRectangle (well, 7.0f);
    g.setColour (wellOutline);
    g.drawRoundedRectangle (well, 7.0f, 1.0f);

    const auto scaleFont = cachedFont (9.0f, 400, 0.0f);
    g.setFont (scaleFont);

    for (int d = 0; d >= -12; d -= 3)
    {
        const auto y = meterY ((float) -d / 12.0f, h);
        g.setColour (palette::textSecondary);
        g.drawText (formatNumber ((float) d, 0), juce::Rectangle<float> (12.0f, y - 6.5f, 25.0f, 13.0f),
                    juce::Justification::centredRight, false);
        g.setColour (scaleTick);
        g.fillRect (juce::Rectangle<float> (40.0f, (float) juce::roundToInt (y), 4.0f, 1.0f));
    }

    g.setColour (palette::textSecondary);
    g.drawText ("GR  dB", juce::Rectangle<float> (32.0f, h - 33.0f, 52.0f, 13.0f), juce::Justification::centred, false);

    for (int r = 0; r < 6; ++r)
    {
        // Rows are 30 high from y 154. paintStatistics repeats these numbers for the values, so
        // change both together.
        const auto y = 154.0f + 30.0f * (float) r;
        const auto caption = tr (captions[r]);

        g.setColour (palette::textSecondary);
        g.setFont (captionFont (caption, w));
        g.drawText (caption, juce::Rectangle<float> (92.0f, y, w - 166.0f, 30.0f), juce::Justification::centredLeft, true);

        // Lines go between rows only, so the sixth has none.
        if (r < 5)
        {
            g.setColour (palette::gridLine);
            g.fillRect (juce::Rectangle<float> (92.0f, y + 29.0f, w - 110.0f, 1.0f));
        }
    }

    const auto hint = tr ("click the numbers to reset");
    const auto hintFont = cachedFont (10.0f, 400, 0.0f);
    g.setFont (textWidth (hintFont, hint) > w - 110.0f ? cachedFont (8.5f, 400, 0.0f) : hintFont);
    g.setColour (palette::scaleText);
    g.drawText (hint, juce::Rectangle<float> (92.0f, 350.0f, w - 102.0f, 14.0f), juce::Justification::centredLeft, true);
}

void ReductionPanel::paint (juce::Graphics& g)
{
    // The grid comes first because the rest is drawn on top of it. It is needed on partial
    // repaints too, as the areas contain parts of it, such as the title within numberArea.
    paintGrid (g);

    const auto clip = g.getClipBounds();

    if (lampArea().intersects (clip))
        paintLamp (g);

    if (numberArea().intersects (clip))
        paintNumber (g);

    if (meterArea().intersects (clip))
        paintMeter (g);

    if (statisticsArea().intersects (clip))
        paintStatistics (g);
}

void ReductionPanel::paintLamp (juce::Graphics& g)
{
    const auto x0 = (float) getWidth() - 73.5f;
    const juce::Rectangle<float> pill (x0, 11.5f, 57.0f, 21.0f);

    g.setColour (shownLamp ? palette::sibilance.withAlpha (0.14f) : juce::Colours::white.withAlpha (0.02f));
    g.fillRoundedRectangle (pill, 10.5f);
    g.setColour (shownLamp ? palette::sibilance.withAlpha (0.55f) : palette::outline);
    g.drawRoundedRectangle (pill, 10.5f, 1.0f);

    const auto font = cachedFont (9.0f, 600, 0.12f);
    // Dot and text are centred as one group: 12 units for the dot and its gap, then the text. With
    // text 20 wide, m is 32 and the group starts at x0 + 13.5, one unit right of the exact centre.
    const auto m = textWidth (font, "ESS") + 12.0f;
    const auto gx = x0 + 28.5f - m / 2.0f + 1.0f;

    drawGlowDot (g, { gx + 3.0f, 22.0f }, 6.0f, shownLamp ? palette::sibilance : palette::textDisabled,
                 shownLamp ? 1.0f : 0.0f);

    g.setColour (shownLamp ? palette::sibilanceBright : palette::textDisabled);
    g.setFont (font);
    g.drawText ("ESS", juce::Rectangle<float> (gx + 12.0f, 11.5f, m, 21.0f), juce::Justification::centredLeft, false);
}

void ReductionPanel::paintNumber (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto cx = (w - 32.0f) / 2.0f + 15.0f;

    if (shownGlow > 0.0f)
    {
        const juce::ColourGradient glow (palette::sibilance.withAlpha (0.2f * shownGlow), cx, 78.0f,
                                         palette::sibilance.withAlpha (0.0f), cx + 96.0f, 78.0f, true);
        // Squashes the round gradient of radius 96 about its own centre into an ellipse about 40
        // high on either side.
        g.setFillType (juce::FillType (glow).transformed (juce::AffineTransform::scale (1.0f, 0.42f, cx, 78.0f)));
        g.fillRect (juce::Rectangle<float> (17.0f, 44.0f, std::max (w - 36.0f, 0.0f), 92.0f));
    }

    const auto numberFont = cachedFont (46.0f, 300, 0.01f);
    const auto unitFont = cachedFont (15.0f, 400, 0.0f);
    const auto number = numberText (shownNumber);
    const auto nw = textWidth (numberFont, number);
    const auto uw = textWidth (unitFont, "dB");
    // Number, gap of 5 and unit are centred together, so the number moves left to make room for
    // the unit. With widths 70 and 17 the group is 92 wide and starts at cx - 46.
    const auto x = cx - (nw + 5.0f + uw) / 2.0f;
    const auto numberHeight = numberFont.getHeight();
    const auto unitHeight = unitFont.getHeight();

    g.setColour (palette::sibilanceBright);
    g.setFont (numberFont);
    g.drawText (number, juce::Rectangle<float> (x - 4.0f, 46.0f, nw + 8.0f, numberHeight), juce::Justification::centred, false);

    g.setColour (palette::textSecondary);
    g.setFont (unitFont);
    // Puts the point 78 % down the unit's line level with the point 76 % down the number's, so
    // that the two sizes appear to stand on one baseline.
    g.drawText ("dB", juce::Rectangle<float> (x + nw + 5.0f, 46.0f + 0.76f * numberHeight - 0.78f * unitHeight, uw + 6.0f, unitHeight),
                juce::Justification::centredLeft, false);
}

void ReductionPanel::paintMeter (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto span = h - 204.0f;

    if (-shownGain > 0.05f)
    {
        const auto f = juce::jlimit (0.0f, 1.0f, -shownGain / 12.0f);
        // The bar starts at 162, one unit below the scale's zero, and the 1 taken off makes it end
        // on the scale: at height 504 a cut of 6 dB gives m = 149 and a bottom of 311, the same as
        // meterY. Very small cuts still get 1.5 units.
        const auto m = std::max (span * f - 1.0f, 1.5f);

        g.setColour (palette::sibilance.withAlpha (0.18f));
        // A faint halo, 3 units larger than the bar on each side.
        g.fillRoundedRectangle (juce::Rectangle<float> (47.0f, 159.0f, 22.0f, std::max (m + 6.0f, 0.0f)), 6.0f);

        g.setGradientFill (juce::ColourGradient (palette::sibilanceBright, 0.0f, 158.0f, palette::sibilance, 0.0f,
                                                 m + 162.0f, false));
        g.fillRoundedRectangle (juce::Rectangle<float> (50.0f, 162.0f, 16.0f, m), std::min (m / 2.0f, 4.0f));
    }

    if (-shownPeak > 0.05f)
    {
        g.setColour (palette::sibilanceBright);
        g.fillRect (juce::Rectangle<float> (50.0f, meterY (juce::jlimit (0.0f, 1.0f, -shownPeak / 12.0f), h), 16.0f, 1.5f));
    }

    // The deepest cut the range setting allows, on the bar's own scale.
    const auto o = meterY (juce::jlimit (0.0f, 1.0f, range.load (std::memory_order_relaxed) / 12.0f), h);
    // The path is a member that is reused; without clearing it, the triangles of earlier paints
    // would be drawn again at their old places.
    marker.clear();
    marker.addTriangle (72.0f, o, 79.0f, o - 4.5f, 79.0f, o + 4.5f);
    g.setColour (palette::accent);
    g.fillPath (marker);
    g.fillRect (juce::Rectangle<float> (46.0f, o - 0.5f, 24.0f, 1.0f));
}

void ReductionPanel::paintStatistics (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    g.setFont (cachedFont (13.0f, 600, 0.0f));

    for (int r = 0; r < 6; ++r)
    {
        g.setColour (statisticColour (r, shownStats[(std::size_t) r]));
        g.drawText (statisticText (r, shownStats[(std::size_t) r]),
                    juce::Rectangle<float> (w - 88.0f, 154.0f + 30.0f * (float) r, 70.0f, 30.0f),
                    juce::Justification::centredRight, false);
    }
}

void ReductionPanel::mouseDown (const juce::MouseEvent&)
{
    // Only a request: the shown statistics change when a later tick reads new values from the
    // processor's meter. The vowel sum and count belong to the panel and restart here.
    processor.sibilanceMeter.resetRequested.store (true);
    vowelSum = 0.0;
    vowelCount = 0;
    // At 0 the peak is no deeper than the follower, so the next tick sets it to the present cut
    // and starts a new hold.
    gainPeak = 0.0f;
    repaint();
}
} // namespace keldaro

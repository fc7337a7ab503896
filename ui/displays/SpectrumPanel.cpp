/*
 * Draws a live spectrum of the input and output sound and lets the user drag a frequency band and
 * a threshold over it. On each tick the analyser's bins are reduced to screen columns, smoothed
 * and compared with the columns already drawn, and a repaint is asked for only when something
 * shown would change. Painting and mouse handling share one geometry, one tag layout and the same
 * three parameters, so what is drawn and what can be grabbed agree. A drag opens host gestures and
 * an undo step on the press and must close both on release or on destruction. resized() has to run
 * before columns can be filled.
 */
#include "ui/displays/SpectrumPanel.h"

#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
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
    // The ratio of the two ends is 1000, and frequencyToX and xToFrequency have that number
    // written into them. Changing either end means changing it there too, or the scale no longer
    // spans the plot.
    constexpr float lowestFrequency = 20.0f;
    constexpr float highestFrequency = 20000.0f;
    // The bottom of the level scale. levelToY divides by it, so it must stay negative and not
    // zero.
    constexpr float floorDb = -60.0f;
    // Lies well under the floor, so a fresh column is drawn at the bottom and the first audible
    // level counts as a change in takeIfChanged.
    constexpr float emptyColumnDb = -120.0f;
    constexpr float edgeRatio = 1.15f;      // the narrowest band: band top / frequency
    constexpr float changeStepDb = 0.2f;    // a column move smaller than this is not redrawn
    constexpr float removedStepDb = 0.4f;   // less taken away than this is not drawn as removed

    // The highest index that may be read from a Spectrum; the reads in columnLevel are limited to
    // it.
    constexpr int lastBin = SpectrumAnalyser::numBins - 1;

    constexpr float gridFrequencies[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f,
                                          2000.0f, 5000.0f, 10000.0f, 20000.0f };
    constexpr float gridLevels[] = { 0.0f, -12.0f, -24.0f, -36.0f, -48.0f, -60.0f };

    // From 1000 Hz on the value is rounded to whole kHz, which loses nothing for the grid's own
    // values: 2000 gives "2k". A value such as 1200 would be shown as "1k".
    juce::String frequencyLabel (float frequency)
    {
        return frequency < 1000.0f ? juce::String (juce::roundToInt (frequency))
                                   : juce::String (juce::roundToInt (frequency / 1000.0f)) + "k";
    }

    // The exact comparison with zero works because the levels come straight from the gridLevels
    // table and are not calculated.
    juce::String levelLabel (float level)
    {
        return level == 0.0f ? juce::String ("0 dB") : formatNumber (level, 0);
    }

    // The grid's labels, made once.
    const juce::String& gridFrequencyLabel (int index)
    {
        // Built on the first call and kept until the program ends, so a reference can be returned
        // and painting makes no strings. The index must be a valid one for gridFrequencies, whose
        // order the labels follow.
        static const auto labels = []
        {
            juce::StringArray made;

            for (auto f : gridFrequencies)
                made.add (frequencyLabel (f));

            return made;
        }();

        return labels.getReference (index);
    }

    const juce::String& gridLevelLabel (int index)
    {
        static const auto labels = []
        {
            juce::StringArray made;

            for (auto d : gridLevels)
                made.add (levelLabel (d));

            return made;
        }();

        return labels.getReference (index);
    }

    // The gradient runs straight down, so both x positions are 0. Two points at the same height
    // would leave it without a direction, hence the tiny step added when the bottom is not below
    // the top.
    juce::ColourGradient verticalGradient (juce::Colour top, float topY, juce::Colour bottom, float bottomY)
    {
        if (bottomY <= topY)
            bottomY = topY + 0.001f;

        return juce::ColourGradient (top, 0.0f, topY, bottom, 0.0f, bottomY, false);
    }

    // Written out instead of using jlimit, which requires lowest not to exceed highest. In a panel
    // narrower than a tag highest falls below lowest; the lower limit is then tested first.
    juce::Rectangle<float> withXInside (juce::Rectangle<float> r, float lowest, float highest) noexcept
    {
        if (r.getX() < lowest)
            return r.withX (lowest);

        if (r.getX() > highest)
            return r.withX (highest);

        return r;
    }

    // The hand is passed in by the caller, while the other cursors are standard ones. Outside the
    // draggable zones the normal cursor comes back.
    juce::MouseCursor cursorFor (SpectrumPanel::Zone zone, const juce::MouseCursor& hand)
    {
        switch (zone)
        {
            case SpectrumPanel::Zone::frequencyEdge:
            case SpectrumPanel::Zone::bandTopEdge: return juce::MouseCursor::LeftRightResizeCursor;
            case SpectrumPanel::Zone::threshold:   return juce::MouseCursor::UpDownResizeCursor;
            case SpectrumPanel::Zone::band:        return hand;
            case SpectrumPanel::Zone::none:        break;
        }

        return juce::MouseCursor::NormalCursor;
    }

    // This and movesBandTop decide which parameters a zone touches. beginGestures, endGestures and
    // mouseDoubleClick all ask them, which keeps each opened gesture paired with its end. The band
    // zone answers true to both.
    bool movesFrequency (SpectrumPanel::Zone zone) noexcept
    {
        return zone == SpectrumPanel::Zone::frequencyEdge || zone == SpectrumPanel::Zone::band;
    }

    bool movesBandTop (SpectrumPanel::Zone zone) noexcept
    {
        return zone == SpectrumPanel::Zone::bandTopEdge || zone == SpectrumPanel::Zone::band;
    }
} // namespace

//==============================================================================
SpectrumPanel::Geometry::Geometry (float w, float h) noexcept
    : width (w),
      height (h),
      plotWidth (std::max (w - 42.0f, 10.0f)),
      plotHeight (std::max (h - 32.0f, 10.0f))
{
}

// One column stands at the left side and one after each full spacing, so the last may stop short
// of the right side. There are at least two, since a line needs two points.
int SpectrumPanel::Geometry::columnCount() const noexcept
{
    return std::max (2, (int) std::floor (plotWidth / (float) columnSpacing) + 1);
}

// Logarithmic scale: equal ratios take equal widths. With a plot 600 wide, 20 Hz lies at left, 200
// Hz at left + 200, 2 kHz at left + 400 and 20 kHz at left + 600. The frequency is limited first,
// so zero or a negative value never reaches the logarithm.
float SpectrumPanel::Geometry::frequencyToX (float frequency) const noexcept
{
    const auto f = juce::jlimit (lowestFrequency, highestFrequency, frequency);
    return left + plotWidth * std::log (f / lowestFrequency) / std::log (1000.0f);
}

// The inverse of frequencyToX. An x outside the plot gives the nearest end, 20 Hz or 20 kHz, so a
// drag may run past the sides.
float SpectrumPanel::Geometry::xToFrequency (float x) const noexcept
{
    return lowestFrequency * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, (x - left) / plotWidth));
}

// 0 dB lies at the top and -60 dB at the bottom: -12 / -60 = 0.2 puts -12 dB a fifth of the way
// down. Levels beyond either end stay on the plot's edge.
float SpectrumPanel::Geometry::levelToY (float decibels) const noexcept
{
    return top + juce::jlimit (0.0f, 1.0f, decibels / floorDb) * plotHeight;
}

// The threshold has its own scale against the drawn levels: a threshold of -20 is drawn at 1.2 *
// -20 - 14 = -38 dB. yToThreshold undoes the same two numbers, so both methods must change
// together.
float SpectrumPanel::Geometry::thresholdToY (float t) const noexcept
{
    return levelToY (1.2f * t - 14.0f);
}

// For the height of -38 dB this gives (-38 + 14) / 1.2 = -20 again. Unlike levelToY it sets no
// limits, so the caller must bring the result into the parameter's range.
float SpectrumPanel::Geometry::yToThreshold (float y) const noexcept
{
    return ((y - top) * floorDb / plotHeight + 14.0f) / 1.2f;
}

//==============================================================================
SpectrumPanel::BinWindow SpectrumPanel::columnBinWindow (int column, float plotWidth, double sampleRate) noexcept
{
    // Gives the stretch of bins that one column looks at, as fractional bin positions. The rate is
    // a divisor below and must be above zero; tick() checks this before it asks for windows.
    jassert (sampleRate > 0.0);
    // The column's place across the plot, from 0 to 1, turned into a frequency by the same
    // logarithmic rule as xToFrequency, so a column shows the frequency under it.
    const auto position = juce::jlimit (0.0, 1.0, (double) (Geometry::columnSpacing * column) / (double) plotWidth);
    const auto f = (double) lowestFrequency * std::pow (1000.0, position);
    const auto semitone = std::pow (2.0, 1.0 / 12.0);
    const auto binsPerHz = (double) SpectrumAnalyser::fftSize / sampleRate;

    // The window reaches 130 Hz or one semitone to each side, whichever is wider; the semitone
    // takes over a little above 2 kHz. At 48 kHz with 2048 points, 1000 Hz covers 870 to 1130 Hz,
    // or bins 37.12 to 48.21. Near 20 Hz the low end is negative, which columnLevel allows for.
    return { (float) (std::min (f - 130.0, f / semitone) * binsPerHz),
             (float) (std::max (f + 130.0, f * semitone) * binsPerHz) };
}

// Takes the loudest bin of the window after weighting each by its distance from the centre, so a
// narrow peak keeps its height instead of being averaged away. The result is held between -66 and
// 6 dB; anything under -60 is drawn at the bottom.
float SpectrumPanel::columnLevel (const Spectrum& s, BinWindow window) noexcept
{
    // The whole window lies above the highest bin, so there is nothing to read and the column gets
    // the lowest level this method returns.
    if (window.low > (float) lastBin)
        return -66.0f;

    const auto first = std::max ((int) std::ceil (window.low), 1); // bin 0 (DC) is never shown
    const auto last = std::min ((int) std::floor (window.high), lastBin);
    const auto centre = (window.low + window.high) * 0.5f;
    float level = emptyColumnDb;

    if (last < first)
    {
        // No whole bin inside the window: read between the two bins about its centre.
        const auto c = juce::jlimit (0.0f, (float) lastBin, centre);
        // At the last bin both indices are the same, so the difference is zero and nothing past
        // the end is read.
        const auto i = (int) std::floor (c);
        const auto next = std::min (i + 1, lastBin);
        level = s[(size_t) i] + (s[(size_t) next] - s[(size_t) i]) * (c - (float) i);
    }
    else
    {
        // A bin loses 9 dB over half the window's width (at least one bin) from its centre.
        const auto perBin = 9.0f / std::max ((window.high - window.low) * 0.5f, 1.0f);

        for (int k = first; k <= last; ++k)
            level = std::max (level, s[(size_t) k] - perBin * std::abs ((float) k - centre));
    }

    return juce::jlimit (-66.0f, 6.0f, level);
}

// Four passes of a quarter, a half and a quarter, done in place. The two end columns are read but
// never changed. The first column is read without a check, so count must be at least 1.
void SpectrumPanel::smoothColumns (float* columns, int count) noexcept
{
    for (int pass = 0; pass < 4; ++pass)
    {
        // Keeps the left neighbour's value from before this pass, since the array already holds
        // its new one. So 0, 0, 8, 0, 0 becomes 0, 2, 4, 2, 0 in one pass; reading the new
        // neighbour would pull the peak to one side.
        auto previous = columns[0];

        for (int i = 1; i < count - 1; ++i)
        {
            const auto current = columns[i];
            columns[i] = 0.25f * previous + 0.5f * current + 0.25f * columns[i + 1];
            previous = current;
        }
    }
}

// Compares with what was last drawn, not with the previous spectrum, so a slow drift adds up until
// it passes 0.2 dB and is then taken. Both vectors must have the same size.
bool SpectrumPanel::takeIfChanged (const std::vector<float>& next, std::vector<float>& shown) noexcept
{
    jassert (next.size() == shown.size());
    bool changed = false;

    // A move counts only if the column is above the floor before or after it, because changes
    // under the floor cannot be seen. The loop stops at the first column that counts.
    for (size_t i = 0; i < next.size() && ! changed; ++i)
        changed = std::abs (next[i] - shown[i]) > changeStepDb && (next[i] > floorDb || shown[i] > floorDb);

    // All columns are taken together, including those that moved less, so the drawn curve comes
    // from one spectrum.
    if (changed)
        std::copy (next.begin(), next.end(), shown.begin());

    return changed;
}

SpectrumPanel::ZoneLayout SpectrumPanel::computeLayout (const Geometry& geometry, float frequency, float bandTop,
                                                        float threshold) noexcept
{
    // Edge positions are rounded to whole pixels here as they are in paint(), so tags and handles
    // sit on their lines. The threshold line gets half a pixel more, which puts it in the middle
    // of a pixel row.
    const auto xf = (float) juce::roundToInt (geometry.frequencyToX (frequency));
    const auto xb = (float) juce::roundToInt (geometry.frequencyToX (bandTop));
    const auto ty = (float) juce::roundToInt (geometry.thresholdToY (threshold)) + 0.5f;
    const auto w = geometry.width - 2.0f;

    ZoneLayout layout;
    // Each tag is centred on its edge, then held between the plot's left side and 2 pixels from
    // the panel's right side. The 62 and 50 are the tag widths and return in the limits and in the
    // sums below.
    layout.frequencyTag = withXInside ({ xf - 31.0f, 17.0f, 62.0f, 19.0f }, Geometry::left, w - 62.0f);
    layout.bandTopTag = withXInside ({ xb - 25.0f, 17.0f, 50.0f, 19.0f }, Geometry::left, w - 50.0f);

    // Tags that would touch are pushed apart: the band top's to the right, and both back to the
    // left when that takes it past the side.
    if (layout.frequencyTag.getX() + 62.0f + 3.0f > layout.bandTopTag.getX())
    {
        // The 65 is the frequency tag's width of 62 plus a gap of 3. With edges at 300 and 320 the
        // tags would start at 269 and 295; 269 + 65 is past 295, so the band top's tag moves to
        // 334.
        layout.bandTopTag.setX (layout.frequencyTag.getX() + 65.0f);

        if (layout.bandTopTag.getRight() > w)
        {
            layout.bandTopTag.setX (w - 50.0f);
            layout.frequencyTag.setX (layout.bandTopTag.getX() - 65.0f);
        }
    }

    layout.frequencyHandle = { xf - 5.0f, geometry.bottom() - 22.0f, 10.0f, 18.0f };
    layout.bandTopHandle = { xb - 5.0f, geometry.bottom() - 22.0f, 10.0f, 18.0f };

    // The threshold tag goes right of the band top unless its 54 pixels after a gap of 9 would
    // pass the right limit. Then it goes left of the frequency edge, and 63 = 54 + 9 leaves the
    // same gap there.
    layout.thresholdTagOnLeft = xb + 9.0f + 54.0f > w;
    layout.thresholdTag = { layout.thresholdTagOnLeft ? xf - 63.0f : xb + 9.0f, ty - 9.0f, 54.0f, 18.0f };
    return layout;
}

SpectrumPanel::Zone SpectrumPanel::hitTestZone (const Geometry& geometry, const ZoneLayout& layout,
                                                juce::Point<float> p, float frequency, float bandTop,
                                                float threshold) noexcept
{
    // The order of the tests decides who wins where zones overlap: tags and handles come before
    // lines, and lines before the band. Each is enlarged by a few pixels to be easier to grab.
    if (layout.thresholdTag.expanded (3.0f).contains (p))
        return Zone::threshold;

    if (layout.frequencyTag.expanded (2.0f).contains (p) || layout.frequencyHandle.expanded (4.0f).contains (p))
        return Zone::frequencyEdge;

    if (layout.bandTopTag.expanded (2.0f).contains (p) || layout.bandTopHandle.expanded (4.0f).contains (p))
        return Zone::bandTopEdge;

    if (! juce::Rectangle<float> (Geometry::left, 8.0f, geometry.plotWidth, geometry.plotHeight + 8.0f).contains (p))
        return Zone::none;

    const auto xf = geometry.frequencyToX (frequency);
    const auto xb = geometry.frequencyToX (bandTop);

    // The frequency edge is tested before the band top, so it wins when the pointer is within 6
    // pixels of both. paintEdges draws it on top for the same case.
    if (std::abs (p.x - xf) <= 6.0f)
        return Zone::frequencyEdge;

    if (std::abs (p.x - xb) <= 6.0f)
        return Zone::bandTopEdge;

    // The threshold line can be grabbed only between the two edges, because that is where it is
    // drawn. This test must therefore come before the one for the line.
    if (! (xf < p.x && p.x < xb))
        return Zone::none;

    if (std::abs (p.y - geometry.thresholdToY (threshold)) <= 6.0f)
        return Zone::threshold;

    return Zone::band;
}

// Finds the top of the 28 pixel high readout. It tries 8 pixels under the output curve first, then
// above the input curve, then above the threshold line.
float SpectrumPanel::readoutTop (const Geometry& geometry, float outputLevel, float inputLevel, float ty) noexcept
{
    auto y = geometry.levelToY (outputLevel) + 8.0f;

    // Without room above the handles at the bottom, the readout goes over the input curve: 36 is
    // its height of 28 plus a gap of 8.
    if (! (geometry.bottom() - 24.0f > y + 28.0f))
        y = geometry.levelToY (inputLevel) - 36.0f;

    // The readout would cross the threshold line, so it moves above it. With the line at 100 and y
    // at 90 it would span 90 to 118; y becomes 66 and the text ends at 94.
    if (y < ty + 6.0f && y + 28.0f > ty - 4.0f)
        y = ty - 34.0f;

    // The edge tags end at 36, so the readout never starts higher than 4 pixels under them, even
    // if that brings it back over a curve or the line.
    return std::max (y, 40.0f);
}

juce::String SpectrumPanel::edgeFrequencyText (float frequency)
{
    // From 10 kHz on, a frequency within 50 Hz of a whole kHz drops its decimal: "12 kHz".
    const auto k = frequency / 1000.0f;

    if (k >= 10.0f && std::abs (k - std::round (k)) < 0.05f)
        return juce::String (juce::roundToInt (k)) + " kHz";

    return formatFrequency (frequency);
}

juce::String SpectrumPanel::tooltipText (Zone zone)
{
    switch (zone)
    {
        case Zone::frequencyEdge:
            return tr ("Frequency: where the sibilance band starts. Drag it left or right; double-click to reset.");
        case Zone::bandTopEdge:
            return tr ("Band top: where the sibilance band ends. Drag it left or right; double-click to reset.");
        case Zone::band:
            return tr ("The sibilance band. Drag it to move Frequency and the band top together; double-click to reset both.");
        case Zone::threshold:
            return tr ("Threshold: sibilants louder than this are turned down. Drag the line up or down; double-click to reset.");
        case Zone::none:
            break;
    }

    return tr ("The spectrum of the voice: the thin line is the input, the bright line the output, the amber area "
               "what is taken away. Drag the edges of the amber band to set where sibilants are listened for, and "
               "the dashed line to set the threshold.");
}

//==============================================================================
SpectrumPanel::SpectrumPanel (KeldaroAudioProcessor& processorToUse, const SpectrumAnalyser& analyserToUse)
    : processor (processorToUse),
      analyser (analyserToUse)
{
    const auto find = [this] (const char* id)
    {
        // The parameter object is used for ranges, gestures and setting, the raw pointer for
        // reading the current value. Later code uses the parameter without checking it, so each ID
        // must exist in the layout.
        Parameter p { processor.apvts.getParameter (id), processor.apvts.getRawParameterValue (id) };
        jassert (p.parameter != nullptr && p.raw != nullptr);
        return p;
    };

    frequency = find (ParamIDs::frequency);
    bandTop = find (ParamIDs::bandTop);
    threshold = find (ParamIDs::threshold);

    // The texts are translated once, here, so painting does no lookups. They hold for the life of
    // the panel, which is rebuilt when the language changes.
    unsupportedRateText = tr ("KELDARO works from 44.1 to 192 kHz: at this sample rate the sound passes unchanged");
    noDeviceText = tr ("No audio device: open Audio Settings");
    bandCaption = withMiddleDots (tr ("S - SH BAND"));

    setTitle ("Sibilance spectrum");
}

SpectrumPanel::~SpectrumPanel()
{
    // The interface is rebuilt on a language or theme change, possibly in the middle of a drag:
    // the gestures it opened must not stay open.
    if (dragZone != Zone::none)
    {
        endGestures (dragZone);
        writeChangesToHistory();
    }
}

// Everything that depends on the column count is sized here, so the vectors agree in length for
// updateColumns and takeIfChanged. The old curves are dropped, as their columns no longer stand
// for the same frequencies.
void SpectrumPanel::resized()
{
    geometry = Geometry ((float) getWidth(), (float) getHeight());
    const auto count = (size_t) geometry.columnCount();

    inputColumns.assign (count, emptyColumnDb);
    outputColumns.assign (count, emptyColumnDb);
    inputScratch.assign (count, emptyColumnDb);
    outputScratch.assign (count, emptyColumnDb);
    columnBins.assign (count, BinWindow {});
    // A rate of 0 marks the windows as not worked out, and a count of -1 differs from the
    // analyser's, so the next tick rebuilds the curves from the latest spectrum without waiting
    // for a new one.
    columnBinsRate = 0.0;
    lastSpectrumCount = -1;

    // Room for every point the paths can hold, so that painting reuses their storage.
    const auto points = (int) count + 4;

    for (auto* path : { &inputLine, &outputLine, &outputFill })
    {
        path->clear();
        // A path stores three numbers per point and one for closing. For 300 columns the fill
        // needs 3 * 302 + 1 = 907, counting its two bottom corners, and the room is 3 * 304 + 1 =
        // 913.
        path->preallocateSpace (3 * points + 1);
    }

    removedArea.clear();
    // In the removed area each column can appear twice, once along each curve, which takes six
    // numbers. One more per column covers the closing of the runs, since there cannot be more runs
    // than columns.
    removedArea.preallocateSpace (6 * points + (int) count);
}

// The windows depend on the plot's width and on the sample rate. resized() clears the rate and
// tick() compares it, so either change leads back here.
void SpectrumPanel::updateColumnBins (double sampleRate)
{
    columnBinsRate = sampleRate;

    for (size_t i = 0; i < columnBins.size(); ++i)
        columnBins[i] = columnBinWindow ((int) i, geometry.plotWidth, sampleRate);
}

// The new curve is built in the scratch vector so that the shown one keeps what is on screen until
// takeIfChanged decides. The result tells whether a repaint is needed.
bool SpectrumPanel::updateColumns (const Spectrum& spectrumDb, std::vector<float>& scratch, std::vector<float>& shown)
{
    for (size_t i = 0; i < scratch.size(); ++i)
        scratch[i] = columnLevel (spectrumDb, columnBins[i]);

    smoothColumns (scratch.data(), (int) scratch.size());
    return takeIfChanged (scratch, shown);
}

void SpectrumPanel::tick()
{
    bool spectrumChanged = false;

    // Tests for a different count, not a larger one, so a count that starts again is noticed too.
    // Without a new spectrum the column work is skipped.
    if (analyser.spectrumCount != lastSpectrumCount)
    {
        lastSpectrumCount = analyser.spectrumCount;

        // The vectors are empty until resized() has run.
        if (inputColumns.size() >= 2)
        {
            // The windows are worked out from 2048 / rate: only a real rate can give them.
            if (analyser.sampleRate > 0.0 && analyser.sampleRate != columnBinsRate)
                updateColumnBins (analyser.sampleRate);

            // With no usable rate so far there are no windows to read through, and the columns
            // stay as they are.
            if (columnBinsRate > 0.0)
            {
                // Both calls are made before their results are combined. Written straight into the
                // || the second would be skipped whenever the first returned true, and the output
                // curve would lag behind.
                const auto inputChanged = updateColumns (analyser.inputSpectrumDb, inputScratch, inputColumns);
                const auto outputChanged = updateColumns (analyser.outputSpectrumDb, outputScratch, outputColumns);
                spectrumChanged = inputChanged || outputChanged;
            }
        }
    }

    // Follows a deeper reduction at once and comes back toward 0 by 0.2 dB per tick.
    reductionFollower = std::min ({ reductionFollower + 0.2f, 0.0f,
                                    processor.meters.bandReductionDb.load (std::memory_order_relaxed) });
    // Rounded to tenths, so a smaller movement does not cause a repaint. At 0.2 dB per tick a
    // reading of -6 dB needs 30 ticks to return to 0 once the reduction has ended.
    const auto reduction = (float) juce::roundToInt (reductionFollower * 10.0f) / 10.0f;

    const auto f = frequency.value();
    const auto b = bandTop.value();
    const auto t = threshold.value();
    const auto ready = processor.engineReady.load (std::memory_order_relaxed);

    // Exact comparison is right here: the values are copies of what was read on an earlier tick,
    // and the aim is to notice any difference at all. The spectrum matters only if none of these
    // changed, as one repaint draws everything.
    if (f != shownFrequency || b != shownBandTop || t != shownThreshold || reduction != shownReduction
        || ready != shownEngineReady || deviceRunning != shownDeviceRunning)
    {
        shownFrequency = f;
        shownBandTop = b;
        shownThreshold = t;
        shownReduction = reduction;
        shownEngineReady = ready;
        shownDeviceRunning = deviceRunning;
        repaint();
    }
    else if (spectrumChanged)
    {
        repaint();
    }
}

//==============================================================================
void SpectrumPanel::paintGrid (juce::Graphics& g)
{
    // The cast selects the alpha from 0 to 255; the float version of withAlpha expects 0 to 1. So
    // 0x12 is 18 of 255, a very faint line.
    const auto lineColour = palette::gridLine.withAlpha ((juce::uint8) 0x12);
    const auto w = geometry.width;
    const auto h = geometry.height;
    g.setFont (cachedFont (9.0f, 400, 0.0f));

    for (int i = 0; i < (int) std::size (gridFrequencies); ++i)
    {
        const auto f = gridFrequencies[i];
        // The half pixel is taken off again for the line, which then fills exactly one pixel
        // column instead of blurring over two. The label is centred on the middle of that pixel.
        const auto x = (float) juce::roundToInt (geometry.frequencyToX (f)) + 0.5f;
        g.setColour (lineColour);
        g.fillRect (juce::Rectangle<float> (x - 0.5f, Geometry::top, 1.0f, geometry.plotHeight));

        // The lines at 20 Hz and 20 kHz have no label, as they stand at the sides of the plot.
        if (f > lowestFrequency && f < highestFrequency)
        {
            g.setColour (palette::scaleText);
            g.drawText (gridFrequencyLabel (i), juce::Rectangle<float> (x - 20.0f, h - 17.0f, 40.0f, 13.0f),
                        juce::Justification::centred, false);
        }
    }

    for (int i = 0; i < (int) std::size (gridLevels); ++i)
    {
        const auto y = (float) juce::roundToInt (geometry.levelToY (gridLevels[i])) + 0.5f;
        g.setColour (lineColour);
        g.fillRect (juce::Rectangle<float> (Geometry::left, y - 0.5f, geometry.plotWidth, 1.0f));
        g.setColour (palette::scaleText);
        g.drawText (gridLevelLabel (i), juce::Rectangle<float> (w - 40.0f, y - 7.0f, 32.0f, 13.0f),
                    juce::Justification::centredRight, false);
    }
}

// Layers are drawn from back to front: grid, band, curves, threshold, edges, and then either the
// reduction readout or the message. The band tint must come before the curves, or it would colour
// them.
void SpectrumPanel::paint (juce::Graphics& g)
{
    // Before the first tick nothing has been shown yet: draw the band where it is.
    const auto f = shownFrequency > 0.0f ? shownFrequency : frequency.value();
    const auto b = shownBandTop > 0.0f ? shownBandTop : bandTop.value();
    const auto x1 = (float) juce::roundToInt (geometry.frequencyToX (f));
    const auto x2 = (float) juce::roundToInt (geometry.frequencyToX (b));
    const auto ty = (float) juce::roundToInt (geometry.thresholdToY (threshold.value())) + 0.5f;
    const auto layout = computeLayout();
    const auto message = idleMessage();
    const auto ready = message.isEmpty();

    paintGrid (g);

    g.setGradientFill (verticalGradient (palette::sibilance.withAlpha ((juce::uint8) 43), Geometry::top,
                                         palette::sibilance.withAlpha ((juce::uint8) 8), geometry.bottom()));
    // The width is at least one pixel, so the band stays visible when both edges fall on the same
    // place.
    g.fillRect (juce::Rectangle<float> (x1, Geometry::top, std::max (x2 - x1, 1.0f), geometry.plotHeight));

    if (ready)
        paintSpectra (g);

    paintThreshold (g, x1, x2, ty, layout);
    paintEdges (g, x1, x2, layout);

    if (! ready)
    {
        // With more than 380 pixels free before the band the message goes to the left part of the
        // plot; otherwise it is centred over the whole plot.
        const auto area = x1 - Geometry::left > 380.0f
                            ? juce::Rectangle<float> (Geometry::left, Geometry::top, x1 - 14.0f, geometry.plotHeight)
                            : juce::Rectangle<float> (Geometry::left, Geometry::top, geometry.plotWidth, geometry.plotHeight);
        drawCentredMessage (g, area, message, palette::sibilanceBright);
    }
    else
    {
        paintReduction (g, x1, x2, ty);
    }
}

// An empty text means that the curves can be drawn; paint() uses it as its test for that.
juce::String SpectrumPanel::idleMessage() const
{
    // A device that stopped leaves the engine as it was prepared: the device comes first.
    if (! deviceRunning)
        return noDeviceText;

    if (! processor.engineReady.load (std::memory_order_relaxed))
        return unsupportedRateText;

    return {};
}

void SpectrumPanel::paintSpectra (juce::Graphics& g)
{
    const auto count = (int) outputColumns.size();

    if (count < 2)
        return;

    const auto right = geometry.right();
    const auto bottom = geometry.bottom();
    // Turns a column into a point on screen. Both coordinates are limited to the plot, since with
    // the minimum of two columns the last may lie past the right side of a very narrow one.
    const auto pointAt = [&] (const std::vector<float>& columns, int i)
    {
        return juce::Point<float> (std::min (Geometry::left + (float) (Geometry::columnSpacing * i), right),
                                   std::min (geometry.levelToY (columns[(size_t) i]), bottom));
    };

    inputLine.clear();
    outputLine.clear();
    outputFill.clear();
    removedArea.clear();

    for (int i = 0; i < count; ++i)
    {
        const auto in = pointAt (inputColumns, i);
        const auto out = pointAt (outputColumns, i);

        if (i == 0)
        {
            inputLine.startNewSubPath (in);
            outputLine.startNewSubPath (out);
            outputFill.startNewSubPath (out);
        }
        else
        {
            inputLine.lineTo (in);
            outputLine.lineTo (out);
            outputFill.lineTo (out);
        }
    }

    // Takes the fill down to the bottom right corner and back along the bottom, so it closes under
    // the curve. The output line stays a separate open path, or the frame would be stroked as
    // well.
    outputFill.lineTo (right, bottom);
    outputFill.lineTo (Geometry::left, bottom);
    outputFill.closeSubPath();

    // One closed shape per run of columns where sound is taken away: forward along the input,
    // back along the output.
    const auto removed = [this] (int i)
    {
        // Input at -20 and output at -26 dB counts as removed; a difference of 0.3 dB does not,
        // nor does an input under the floor.
        const auto in = inputColumns[(size_t) i];
        return in - outputColumns[(size_t) i] > removedStepDb && in > floorDb;
    };

    for (int start = 0; start < count;)
    {
        if (! removed (start))
        {
            ++start;
            continue;
        }

        auto end = start;

        // Extends the run while the next column also qualifies, so end is the last column inside
        // it. A run of a single column gives two points on one vertical line, which encloses no
        // area.
        while (end + 1 < count && removed (end + 1))
            ++end;

        removedArea.startNewSubPath (pointAt (inputColumns, start));

        for (int i = start + 1; i <= end; ++i)
            removedArea.lineTo (pointAt (inputColumns, i));

        for (int i = end; i >= start; --i)
            removedArea.lineTo (pointAt (outputColumns, i));

        removedArea.closeSubPath();
        // The search goes on after the run, so each column is visited once and the outer loop
        // always moves forward.
        start = end + 1;
    }

    g.setGradientFill (verticalGradient (palette::accent.withAlpha ((juce::uint8) 87), Geometry::top,
                                         palette::accent.withAlpha ((juce::uint8) 5), bottom));
    g.fillPath (outputFill);

    if (! removedArea.isEmpty())
    {
        // The colour changes between -12 and -30 dB and stays constant beyond them, so the same
        // level has the same colour in each run.
        g.setGradientFill (verticalGradient (palette::sibilanceBright.withAlpha ((juce::uint8) 242), geometry.levelToY (-12.0f),
                                             palette::sibilance.withAlpha ((juce::uint8) 191), geometry.levelToY (-30.0f)));
        g.fillPath (removedArea);
    }

    g.setColour (palette::accentBright.withAlpha ((juce::uint8) 0x73));
    g.strokePath (inputLine, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (palette::accent.withAlpha ((juce::uint8) 0x29));
    // The output line is stroked twice: first wide and faint as a glow, then narrow and solid over
    // it. The reverse order would veil the solid line.
    g.strokePath (outputLine, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (palette::accent);
    g.strokePath (outputLine, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SpectrumPanel::paintThreshold (juce::Graphics& g, float x1, float x2, float ty, const ZoneLayout& layout)
{
    const auto hot = hoverZone == Zone::threshold || dragZone == Zone::threshold;
    const auto thickness = hot ? 1.8f : 1.2f;
    g.setColour (palette::sibilance);

    // Dashes of 5 on and 4 off from the frequency edge toward the band top. The line is
    // horizontal, so every dash is a rectangle.
    const auto length = std::abs (x2 - x1);
    // The direction is -1 when the band top lies left of the frequency edge. The min and abs below
    // keep each dash's width positive either way.
    const auto direction = x2 >= x1 ? 1.0f : -1.0f;

    if (length >= 0.1f)
    {
        for (float along = 0.0f; along < length; along += 9.0f)
        {
            const auto a = x1 + direction * along;
            // The last dash is cut at the end of the line: a length of 20 gives dashes at 0 to 5,
            // 9 to 14 and 18 to 20.
            const auto e = x1 + direction * std::min (along + 5.0f, length);
            g.fillRect (juce::Rectangle<float> (std::min (a, e), ty - thickness * 0.5f, std::abs (e - a), thickness));
        }
    }

    marker.clear();

    // The triangle fills the 9 pixel gap that computeLayout leaves beside the tag: its base
    // touches the tag and its tip stops 3 pixels from the edge line.
    if (layout.thresholdTagOnLeft)
        marker.addTriangle (x1 - 3.0f, ty, x1 - 9.0f, ty - 5.0f, x1 - 9.0f, ty + 5.0f);
    else
        marker.addTriangle (x2 + 3.0f, ty, x2 + 9.0f, ty - 5.0f, x2 + 9.0f, ty + 5.0f);

    g.fillPath (marker);

    drawPill (g, layout.thresholdTag, formatDecibels (threshold.value()), cachedFont (9.5f, 600, 0.0f),
              palette::tagFill, palette::sibilance.withAlpha ((juce::uint8) (hot ? 255 : 204)), palette::sibilanceBright);
}

void SpectrumPanel::paintEdges (juce::Graphics& g, float x1, float x2, const ZoneLayout& layout)
{
    // The band zone lights up both edges, because dragging it moves both.
    const auto highlighted = [this] (Zone own)
    {
        return hoverZone == own || dragZone == own || hoverZone == Zone::band || dragZone == Zone::band;
    };

    const auto tagFont = cachedFont (10.0f, 600, 0.0f);
    const auto top = Geometry::top;
    const auto grips = [&g] (juce::Rectangle<float> handle, juce::Colour colour)
    {
        g.setColour (colour);

        // The three marks are centred 5, 9 and 13 pixels down, evenly about the middle of the
        // handle, which is 18 pixels high.
        for (auto gap : { 5.0f, 9.0f, 13.0f })
            g.fillRect (juce::Rectangle<float> (handle.getCentreX() - 2.0f, handle.getY() + gap - 0.5f, 4.0f, 1.0f));
    };

    // The band top, drawn first, so that the frequency edge lies over it where they meet.
    {
        const auto hot = highlighted (Zone::bandTopEdge);
        const auto width = 1.2f + (hot ? 0.8f : 0.0f);
        const auto outline = palette::sibilance.withAlpha ((juce::uint8) (hot ? 255 : 178));
        g.setColour (palette::sibilance.withAlpha ((juce::uint8) (hot ? 230 : 153)));
        g.fillRect (juce::Rectangle<float> (x2 - width * 0.5f, top, width, geometry.plotHeight));

        const auto tag = layout.bandTopTag;
        g.setColour (palette::tagFill);
        g.fillRoundedRectangle (tag, tag.getHeight() * 0.5f);
        g.setColour (outline);
        g.drawRoundedRectangle (tag, tag.getHeight() * 0.5f, 1.0f);
        g.setColour (palette::sibilanceBright);
        g.setFont (tagFont);
        g.drawText (edgeFrequencyText (bandTop.value()), tag, juce::Justification::centred, false);

        const auto handle = layout.bandTopHandle;
        g.setColour (palette::tagFill);
        g.fillRoundedRectangle (handle, 5.0f);
        g.setColour (outline);
        g.drawRoundedRectangle (handle, 5.0f, 1.0f);
        grips (handle, palette::sibilance);
    }

    {
        const auto hot = highlighted (Zone::frequencyEdge);
        const auto width = 2.0f + (hot ? 0.8f : 0.0f);
        g.setColour (palette::sibilance);
        g.fillRect (juce::Rectangle<float> (x1 - width * 0.5f, top, width, geometry.plotHeight));

        const auto tag = layout.frequencyTag;
        g.setColour (palette::sibilance.withAlpha ((juce::uint8) (hot ? 102 : 64)));
        // A wider translucent shape behind the tag forms its halo. The radius of 12.5 is half its
        // height, 19 plus 3 on each side, which keeps the ends round.
        g.fillRoundedRectangle (tag.expanded (3.0f), 12.5f);
        g.setColour (palette::sibilance);
        g.fillRoundedRectangle (tag, tag.getHeight() * 0.5f);
        g.setColour (palette::textOnBright);
        g.setFont (tagFont);
        g.drawText (edgeFrequencyText (frequency.value()), tag, juce::Justification::centred, false);

        const auto handle = layout.frequencyHandle;
        g.setColour (palette::sibilance);
        g.fillRoundedRectangle (handle, 5.0f);
        grips (handle, palette::textOnBright);
    }
}

void SpectrumPanel::paintReduction (juce::Graphics& g, float x1, float x2, float ty)
{
    const auto count = (int) outputColumns.size();

    // The readout is left out when the reduction is under half a decibel, when the band is too
    // narrow for the text, or when there are no columns to read its height from.
    if (shownReduction > -0.5f || x2 - x1 <= 44.0f || count < 2)
        return;

    // At the band's geometric centre.
    const auto xc = geometry.frequencyToX (std::sqrt (frequency.value() * bandTop.value()));
    // The column nearest the centre gives the curve heights that the text has to avoid. For a band
    // of 4000 to 9000 Hz the centre is 6000 Hz, which lies midway between the edges on the
    // logarithmic scale.
    const auto j = (size_t) juce::jlimit (0, count - 1, juce::roundToInt ((xc - Geometry::left) / (float) Geometry::columnSpacing));
    const auto y = readoutTop (geometry, outputColumns[j], inputColumns[j], ty);

    g.setColour (palette::sibilanceBright);
    g.setFont (cachedFont (11.0f, 600, 0.0f));
    g.drawText (formatDecibels (shownReduction), juce::Rectangle<float> (xc - 50.0f, y, 100.0f, 15.0f),
                juce::Justification::centred, false);

    g.setColour (palette::sibilanceBright.withAlpha ((juce::uint8) 178));
    g.setFont (cachedFont (8.5f, 400, 0.0f));
    g.drawText (bandCaption, juce::Rectangle<float> (xc - 60.0f, y + 14.0f, 120.0f, 12.0f),
                juce::Justification::centred, false);
}

//==============================================================================
SpectrumPanel::ZoneLayout SpectrumPanel::computeLayout() const noexcept
{
    // Uses the current parameter values, not those of the last tick, so a hit test during a drag
    // or host automation finds the tags at their latest places.
    return computeLayout (geometry, frequency.value(), bandTop.value(), threshold.value());
}

SpectrumPanel::Zone SpectrumPanel::hitTestZone (juce::Point<float> point) const noexcept
{
    return hitTestZone (geometry, computeLayout(), point, frequency.value(), bandTop.value(), threshold.value());
}

void SpectrumPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto zone = hitTestZone (e.position);

    // The cursor and the highlight change only when the pointer enters another zone, so ordinary
    // movement causes no repaint.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        setMouseCursor (cursorFor (zone, handCursor));
        repaint();
    }
}

void SpectrumPanel::mouseExit (const juce::MouseEvent&)
{
    // During a drag the pointer may leave the panel; the highlight then stays until mouseUp.
    if (hoverZone != Zone::none && dragZone == Zone::none)
    {
        hoverZone = Zone::none;
        repaint();
    }
}

void SpectrumPanel::mouseDown (const juce::MouseEvent& e)
{
    // Another press during a drag is ignored. Taking it would change dragZone, and the gestures
    // opened for the first zone would not be closed.
    if (dragZone != Zone::none)
        return;

    if (e.mods.isRightButtonDown())
        return;

    dragZone = hitTestZone (e.position);

    if (dragZone == Zone::none)
        return;

    hoverZone = dragZone;
    // A drag is worked out from the values at the press plus the whole distance moved. Rounding
    // and limits therefore do not add up, and a pointer that returns to its start restores the
    // value.
    dragStartFrequency = frequency.value();
    dragStartBandTop = bandTop.value();
    dragStartThreshold = threshold.value();

    // Changes made before the press belong to the step before this drag.
    writeChangesToHistory();
    const auto* named = dragZone == Zone::threshold ? threshold.parameter : frequency.parameter;
    // The new undo step must begin after the earlier changes are written and before the drag
    // changes anything, or the two would be undone together.
    processor.undoManager.beginNewTransaction (named->getName (64));
    beginGestures (dragZone);
    repaint();
}

void SpectrumPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragZone == Zone::none)
        return;

    const auto offset = e.position - e.mouseDownPosition;
    const auto& frequencyRange = frequency.parameter->getNormalisableRange();
    const auto& bandTopRange = bandTop.parameter->getNormalisableRange();

    switch (dragZone)
    {
        case Zone::frequencyEdge:
        {
            // The distance is added to the edge's own position, so an edge grabbed through its tag
            // does not jump to the pointer.
            const auto edge = geometry.xToFrequency (geometry.frequencyToX (dragStartFrequency) + offset.x);
            // The frequency stops at the band top divided by 1.15: with the band top at 9000 Hz it
            // goes no higher than about 7826 Hz. The band top stays where it is and is not pushed
            // along.
            const auto value = edge < frequencyRange.start
                                 ? frequencyRange.start
                                 : std::min ({ edge, bandTop.value() / edgeRatio, frequencyRange.end });
            setParameterPlain (*frequency.parameter, value);
            break;
        }

        case Zone::bandTopEdge:
        {
            const auto edge = geometry.xToFrequency (geometry.frequencyToX (dragStartBandTop) + offset.x);
            // The same limit from the other side: with the frequency at 6000 Hz the band top goes
            // no lower than 6900 Hz.
            const auto lowest = std::max (frequency.value() * edgeRatio, bandTopRange.start);
            setParameterPlain (*bandTop.parameter, std::min (std::max (edge, lowest), bandTopRange.end));
            break;
        }

        case Zone::band:
        {
            // The band moves as a whole and keeps its ratio: it stops when either edge reaches
            // the end of its range.
            const auto lowest = std::max (bandTopRange.start / dragStartBandTop, frequencyRange.start / dragStartFrequency);
            // Suppose ranges of 2000 to 10000 and 4000 to 16000 Hz and a band of 6000 to 8000. The
            // ratio may then run from max(0.5, 0.33) = 0.5 to min(2, 1.67) = 1.67, so the band top
            // stops the move down and the frequency the move up.
            const auto highest = std::min (bandTopRange.end / dragStartBandTop, frequencyRange.end / dragStartFrequency);
            auto ratio = 1.0f;

            // If no ratio suits both ranges the band stays at its starting values, and jlimit is
            // not given limits in the wrong order.
            if (highest > lowest)
            {
                const auto moved = geometry.xToFrequency (geometry.frequencyToX (dragStartFrequency) + offset.x);
                // On a logarithmic scale moving by pixels means multiplying, so one ratio applied
                // to both edges keeps the band's width on screen.
                ratio = juce::jlimit (lowest, highest, moved / dragStartFrequency);
            }

            setParameterPlain (*frequency.parameter, dragStartFrequency * ratio);
            setParameterPlain (*bandTop.parameter, ratio * dragStartBandTop);
            break;
        }

        case Zone::threshold:
        {
            const auto& range = threshold.parameter->getNormalisableRange();
            // Dragging down by a fifth of the plot is 12 dB on the scale and lowers the threshold
            // by 12 / 1.2 = 10. The range is applied afterwards because yToThreshold does not
            // limit its result.
            const auto t = geometry.yToThreshold (geometry.thresholdToY (dragStartThreshold) + offset.y);
            setParameterPlain (*threshold.parameter, juce::jlimit (range.start, range.end, t));
            break;
        }

        case Zone::none:
            break;
    }
}

void SpectrumPanel::mouseUp (const juce::MouseEvent& e)
{
    if (dragZone != Zone::none)
    {
        // The gestures are closed with the zone that opened them, so this must come before
        // dragZone is cleared. Writing the history here keeps the last movement in this drag's
        // undo step.
        endGestures (dragZone);
        writeChangesToHistory();
    }

    dragZone = Zone::none;
    hoverZone = hitTestZone (e.position);
    repaint();
}

void SpectrumPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto dragging = dragZone != Zone::none;
    const auto zone = dragging ? dragZone : hitTestZone (e.position);

    if (zone == Zone::none)
        return;

    // Outside a drag the reset is an unnamed undo step of its own; inside one it joins the
    // drag's open gestures.
    if (! dragging)
    {
        writeChangesToHistory();
        processor.undoManager.beginNewTransaction();
    }

    // The last argument asks for a gesture around the reset only when no drag is open, as a
    // parameter's gestures must not be nested. The band zone resets both edges.
    if (movesFrequency (zone))
        resetToDefault (*frequency.parameter, ! dragging);

    if (movesBandTop (zone))
        resetToDefault (*bandTop.parameter, ! dragging);

    if (zone == Zone::threshold)
        resetToDefault (*threshold.parameter, ! dragging);

    if (! dragging)
        writeChangesToHistory();

    // If a drag is still going on, its next movement adds its distance to the default values and
    // not to the ones from before the reset.
    dragStartFrequency = frequency.value();
    dragStartBandTop = bandTop.value();
    dragStartThreshold = threshold.value();
}

juce::String SpectrumPanel::getTooltip()
{
    // During a drag the text stays with the dragged zone, even if the pointer has moved over
    // another.
    const auto zone = dragZone != Zone::none ? dragZone : hitTestZone (getMouseXYRelative().toFloat());
    return tooltipText (zone);
}

//==============================================================================
void SpectrumPanel::setParameterPlain (juce::RangedAudioParameter& parameter, float value)
{
    // The value is first brought to a legal step within the parameter's range and then scaled to 0
    // to 1, the form in which the host receives it.
    const auto v = parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue (value));

    // A drag sends many events that end on the same step; the host is told only when the value
    // really differs. The small tolerance absorbs float rounding from the conversion.
    if (std::abs (v - parameter.getValue()) > 1.0e-6f)
        parameter.setValueNotifyingHost (v);
}

// Tells the host which parameters the user is holding, so it can treat the drag as one action.
// Each call needs one endGestures with the same zone, made by mouseUp or the destructor.
void SpectrumPanel::beginGestures (Zone zone)
{
    if (movesFrequency (zone))
        frequency.parameter->beginChangeGesture();

    if (movesBandTop (zone))
        bandTop.parameter->beginChangeGesture();

    if (zone == Zone::threshold)
        threshold.parameter->beginChangeGesture();
}

void SpectrumPanel::endGestures (Zone zone)
{
    if (movesFrequency (zone))
        frequency.parameter->endChangeGesture();

    if (movesBandTop (zone))
        bandTop.parameter->endChangeGesture();

    if (zone == Zone::threshold)
        threshold.parameter->endChangeGesture();
}

// When bracketed, the reset forms a complete gesture by itself. Without it the caller must already
// hold one open on this parameter.
void SpectrumPanel::resetToDefault (juce::RangedAudioParameter& parameter, bool bracketed)
{
    if (bracketed)
        parameter.beginChangeGesture();

    parameter.setValueNotifyingHost (parameter.getDefaultValue());

    if (bracketed)
        parameter.endChangeGesture();
}

void SpectrumPanel::writeChangesToHistory()
{
    // The parameter state writes changed values into its tree (and so into the undo history)
    // from its own timer, a little later; copying the state writes them now, into the step they
    // were made in.
    processor.apvts.copyState();
}
} // namespace keldaro

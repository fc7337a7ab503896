/*
 * Shows two channels' peaks as bars that jump up at once and fall exponentially, each with a held
 * mark, above a number for the highest peak. tick takes the new peaks from the shared meters,
 * updates the linear state and asks for a repaint only when the change is large enough to show.
 * paint converts that state to decibels and draws it over paintGrid's static part. Both place
 * things through yForDecibels and barsLeft, so bars, marks and scale labels line up. mouseDown
 * restarts the held values and, on the output side, clears the clip flag that tick reads.
 */
#include "ui/displays/LevelMeter.h"

#include "engine/dsp/GainToDecibels.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
// A bar's well is 19 wide, so this leaves a gap of 4 and the pair spans 42, the width of the
// caption's box.
constexpr float barSpacing = 23.0f;
constexpr float scaleStrip = 24.0f;
} // namespace

LevelMeter::LevelMeter (ProcessorMeters& metersToRead, int isOutputMeter)
    : meters (metersToRead),
      isOutput (isOutputMeter)
{
    setTooltip (isOutput != 0
                    ? tr ("Output level (dBFS). The number is the highest peak; it turns red when the signal exceeds "
                          "0 dBFS. Click to reset.")
                    : tr ("Input level (dBFS), before KELDARO. Keep it below -6 dB; red means the input is "
                          "overloaded. Click to reset."));

    // The meter counts from its own start: what the processor held before is not its to show.
    discardHeldPeaks();
}

LevelMeter::~LevelMeter() = default;

float LevelMeter::yForDecibels (float db) const noexcept
{
    // The 44 is 22 above the scale plus 22 below it. At height 344 the scale is 300 long, so -12
    // dB gives 22 + 0.2 * 300 = 82; the clamp keeps levels above 0 dB at 22.
    const auto scaleHeight = (float) getHeight() - 44.0f;
    return 22.0f + juce::jlimit (0.0f, 1.0f, db / -60.0f) * scaleHeight;
}

float LevelMeter::barsLeft() const noexcept
{
    return isOutput != 0 ? std::min ((float) getWidth(), scaleStrip) + 2.0f : 2.0f;
}

HeldPeak& LevelMeter::source (int channel) const noexcept
{
    return isOutput != 0 ? meters.outputPeak[channel] : meters.inputPeak[channel];
}

void LevelMeter::discardHeldPeaks() noexcept
{
    for (int i = 0; i < 2; ++i)
        source (i).take (HeldPeak::levelMeter);
}

float LevelMeter::channelPeak (int channel) noexcept
{
    // The loudest sample since the previous tick, however many blocks came in between.
    const auto value = source (channel).take (HeldPeak::levelMeter);

    // A value that is not a finite magnitude would stick in the maxima below: count it as silence.
    return std::isfinite (value) && value > 0.0f ? value : 0.0f;
}

void LevelMeter::tick()
{
    const auto dt = (float) clock.nextStepSeconds();
    // Deriving the factors from the elapsed time keeps the fall independent of the tick rate: two
    // steps of 10 ms multiply to the same factor as one of 20 ms.
    const auto levelFall = std::exp (-dt / levelFallSeconds);
    const auto peakFall = std::exp (-dt / peakFallSeconds);

    for (int i = 0; i < 2; ++i)
    {
        const auto v = channelPeak (i);
        level[i] = std::max (level[i] * levelFall, v);
        highestPeak = std::max (v, highestPeak);

        // An equal peak restarts the hold too, so the mark stays put under a steady signal and
        // begins to fall only once 1.5 s have passed with lower peaks.
        if (v >= peak[i])
        {
            peak[i] = v;
            holdLeft[i] = holdSeconds;
        }
        else
        {
            holdLeft[i] -= dt;

            if (holdLeft[i] < 0.0f)
                peak[i] *= peakFall;
        }
    }

    // The output flag lives in the shared meters until mouseDown clears it. The input side latches
    // here instead, once highestPeak reaches 1.0 (0 dBFS).
    const auto clip = isOutput != 0 ? meters.outputClipped.load (std::memory_order_relaxed)
                                    : (clipLatched || highestPeak >= 1.0f);
    clipLatched = clip;

    // One sum stands for all shown values. The highest peak counts tenfold because it is also
    // printed as a number: alone, it passes the 0.1 limit with a change of 0.01 dB, a bar with 0.1
    // dB.
    const auto sum = gainToDecibels (level[0]) + gainToDecibels (level[1])
                   + gainToDecibels (peak[0]) + gainToDecibels (peak[1])
                   + 10.0f * gainToDecibels (highestPeak);

    if (std::abs (sum - shownSum) >= 0.1f || clip != shownClip)
    {
        // Stored only on a repaint, so slow changes add up against the last drawn state until they
        // pass the limit.
        shownSum = sum;
        shownClip = clip;
        repaint();
    }
}

void LevelMeter::paintGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto scaleHeight = h - 44.0f;
    const auto x0 = barsLeft();
    const auto smallFont = cachedFont (8.5f, 400, 0.0f);

    g.setFont (smallFont);

    if (isOutput != 0)
    {
        g.setColour (palette::scaleText);

        for (const auto mark : { 0, 12, 24, 48 })
            g.drawText (juce::String (mark),
                        juce::Rectangle<float> (0.0f, yForDecibels ((float) -mark) - 6.0f, std::min (w, scaleStrip), 12.0f),
                        juce::Justification::centred, false);
    }

    g.setColour (palette::textSecondary);
    g.drawText (isOutput != 0 ? "OUT" : "IN", juce::Rectangle<float> (x0, 3.0f, 42.0f, 14.0f),
                juce::Justification::centred, false);

    for (int i = 0; i < 2; ++i)
    {
        const auto x = x0 + barSpacing * (float) i;
        g.setColour (juce::Colour (0xBF040814));
        g.fillRoundedRectangle (x, 22.0f, 19.0f, scaleHeight, 5.0f);
        g.setColour (juce::Colour (0x1FA0BEFF));
        g.drawRoundedRectangle (x + 0.5f, 22.5f, 18.0f, std::max (scaleHeight - 1.0f, 0.0f), 5.0f, 1.0f);
    }
}

void LevelMeter::paint (juce::Graphics& g)
{
    paintGrid (g);

    const auto scaleHeight = (float) getHeight() - 44.0f;
    const auto x0 = barsLeft();
    const auto base = isOutput != 0 ? palette::sibilance : palette::accent;
    const auto bright = isOutput != 0 ? palette::sibilanceBright : palette::accentBright;

    for (int i = 0; i < 2; ++i)
    {
        const auto x = x0 + barSpacing * (float) i;
        const auto levelDb = gainToDecibels (level[i]);

        const auto top = yForDecibels (levelDb);
        const auto barHeight = scaleHeight + 19.0f - top;

        // The bar ends 3 units above the scale's floor, so the lowest levels have no bar to draw.
        if (level[i] > 1.0e-6f && levelDb > -59.5f && barHeight > 0.0f)
        {
            juce::ColourGradient gradient (bright, 0.0f, top, base, 0.0f, scaleHeight + 22.0f, false);
            gradient.addColour (0.25, base);
            g.setGradientFill (gradient);
            // Set after the gradient, since choosing a new fill replaces the opacity as well.
            g.setOpacity (0.92f);
            g.fillRoundedRectangle (x + 3.0f, top, 13.0f, barHeight, std::min (barHeight * 0.5f, 3.0f));
            g.setOpacity (1.0f);
        }

        const auto peakDb = gainToDecibels (peak[i]);

        if (peak[i] > 1.0e-6f && peakDb > -59.5f)
        {
            g.setColour (peak[i] >= 1.0f ? palette::alert : bright);
            // A mark at 0 dB would lie on the well's rim at 22; the limit keeps it just inside, at
            // 24.
            g.fillRect (x + 3.0f, std::max (yForDecibels (peakDb), 24.0f), 13.0f, 1.5f);
        }
    }

    g.setColour (clipLatched ? palette::alert : palette::text);
    g.setFont (cachedFont (9.5f, 600, 0.0f));
    g.drawText (highestPeak > 1.0e-5f ? formatNumber (gainToDecibels (highestPeak), 1) : juce::String ("--"),
                juce::Rectangle<float> (x0 - 4.0f, scaleHeight + 27.0f, 50.0f, 14.0f), juce::Justification::centred,
                false);
}

void LevelMeter::mouseDown (const juce::MouseEvent&)
{
    if (isOutput != 0)
        meters.outputClipped.exchange (false);

    // Samples from before the click do not count for the new highest peak.
    discardHeldPeaks();
    // The flag in the meters is cleared above, or the next tick would load it and show the clip
    // again. The bars' levels are left to fall by themselves.
    clipLatched = false;
    highestPeak = 0.0f;
    peak[0] = peak[1] = 0.0f;
    repaint();
}
} // namespace keldaro

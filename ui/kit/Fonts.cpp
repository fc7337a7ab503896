/*
 * Makes the interface's fonts, measures text and writes values with their units. Fonts and text
 * widths are looked up in FontCache first and added on a miss, so repeated painting avoids
 * building and measuring again. The formatters turn values that are not finite into zero before
 * writing them.
 */
#include "ui/kit/Fonts.h"

#include "ui/kit/FontCache.h"

#include <cmath>

namespace keldaro
{
namespace
{
    juce::Font makeFont (const char* typefaceName, float height)
    {
        return juce::Font (juce::String (typefaceName), "Regular", height);
    }

    const char* typefaceForWeight (int weight)
    {
        if (weight >= 600)
            return semiboldTypefaceName;

        if (weight <= 300)
            return lightTypefaceName;

        return regularTypefaceName;
    }
} // namespace

juce::Font uiFont (float height, bool semibold)
{
    return makeFont (semibold ? semiboldTypefaceName : regularTypefaceName, height);
}

juce::Font cachedFont (float height, int weight, float tracking)
{
    // Rounded integers make the key comparable without float noise: height 11.5, weight 600 and
    // tracking 0.05 give 1150, 600 and 50.
    const FontKey key { juce::roundToInt (height * 100.0f), weight, juce::roundToInt (tracking * 1000.0f) };
    auto& fonts = FontCache::getInstance()->fonts;

    if (auto found = fonts.find (key); found != fonts.end())
        return found->second;

    auto font = makeFont (typefaceForWeight (weight), height);

    // JUCE multiplies the kerning factor by the font's height, so the extra space comes to height
    // times tracking: 1.2 units for 12 and 0.1. The floor of 1 avoids dividing by zero.
    if (tracking != 0.0f)
        font.setExtraKerningFactor (height * tracking / juce::jmax (font.getHeight(), 1.0f));

    fonts.emplace (key, font);
    return font;
}

float measureTextWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    auto& widths = FontCache::getInstance()->widths;

    if (widths.size() > FontCache::maxWidthEntries)
        widths.clear();

    const auto key = juce::String (font.getHeight(), 2) + font.getTypefaceName()
                     + juce::String (font.getExtraKerningFactor(), 3) + "|" + text;

    if (auto found = widths.find (key); found != widths.end())
        return found->second;

    // Rounded up, so that a box of this width holds the text: 41.2 becomes 42.
    const auto width = std::ceil (measureTextWidth (font, text));
    widths.emplace (key, width);
    return width;
}

juce::String formatNumber (float value, int decimals)
{
    if (! std::isfinite (value))
        value = 0.0f;

    decimals = juce::jmax (0, decimals);
    const auto magnitude = std::abs (value);

    const auto digits = decimals == 0 ? juce::String (juce::roundToInt (magnitude))
                                      : juce::String (magnitude, decimals);

    // The sign follows the written digits, not the value: a value that rounds to zero at this
    // precision (including -0.5, which rounds to even) is written without one.
    const bool allZero = digits.removeCharacters ("0.").isEmpty();

    if (value < 0.0f && ! allZero)
        return juce::String::charToString ((juce::juce_wchar) 0x2212) + digits;

    return digits;
}

juce::String formatDecibels (float value)
{
    return formatNumber (value, 1) + " dB";
}

juce::String formatFrequency (float hertz)
{
    if (! std::isfinite (hertz))
        hertz = 0.0f;

    // Large values leave through the kHz branch, so only the lower side needs a bound to keep the
    // integer conversion in range.
    hertz = juce::jmax (hertz, -1.0e9f);

    if (hertz >= 1000.0f)
        return juce::String (hertz / 1000.0f, 1) + " kHz";

    // nearbyint rounds half to even in the default rounding mode.
    return juce::String ((juce::int64) std::nearbyint (hertz)) + " Hz";
}

juce::String formatMilliseconds (double milliseconds)
{
    if (! std::isfinite (milliseconds))
        milliseconds = 0.0;

    milliseconds = juce::jlimit (-1.0e12, 1.0e12, milliseconds);

    // The decimals shown follow from the value rounded to hundredths: 12.001 gives 1200 and "12",
    // 12.5 gives 1250 and "12.5", 12.34 gives 1234 and "12.34".
    const auto hundredths = (juce::int64) std::round (milliseconds * 100.0);
    juce::String digits;

    if (hundredths % 100 == 0)
        digits = juce::String ((juce::int64) std::nearbyint (milliseconds));
    else if (hundredths % 10 == 0)
        digits = juce::String (milliseconds, 1);
    else
        digits = juce::String (milliseconds, 2);

    return digits + " ms";
}
} // namespace keldaro

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <tuple>

namespace keldaro
{
// The typeface names every text of the interface is set in. The platform layer resolves them
// to the faces compiled into the program, so every machine draws and measures the same.
inline constexpr const char* regularTypefaceName = "Segoe UI";
inline constexpr const char* semiboldTypefaceName = "Segoe UI Semibold";
inline constexpr const char* lightTypefaceName = "Segoe UI Light";

// The key of the font cache: height in hundredths, weight, tracking in thousandths.
struct FontKey
{
    int height = 0;
    int weight = 0;
    int tracking = 0;

    bool operator< (const FontKey& other) const noexcept
    {
        return std::tie (height, weight, tracking) < std::tie (other.height, other.weight, other.tracking);
    }

    bool operator== (const FontKey& other) const noexcept
    {
        return std::tie (height, weight, tracking) == std::tie (other.height, other.weight, other.tracking);
    }
};

// Plain interface text: "Segoe UI" or "Segoe UI Semibold" at the given height. A new font on
// every call.
juce::Font uiFont (float height, bool semibold);

// Every other text: a font from the process-wide cache. Weight 600 or more is semibold, 300 or
// less light, anything between regular; tracking is added after each character as a fraction of
// the font height.
juce::Font cachedFont (float height, int weight, float tracking);

// The width of text on one line in font, in whole units (rounded up), cached.
float textWidth (const juce::Font& font, const juce::String& text);

// The uncached width of text on one line in font, extra kerning included. Everything that
// measures text goes through this one helper.
float measureTextWidth (const juce::Font& font, const juce::String& text);

// value with the given number of decimals (0 or more) and U+2212 as the minus sign. A value that
// rounds to zero carries no sign; a value that is not finite is written as zero.
juce::String formatNumber (float value, int decimals);

// formatNumber with 1 decimal, then " dB": "−3.0 dB".
juce::String formatDecibels (float value);

// A frequency for people: from 1000 Hz on in kHz with 1 decimal ("4.5 kHz"), below that in
// whole Hz, rounded half to even ("850 Hz").
juce::String formatFrequency (float hertz);

// A time in milliseconds with as few decimals as it needs, at most 2: "50 ms", "0.5 ms",
// "0.05 ms" (hundredths rounded half away from zero decide how many are shown). A value that
// is not finite is written as zero, as formatNumber does.
juce::String formatMilliseconds (double milliseconds);
} // namespace keldaro

/*
 * Checks the font helpers, from the outlines of single glyphs to finished number texts. cachedFont
 * keeps its fonts in FontCache under rounded keys, and textWidth keeps widths there that it gets
 * from measureTextWidth and rounds up; the tests look into both maps directly. That cache is one
 * shared instance, so entries outlive a test: a test either compares sizes with a count taken
 * earlier or clears the map first. The number formatters are checked with tables of values and
 * expected texts.
 */
#include "ui/kit/FontCache.h"
#include "ui/kit/Fonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keldaro
{
namespace
{
    // Turns the character into a glyph number through the font, then takes that glyph's outline
    // from the typeface. The result is an empty rectangle both when there is no glyph and when the
    // glyph draws nothing.
    juce::Rectangle<float> outlineBounds (const juce::Font& font, juce::juce_wchar character)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

        if (glyphs.isEmpty())
            return {};

        juce::Path path;
        font.getTypefacePtr()->getOutlineForGlyph (glyphs.getFirst(), path);
        return path.getBounds();
    }

    // U+2212, the true minus sign, not the ASCII hyphen; the expected texts below depend on the
    // difference.
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
} // namespace

// Every face the interface uses draws every character it shows: the minus sign, the middle dot,
// quotes, guillemets, the whole Cyrillic alphabet and the Spanish accented letters.
TEST (Fonts, EveryResolvedFaceHasOutlinesForTheCharactersTheInterfaceShows)
{
    juce::Array<juce::juce_wchar> characters { 0x2212, 0x00B7, 0x201C, 0x201D, 0x00AB, 0x00BB,
                                               0x0401, 0x00F1, 0x00ED, 0x00F3, 'A', '0' };

    for (juce::juce_wchar c = 0x0410; c <= 0x044F; ++c) // А to я
        characters.add (c);

    const juce::Font faces[] = { uiFont (14.0f, false), uiFont (14.0f, true), cachedFont (14.0f, 300, 0.0f) };
    // Used only for counting: repeats are dropped, so the final size is the number of distinct
    // typefaces.
    juce::Array<juce::Typeface*> typefaces;

    for (const auto& font : faces)
    {
        auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().startsWith ("Open Sans")) << typeface->getName();
        typefaces.addIfNotAlreadyThere (typeface.get());

        // What a face draws for a character it does not have (a CJK ideograph).
        const auto missing = outlineBounds (font, 0x4E2D);

        for (auto c : characters)
        {
            const auto bounds = outlineBounds (font, c);
            EXPECT_FALSE (bounds.isEmpty()) << font.getTypefaceName() << " U+" << juce::String::toHexString ((int) c);
            // A face may draw a placeholder for a character it lacks, so an outline that is not
            // empty proves little; its bounds must also differ from those of the missing
            // ideograph.
            EXPECT_NE (bounds, missing) << font.getTypefaceName() << " U+" << juce::String::toHexString ((int) c);
        }
    }

    EXPECT_EQ (typefaces.size(), 3) << "regular, semibold and light are three different faces";
}

TEST (Fonts, WidthsAreNonZeroRepeatableAndIncludeTheTracking)
{
    // The UTF-8 bytes are wrapped in CharPointer_UTF8 because a plain literal is read as ASCII.
    // Some literals are split because a hex escape takes in every hex digit after it: "\xb1"
    // followed directly by "a" would be read as one longer escape.
    const juce::String samples[] = {
        "Threshold",
        minus + "12.5 dB",
        juce::String (juce::CharPointer_UTF8 ("\xd0\x9f\xd0\xbe\xd1\x80\xd0\xbe\xd0\xb3 \xc2\xab\xd0\x81\xc2\xbb")), // Порог «Ё»
        juce::String (juce::CharPointer_UTF8 ("Se\xc3\xb1" "al \xc2\xb7 \xe2\x80\x9c" "a\xc3\xad" "o\xe2\x80\x9d")),
    };

    for (const auto& font : { uiFont (12.0f, false), uiFont (12.0f, true), cachedFont (46.0f, 300, 0.01f) })
    {
        for (const auto& text : samples)
        {
            const auto width = measureTextWidth (font, text);
            EXPECT_GT (width, 1.0f) << text;
            EXPECT_EQ (measureTextWidth (font, text), width) << text;
            // textWidth is the measured width rounded up to a whole number, so a text given that
            // much room is not cut short by a fraction.
            EXPECT_EQ (textWidth (font, text), std::ceil (width)) << text;
        }
    }

    // Both fonts share face and height, so the glyph widths cancel out in the difference and only
    // the tracking is left: 7 * 11 * 0.22 = 16.94.
    const auto plain = cachedFont (11.0f, 600, 0.0f);
    const auto tracked = cachedFont (11.0f, 600, 0.22f);
    const juce::String title ("PRESETS");
    // Tracking adds 0.22 of the height after each of the seven characters.
    EXPECT_NEAR (measureTextWidth (tracked, title) - measureTextWidth (plain, title), 7 * 11.0f * 0.22f, 0.01f);
    EXPECT_GT (textWidth (tracked, title), textWidth (plain, title));
}

TEST (Fonts, UiFontNamesTheRegularOrSemiboldFaceAndIsNotCached)
{
    const auto before = FontCache::getInstance()->fonts.size();

    EXPECT_EQ (uiFont (12.5f, false).getTypefaceName(), "Segoe UI");
    EXPECT_EQ (uiFont (12.5f, true).getTypefaceName(), "Segoe UI Semibold");
    // Semibold is chosen by the typeface name, so the style stays Regular.
    EXPECT_EQ (uiFont (12.5f, true).getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (uiFont (12.5f, false).getHeight(), 12.5f);
    // JUCE does not let a font height fall below 0.1, so a height of 0 still gives a usable font.
    EXPECT_FLOAT_EQ (uiFont (0.0f, false).getHeight(), 0.1f);
    EXPECT_EQ (FontCache::getInstance()->fonts.size(), before);
}

TEST (Fonts, CachedFontChoosesTheTypefaceByWeight)
{
    // The cases sit on both sides of each limit: light up to 300, regular from 301 to 599,
    // semibold from 600.
    const struct { int weight; const char* name; } cases[] = {
        { 100, "Segoe UI Light" }, { 300, "Segoe UI Light" }, { 301, "Segoe UI" }, { 400, "Segoe UI" },
        { 599, "Segoe UI" },       { 600, "Segoe UI Semibold" }, { 900, "Segoe UI Semibold" },
    };

    for (const auto& c : cases)
    {
        const auto font = cachedFont (9.0f, c.weight, 0.0f);
        EXPECT_EQ (font.getTypefaceName(), c.name) << c.weight;
        EXPECT_EQ (font.getTypefaceStyle(), "Regular") << c.weight;
        EXPECT_FLOAT_EQ (font.getHeight(), 9.0f) << c.weight;
        EXPECT_EQ (font.getExtraKerningFactor(), 0.0f) << c.weight;
    }
}

TEST (Fonts, CachedFontKeysRoundHeightAndTrackingAndSetTheKerning)
{
    // A reference, so its size follows each call below. Heights near 19 are used by no other test
    // here, which keeps these keys new.
    auto& fonts = FontCache::getInstance()->fonts;

    // Heights that round to the same hundredth share one font, which keeps the first height.
    const auto first = cachedFont (19.001f, 400, 0.0f);
    const auto count = fonts.size();
    // 19.001 and 19.004 both become 1900 hundredths, so this is a hit and returns the font made
    // for 19.001.
    const auto second = cachedFont (19.004f, 400, 0.0f);
    EXPECT_EQ (fonts.size(), count);
    EXPECT_FLOAT_EQ (second.getHeight(), 19.001f);
    EXPECT_EQ (first, second);
    EXPECT_EQ (fonts.count (FontKey { 1900, 400, 0 }), 1u);

    // Another hundredth, weight or thousandth of tracking is another font.
    cachedFont (19.006f, 400, 0.0f);
    cachedFont (19.0f, 401, 0.0f);
    cachedFont (19.0f, 400, 0.0004f);
    // Three calls but two new entries: 19.006 becomes 1901 and weight 401 is new, while tracking
    // 0.0004 is 0.4 thousandths and rounds to 0. The 0.0006 below rounds to 1 and does add an
    // entry.
    EXPECT_EQ (fonts.size(), count + 2) << "tracking 0.0004 rounds to the untracked key";
    cachedFont (19.0f, 400, 0.0006f);
    EXPECT_EQ (fonts.size(), count + 3);
    EXPECT_EQ (fonts.count (FontKey { 1901, 400, 0 }), 1u);
    EXPECT_EQ (fonts.count (FontKey { 1900, 401, 0 }), 1u);
    EXPECT_EQ (fonts.count (FontKey { 1900, 400, 1 }), 1u);

    // Tracking is the kerning factor for heights of 1 or more, a share of it below.
    EXPECT_FLOAT_EQ (cachedFont (21.0f, 600, 0.24f).getExtraKerningFactor(), 0.24f);
    EXPECT_FLOAT_EQ (cachedFont (46.0f, 300, 0.01f).getExtraKerningFactor(), 0.01f);
    // Below a height of 1 the tracking is multiplied by the height: 0.5 * 0.14 = 0.07.
    EXPECT_FLOAT_EQ (cachedFont (0.5f, 400, 0.14f).getExtraKerningFactor(), 0.07f);
}

TEST (Fonts, TextWidthCachesByFontAndTextAndEmptiesTheCachePastItsSize)
{
    auto& widths = FontCache::getInstance()->widths;
    // The exact sizes below count from an empty map, whatever earlier tests have measured.
    widths.clear();

    const auto font = cachedFont (10.0f, 400, 0.0f);
    const auto width = textWidth (font, "Release");
    EXPECT_EQ (widths.size(), 1u);
    // The key is the height with two decimals, the typeface name and the kerning with three
    // decimals, then a bar and the text.
    EXPECT_EQ (widths.count ("10.00Segoe UI0.000|Release"), 1u);

    // A hit does not grow the cache; another height, face or tracking is another entry.
    EXPECT_EQ (textWidth (font, "Release"), width);
    EXPECT_EQ (widths.size(), 1u);
    textWidth (cachedFont (10.0f, 600, 0.0f), "Release");
    textWidth (cachedFont (10.5f, 400, 0.0f), "Release");
    textWidth (cachedFont (10.0f, 400, 0.04f), "Release");
    EXPECT_EQ (widths.size(), 4u);
    EXPECT_EQ (widths.count ("10.00Segoe UI0.040|Release"), 1u);

    // The stored width is what a hit returns, so a measured text is not laid out again.
    widths["10.00Segoe UI0.000|Release"] = 123.0f;
    EXPECT_EQ (textWidth (font, "Release"), 123.0f);

    // Also removes the false width planted above.
    widths.clear();

    for (int i = 0; i < 4001; ++i)
        textWidth (font, juce::String (i));

    // The size is checked before an entry is added, so the map may reach 4001: at the last
    // addition it held 4000, which is not yet too many.
    EXPECT_EQ (widths.size(), 4001u);
    // "0" was already stored, yet the map is emptied before the lookup, so the text is measured
    // again and becomes the only entry.
    EXPECT_EQ (textWidth (font, "0"), std::ceil (measureTextWidth (font, "0")));
    EXPECT_EQ (widths.size(), 1u) << "the 4002nd lookup empties the cache first";
}

TEST (Fonts, FormatNumberWritesATrueMinusOnlyWhenTheDigitsAreNotZero)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // The sign depends on the rounded digits: -0.04 with one decimal is 0.0 and loses it, -0.06
    // becomes 0.1 and keeps it. Halves go to the even digit, so -0.5 gives 0 while -1.5 and -2.5
    // both give 2 with a minus. NaN and the infinities are written as zero.
    const struct { float value; int decimals; juce::String expected; } cases[] = {
        { -0.04f, 1, "0.0" },       { -0.06f, 1, minus + "0.1" }, { -0.6f, 0, minus + "1" },
        { -0.4f, 0, "0" },          { 2.5f, 1, "2.5" },           { -0.5f, 0, "0" },
        { 0.5f, 0, "0" },           { -1.5f, 0, minus + "2" },    { -2.5f, 0, minus + "2" },
        { -0.0f, 0, "0" },          { -0.0f, 1, "0.0" },          { -0.004f, 2, "0.00" },
        { -12.34f, 1, minus + "12.3" }, { 18.0f, 0, "18" },       { 1234.0f, 0, "1234" },
        { -3.0f, 2, minus + "3.00" },   { 0.25f, 2, "0.25" },     { -60.0f, 0, minus + "60" },
        { nan, 0, "0" },            { inf, 1, "0.0" },            { -inf, 0, "0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatNumber (c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;

    EXPECT_FALSE (formatNumber (7.0f, 0).startsWith ("+"));
}

TEST (Fonts, NumberTextsOfFrequenciesTimesAndLevels)
{
    // The texts are made while the table is built, so the loop only compares. Times are rounded to
    // hundredths and then lose their trailing zeros: 0.999 becomes 1.00 and is written as 1, while
    // 1.25 keeps both decimals.
    const struct { juce::String text; juce::String expected; } cases[] = {
        // Frequencies: kHz with one decimal from 1000 Hz on, whole Hz (half to even) below.
        { formatFrequency (3000.0f), "3.0 kHz" },    { formatFrequency (4500.0f), "4.5 kHz" },
        { formatFrequency (12000.0f), "12.0 kHz" },  { formatFrequency (1000.0f), "1.0 kHz" },
        { formatFrequency (999.4f), "999 Hz" },      { formatFrequency (850.5f), "850 Hz" },
        { formatFrequency (851.5f), "852 Hz" },      { formatFrequency (4449.0f), "4.4 kHz" },
        // Times: as many decimals as the hundredths need.
        { formatMilliseconds (0.5), "0.5 ms" },      { formatMilliseconds (0.05), "0.05 ms" },
        { formatMilliseconds (50.0), "50 ms" },      { formatMilliseconds (0.0), "0 ms" },
        { formatMilliseconds (1.25), "1.25 ms" },    { formatMilliseconds (12.3), "12.3 ms" },
        { formatMilliseconds (0.999), "1 ms" },      { formatMilliseconds (250.0), "250 ms" },
        { formatMilliseconds (0.004), "0 ms" },      { formatMilliseconds (0.005), "0.01 ms" },
        // Levels: one decimal, a true minus sign.
        { formatDecibels (-12.0f), minus + "12.0 dB" }, { formatDecibels (6.0f), "6.0 dB" },
        { formatDecibels (-0.04f), "0.0 dB" },
        // Nothing that is not a number reaches the screen as one.
        { formatFrequency (std::nanf ("")), "0 Hz" },   { formatMilliseconds (std::nan ("")), "0 ms" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}
} // namespace keldaro

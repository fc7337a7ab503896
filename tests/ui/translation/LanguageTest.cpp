/*
 * Checks how the interface language is chosen, counted and applied to texts, placeholders and the
 * guide. The current language is state shared by the whole program: setLanguage changes it, and
 * tr, guideText and the change counter are then read to see the effect. Because that state
 * outlasts a test, the fixture puts it back to English on both sides of each one.
 */
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

using namespace keldaro;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Every test starts and ends in English, whatever it switched to.
class InterfaceLanguage : public ::testing::Test
{
protected:
    // This reset can itself move the change counter, so a test must compare with a count it read
    // at its own start, not with a fixed number.
    void SetUp() override { setLanguage ("en"); }
    void TearDown() override { setLanguage ("en"); }
};
} // namespace

TEST_F (InterfaceLanguage, ListsEnglishRussianAndSpanishInMenuOrder)
{
    const auto& list = languages();
    // Three entries are indexed below, so another size has to end the test.
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].code, "en");
    EXPECT_EQ (list[0].displayName, "English");
    EXPECT_EQ (list[1].code, "ru");
    EXPECT_EQ (list[1].displayName, utf8 ("Русский"));
    EXPECT_EQ (list[2].code, "es");
    EXPECT_EQ (list[2].displayName, utf8 ("Español"));
}

TEST_F (InterfaceLanguage, SetLanguageTakesOnlyExactCodes)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };

    // A code in another case, with a region, with a leading space or empty is unknown, and an
    // unknown code selects English.
    const Case cases[] = { { "ru", "ru" }, { "es", "es" }, { "en", "en" }, { "RU", "en" }, { "fr", "en" },
                           { "ru_RU", "en" }, { " ru", "en" }, { "", "en" } };

    for (const auto& c : cases)
    {
        // Starting from Spanish makes the fallback visible. From English, ignoring an unknown code
        // would look the same as falling back.
        setLanguage ("es");
        setLanguage (c.code);
        EXPECT_EQ (getLanguage(), juce::String (c.expected)) << "code \"" << c.code << "\"";
    }
}

TEST_F (InterfaceLanguage, TheCounterMovesOnlyOnARealChange)
{
    const auto start = languageChangeCount();

    setLanguage ("en");
    EXPECT_EQ (languageChangeCount(), start) << "English was already current";

    setLanguage ("ru");
    EXPECT_EQ (languageChangeCount(), start + 1);
    setLanguage ("ru");
    EXPECT_EQ (languageChangeCount(), start + 1) << "the same language twice counts once";

    setLanguage ("es");
    EXPECT_EQ (languageChangeCount(), start + 2);

    // Spanish is current here, so the fallback is a real change and counts. The "en" that follows
    // finds English already set and adds nothing.
    setLanguage ("fr");
    EXPECT_EQ (languageChangeCount(), start + 3) << "an unknown code falls back to English";
    setLanguage ("en");
    EXPECT_EQ (languageChangeCount(), start + 3);

    // The plain variables must agree with the functions. Index 0 is English, as in languages().
    EXPECT_EQ (languageChangeCounter, languageChangeCount());
    EXPECT_EQ (currentLanguage, 0);
}

TEST_F (InterfaceLanguage, TranslatesInTheCurrentLanguage)
{
    EXPECT_EQ (tr ("Init"), "Init");

    setLanguage ("ru");
    EXPECT_EQ (tr ("Init"), utf8 ("Начальный"));
    EXPECT_EQ (tr ("Off"), utf8 ("Выкл"));
    EXPECT_EQ (tr ("REMOVED FROM \"S\" - NOW"), utf8 ("УБРАНО ИЗ «С» - СЕЙЧАС"));

    setLanguage ("es");
    EXPECT_EQ (tr ("Init"), "Inicial");
    EXPECT_EQ (tr ("Off"), "No");
    // A translation may equal its English text, so an unchanged result does not prove that an
    // entry is missing.
    EXPECT_EQ (tr ("PRESETS"), "PRESETS");
    // The key holds a real line feed, not a backslash and an n.
    EXPECT_EQ (tr ("Split: only the hiss\nWide: whole voice"), "Split: solo el siseo\nWide: toda la voz");

    setLanguage ("en");
    EXPECT_EQ (tr ("Off"), "Off");
}

TEST_F (InterfaceLanguage, AnUnknownTextPassesThroughUnchanged)
{
    for (const auto* code : { "en", "ru", "es" })
    {
        setLanguage (code);
        EXPECT_EQ (tr ("Not a text of the program"), "Not a text of the program") << code;
        EXPECT_EQ (tr ("init"), "init") << code << ": the lookup is exact, case counts";
        EXPECT_EQ (tr ("Init "), "Init ") << code << ": spaces count";
        EXPECT_EQ (tr (""), "") << code;
    }
}

TEST_F (InterfaceLanguage, ReplacesPlaceholdersAfterTranslating)
{
    const juce::String exporting ("Exporting... {p} %   (click Export again to cancel)");

    // The lookup needs the text with {p} still in it. If the number went in first, "Exporting...
    // 42 %" would match no entry and stay English.
    EXPECT_EQ (tr (exporting, { { "p", juce::String (42) } }),
               "Exporting... 42 %   (click Export again to cancel)");

    setLanguage ("es");
    EXPECT_EQ (tr (exporting, { { "p", juce::String (42) } }),
               "Exportando... 42 %   (pulsa Exportar otra vez para cancelar)");

    setLanguage ("ru");
    EXPECT_EQ (tr (exporting, { { "p", juce::String (7) } }),
               utf8 ("Экспорт... 7 %   (ещё раз нажмите Экспорт, чтобы отменить)"));
    EXPECT_EQ (tr ("Version {version}", { { "version", "1.0.0" } }), utf8 ("Версия 1.0.0"));
}

TEST_F (InterfaceLanguage, PlaceholderRules)
{
    struct Case
    {
        const char* what;
        juce::String result;
        const char* expected;
    };

    // The results are computed while this table is built, in English, so only the replacing is
    // tested. In the list order case "{a}" becomes "{b}" and the second pair makes it "y"; with
    // the pairs swapped, "{b}" would remain.
    const Case cases[] = {
        { "every occurrence", tr ("{a} and {a}", { { "a", "x" } }), "x and x" },
        { "a placeholder without a pair stays", tr ("{a} {b}", { { "a", "x" } }), "x {b}" },
        { "names are case-sensitive", tr ("{P} {p}", { { "p", "1" } }), "{P} 1" },
        { "pairs apply in list order", tr ("{a}", { { "a", "{b}" }, { "b", "y" } }), "y" },
        { "an empty value", tr ("[{a}]", { { "a", "" } }), "[]" },
        { "no pairs", tr ("{a}", {}), "{a}" },
        { "a text without braces", tr ("plain", { { "a", "x" } }), "plain" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.result, juce::String (c.expected)) << c.what;
}

TEST_F (InterfaceLanguage, TheGuideFollowsTheLanguage)
{
    // Calls guideText anew each time, so it sees the language set just before. The first false
    // leaves the line feed out of the result.
    const auto firstLine = [] { return guideText().upToFirstOccurrenceOf ("\n", false, false); };

    EXPECT_EQ (firstLine(), "KELDARO guide");
    setLanguage ("ru");
    EXPECT_EQ (firstLine(), utf8 ("Руководство KELDARO"));
    setLanguage ("es");
    EXPECT_EQ (firstLine(), utf8 ("Guía de KELDARO"));
    setLanguage ("fr");
    EXPECT_EQ (firstLine(), "KELDARO guide");
}

TEST_F (InterfaceLanguage, TheSystemLanguageIsALanguageCode)
{
    // The value depends on the machine, so only its form is checked. Lower case matters because
    // setLanguage does not take "RU" for "ru".
    const auto code = systemLanguageCode();
    EXPECT_TRUE (code.isNotEmpty());
    EXPECT_EQ (code, code.toLowerCase());
}

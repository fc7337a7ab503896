/*
 * Checks the translation catalogs and guides built into the binary. The expected English texts
 * come from english_texts.txt, while the catalogs come from BinaryData through resource(). The
 * ShippedCatalog tests run once per catalog, comparing its raw lines and its parsed entries with
 * those texts. The remaining tests pin some translations, compare catalogs() with a fresh parse of
 * the same resources, and compare the embedded bytes with the files in the source tree.
 */
#include "tests/ui/translation/TextSearch.h"
#include "ui/translation/Translation.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <set>

using namespace keldaro;

namespace
{
using keldaro::test::containsWord;

// The expected translations hold Cyrillic. A juce::String built straight from a char pointer takes
// it as ASCII, so the encoding is named here.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

struct Resource
{
    // Points into the binary's static data, so nothing frees it. It is null, with size 0, when no
    // resource has the name asked for.
    const char* data = nullptr;
    int size = 0;

    juce::String text() const { return juce::String::fromUTF8 (data, size); }
};

Resource resource (const char* name)
{
    Resource r;
    r.data = BinaryData::getNamedResource (name, r.size);
    return r;
}

// The English texts of the program as the catalogs write them, one quoted text a line.
juce::StringArray englishTexts()
{
    juce::StringArray lines;
    juce::File (KELDARO_TEST_DATA_DIR).getChildFile ("english_texts.txt").readLines (lines);
    // A line end at the close of the file can leave an empty last entry, which would otherwise
    // count as a text.
    lines.removeEmptyStrings();

    juce::StringArray texts;

    for (const auto& line : lines)
    {
        int position = line.indexOfChar ('"');
        texts.add (readQuotedText (line, position));
    }

    return texts;
}

// Returns the {name} parts with their braces, sorted so that a translation may put them in another
// order. Repeats are kept, so using one twice instead of once shows as a difference.
juce::StringArray placeholdersOf (const juce::String& text)
{
    juce::StringArray names;

    for (int start = text.indexOfChar ('{'); start >= 0; start = text.indexOfChar (start + 1, '{'))
    {
        const auto end = text.indexOfChar (start, '}');

        // Without a closing brace end is -1, so a lone "{" adds nothing. In "{p} %" start is 0 and
        // end is 2, and substring (0, 3) gives "{p}".
        if (end > start)
            names.add (text.substring (start, end + 1));
    }

    names.sort (false);
    return names;
}

class ShippedCatalog : public ::testing::TestWithParam<const char*>
{
protected:
    Resource file() const { return resource (GetParam()); }
    Catalog catalog() const { return parseCatalog (file().data, (size_t) file().size); }
};
} // namespace

TEST (ShippedTexts, TheFixtureHoldsTheProgramsTexts)
{
    const auto texts = englishTexts();
    ASSERT_EQ (texts.size(), 169);

    std::set<juce::String> distinct (texts.begin(), texts.end());
    // As many distinct texts as lines means that no text is listed twice, which the in-order
    // comparison with the catalogs relies on.
    EXPECT_EQ (distinct.size(), 169u);
    EXPECT_TRUE (texts.contains ("REMOVED FROM \"S\" - NOW"));
    EXPECT_TRUE (texts.contains ("Split: only the hiss\nWide: whole voice"));
    EXPECT_TRUE (texts.contains ("Favorites"));
    EXPECT_TRUE (texts.contains ("Add this preset to your favourites"));
}

TEST_P (ShippedCatalog, IsUtf8WithoutAByteOrderMark)
{
    const auto r = file();
    ASSERT_NE (r.data, nullptr);
    // Keeps the reads of the first three bytes below within the data.
    ASSERT_GT (r.size, 3);
    // Plain char may be signed, and 0xEF would then read as -17 and never equal 0xEF, so each byte
    // is cast first.
    EXPECT_FALSE ((unsigned char) r.data[0] == 0xEF && (unsigned char) r.data[1] == 0xBB
                  && (unsigned char) r.data[2] == 0xBF);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (r.data, r.size));
    EXPECT_FALSE (r.text().containsChar ('\r')) << "the catalogs are written with LF line ends";
}

TEST_P (ShippedCatalog, OpensWithTheTwoFormatComments)
{
    juce::StringArray lines;
    lines.addLines (file().text());
    // Has to stop the test: a StringArray gives an empty string past its end, so the check on
    // lines[2] would pass on a file too short to have that line.
    ASSERT_GE (lines.size(), 3);

    EXPECT_TRUE (lines[0].startsWith ("#"));
    EXPECT_TRUE (lines[1].startsWith ("#"));
    EXPECT_FALSE (lines[2].startsWith ("#"));

    const auto comments = lines[0] + "\n" + lines[1];
    EXPECT_TRUE (comments.contains ("\"English\" = \"Translation\""));
    // These look for the escapes as spelled in the file: a backslash and an n, a backslash and a
    // quote, and two backslashes.
    EXPECT_TRUE (comments.contains ("\\n"));
    EXPECT_TRUE (comments.contains ("\\\""));
    EXPECT_TRUE (comments.contains ("\\\\"));
    EXPECT_TRUE (comments.contains ("Knob captions, units and preset names stay in English"));
}

TEST_P (ShippedCatalog, HoldsExactlyTheProgramsTextsInOrder)
{
    const auto texts = englishTexts();
    const auto parsed = catalog();

    EXPECT_EQ (parsed.size(), (size_t) texts.size());

    for (const auto& text : texts)
        EXPECT_EQ (parsed.count (text), 1u) << "missing: " << text;

    for (const auto& entry : parsed)
        EXPECT_TRUE (texts.contains (entry.first)) << "not a text of the program: " << entry.first;

    // One entry line per text, in the same order (so no entry is hidden by a later duplicate).
    juce::StringArray lines;
    lines.addLines (file().text());
    juce::StringArray keysInFileOrder;

    for (const auto& line : lines)
    {
        // The # test is needed beside the quote test, because the opening comments contain quoted
        // words themselves.
        if (line.trimStart().startsWith ("#") || ! line.containsChar ('"'))
            continue;

        // The first quote on an entry line opens the English text, so what is read from there is
        // the key and not the translation.
        int position = line.indexOfChar ('"');
        keysInFileOrder.add (readQuotedText (line, position));
    }

    EXPECT_EQ (keysInFileOrder, texts);
}

TEST_P (ShippedCatalog, KeepsPlaceholdersLineBreaksAndNames)
{
    // Names of controls and modes that stay in English inside a translated sentence.
    const char* names[] = { "Split", "Wide", "Band", "Removed", "Linked", "Mid", "Side", "Auto",
                            "Fast", "Linear", "Frequency", "Threshold", "Init", "KELDARO" };

    for (const auto& [english, translation] : catalog())
    {
        EXPECT_EQ (placeholdersOf (translation), placeholdersOf (english)) << english;
        // Counts line breaks: "Split: only the hiss\nWide: whole voice" has one, so its
        // translation must have exactly one.
        EXPECT_EQ (translation.retainCharacters ("\n").length(), english.retainCharacters ("\n").length()) << english;
        EXPECT_EQ (translation.trim(), translation) << english;
        EXPECT_FALSE (translation.containsChar ('\r')) << english;

        // A text without a space may be a name standing alone as a caption, and that may be
        // translated: "Init" is "Начальный" in Russian.
        if (! english.containsChar (' '))
            continue;

        for (const auto* name : names)
        {
            // Fails only when the name is a word of its own in the English and appears nowhere in
            // the translation. The translation is searched for a plain substring, so a name with
            // an ending attached still passes.
            EXPECT_TRUE (! containsWord (english, name) || translation.contains (name)) << name << " in: " << english;
        }
    }
}

// These are resource names, in which the dot of ru.txt has become an underscore. A further catalog
// gets the checks above only once it is listed here.
INSTANTIATE_TEST_SUITE_P (Catalogs, ShippedCatalog, ::testing::Values ("ru_txt", "es_txt"));

TEST (ShippedCatalogRows, TheGivenRowsMatch)
{
    struct Row
    {
        const char* english;
        const char* russian;
        const char* spanish; // nullptr: any translation
    };

    const Row rows[] = {
        { "PRESETS", "ПРЕСЕТЫ", "PRESETS" },
        { "Off", "Выкл", "No" },
        { "Init", "Начальный", "Inicial" },
        { "Exporting... {p} %   (click Export again to cancel)",
          "Экспорт... {p} %   (ещё раз нажмите Экспорт, чтобы отменить)",
          "Exportando... {p} %   (pulsa Exportar otra vez para cancelar)" },
        { "Split: only the hiss\nWide: whole voice", "Split: только шипение\nWide: весь голос",
          "Split: solo el siseo\nWide: toda la voz" },
        { "REMOVED FROM \"S\" - NOW", "УБРАНО ИЗ «С» - СЕЙЧАС", nullptr },
    };

    const auto russian = parseCatalog (resource ("ru_txt").data, (size_t) resource ("ru_txt").size);
    const auto spanish = parseCatalog (resource ("es_txt").data, (size_t) resource ("es_txt").size);

    for (const auto& row : rows)
    {
        // Stops before at(), which would throw on a missing key.
        ASSERT_EQ (russian.count (row.english), 1u) << row.english;
        EXPECT_EQ (russian.at (row.english), utf8 (row.russian)) << row.english;

        ASSERT_EQ (spanish.count (row.english), 1u) << row.english;

        if (row.spanish != nullptr)
        {
            EXPECT_EQ (spanish.at (row.english), utf8 (row.spanish)) << row.english;
        }
    }

    // The title of the reduction panel turns "S" into curly quotes only when the straight
    // quotes are there to be replaced.
    EXPECT_TRUE (spanish.at ("REMOVED FROM \"S\" - NOW").contains ("\"S\""));
}

TEST (ShippedCatalogRows, TheProgramReadsTheSameCatalogs)
{
    const auto& all = catalogs();
    // The first slot is empty; Russian and Spanish follow in that order, and the indices below
    // depend on it.
    EXPECT_TRUE (all[0].empty());
    EXPECT_EQ (all[1], parseCatalog (resource ("ru_txt").data, (size_t) resource ("ru_txt").size));
    EXPECT_EQ (all[2], parseCatalog (resource ("es_txt").data, (size_t) resource ("es_txt").size));
}

TEST (ShippedResources, TheProgramCarriesTheCurrentTexts)
{
    // A build that embedded an older version of a catalog or guide would ship stale texts.
    const auto folder = juce::File (KELDARO_SOURCE_DIR).getChildFile ("resources");

    for (const auto* name : { "ru.txt", "es.txt", "manual_en.txt", "manual_ru.txt", "manual_es.txt" })
    {
        juce::MemoryBlock source;
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (source)) << name;

        // The temporary string lives until the end of this statement, and resource() does not keep
        // the name, so the raw pointer is valid for as long as it is used.
        const auto embedded = resource (juce::String (name).replaceCharacter ('.', '_').toRawUTF8());
        ASSERT_NE (embedded.data, nullptr) << name;
        EXPECT_TRUE (source.matches (embedded.data, (size_t) embedded.size))
            << name << " differs from the built-in copy: configure the build again to embed it";
    }
}

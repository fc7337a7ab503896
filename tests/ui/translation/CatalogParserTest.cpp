/*
 * Feeds small catalog texts to parseCatalog and compares the resulting map of English texts to
 * translations. The cases cover the line rules, escapes, broken UTF-8, the three kinds of line end
 * and empty input. readQuotedText, which reads one quoted text and moves a position along the
 * line, is also tested alone. The tests share no state, so their order does not matter.
 */
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace keldaro;

namespace
{
Catalog parse (const std::string& bytes)
{
    // Passes the size along, so a zero byte inside the text reaches the parser and does not end
    // the input.
    return parseCatalog (bytes.data(), bytes.size());
}

juce::String utf8 (const char* text)
{
    // JUCE expects plain ASCII when a String is built from a bare char pointer, so other text has
    // to be marked as UTF-8.
    return juce::String (juce::CharPointer_UTF8 (text));
}

struct ParseCase
{
    const char* what;
    std::string input;
    Catalog expected;
};
} // namespace

TEST (CatalogParser, ReadsEntriesByTheLineRules)
{
    // The first quoted text on a line is the key and the second the translation; an entry needs
    // both, and neither may be empty. Raw strings hold backslashes as a catalog file would: the
    // parser sees a backslash and a t in the \t case and gives a plain t, while \n becomes a line
    // feed.
    const ParseCase cases[] = {
        { "a plain entry", R"("Save" = "Guardar")", { { "Save", "Guardar" } } },
        { "a comment after leading spaces", "   \t# \"Save\" = \"Guardar\"", {} },
        { "a hash that is not the first character", R"("#1" = "No. 1")", { { "#1", "No. 1" } } },
        { "an empty translation", R"("Save" = "")", {} },
        { "an empty English text", R"("" = "Guardar")", {} },
        { "a key without a translation", R"("Save")", {} },
        { "a key with text but no second quote", R"("Save" = Guardar)", {} },
        { "a line without quotes", "Save = Guardar", {} },
        { "text around and between the quoted texts",
          R"(x "Save" arrow "Guardar" trailing)", { { "Save", "Guardar" } } },
        { "an escaped quote inside the key",
          R"("REMOVED FROM \"S\" - NOW" = "X")", { { "REMOVED FROM \"S\" - NOW", "X" } } },
        { "escaped backslashes", R"("a\\b" = "c\\\\d")", { { "a\\b", "c\\\\d" } } },
        { "a line feed escape", R"("one\ntwo" = "uno\ndos")", { { "one\ntwo", "uno\ndos" } } },
        { "a backslash before any other character", R"("\q\{p\}" = "\t")", { { "q{p}", "t" } } },
        { "a trailing backslash in an unterminated text", "\"Save\" = \"Guardar\\", { { "Save", "Guardar\\" } } },
        { "an unterminated translation", R"("Save" = "Guardar ahora)", { { "Save", "Guardar ahora" } } },
        { "an unterminated key", R"("Save = Guardar)", {} },
        { "a later duplicate wins",
          "\"Save\" = \"Uno\"\n\"Save\" = \"Dos\"", { { "Save", "Dos" } } },
        { "an empty later duplicate does not remove the first",
          "\"Save\" = \"Uno\"\n\"Save\" = \"\"", { { "Save", "Uno" } } },
        { "keys differ in case and spaces",
          "\"Save\" = \"a\"\n\"save\" = \"b\"\n\"Save \" = \"c\"", { { "Save", "a" }, { "save", "b" }, { "Save ", "c" } } },
        { "empty input", "", {} },
        { "only blank lines", "\n\r\n\r", {} },
        { "a byte-order mark", "\xEF\xBB\xBF\"Save\" = \"Guardar\"", { { "Save", "Guardar" } } },
        { "UTF-8 text", "\"Init\" = \"\xD0\x9D\xD0\xB0\xD1\x87\xD0\xB0\xD0\xBB\xD1\x8C\xD0\xBD\xD1\x8B\xD0\xB9\"",
          { { "Init", utf8 ("Начальный") } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (c.input), c.expected) << c.what;
}

TEST (CatalogParser, ABrokenCharacterAtTheEndIsNotReadPastTheData)
{
    // The data holds no terminating zero: a two-byte sequence cut after its first byte must not
    // make the reader look beyond the given size (the address sanitizer watches this).
    const std::string text = "\"Save\" = \"Guardar\xD0";
    // A std::string keeps a zero after its text; this copy ends exactly at the cut character.
    std::vector<char> exact (text.begin(), text.end());

    const auto parsed = parseCatalog (exact.data(), exact.size());
    EXPECT_EQ (parsed, (Catalog { { "Save", "Guardar" + juce::String::charToString (0xfffd) } }));
}

TEST (CatalogParser, MalformedBytesBecomeReplacementCharacters)
{
    const auto bad = juce::String::charToString (0xfffd);

    struct Case
    {
        const char* what;
        std::string input;
        juce::String key;
    };

    // A broken sequence gives one replacement for each byte that cannot be used: C0 AF gives two
    // and ED A0 80 three. After the lone E2 the quote is not swallowed and still closes the key.
    // The zero byte is dropped without a replacement, and its string needs the explicit length of
    // 11 because the literal would otherwise end at the zero.
    const Case cases[] = {
        { "a stray continuation byte", "\"a\x80\" = \"b\"", "a" + bad },
        { "a byte that never starts a sequence", "\"a\xFF\" = \"b\"", "a" + bad },
        { "an overlong slash", "\"a\xC0\xAF\" = \"b\"", "a" + bad + bad },
        { "an encoded surrogate", "\"a\xED\xA0\x80\" = \"b\"", "a" + bad + bad + bad },
        { "a lead byte followed by a quote", "\"a\xE2\" = \"b\"", "a" + bad },
        { "a zero byte", std::string ("\"a\0b\" = \"c\"", 11), "ab" },
        { "a four-byte character", "\"a\xF0\x9F\x8E\xA4\" = \"b\"", "a" + juce::String::charToString (0x1f3a4) },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parse (c.input);
        ASSERT_EQ (parsed.size(), 1u) << c.what;
        EXPECT_EQ (parsed.begin()->first, c.key) << c.what;
    }
}

TEST (CatalogParser, LineEndsLfCrLfAndCrGiveTheSameCatalog)
{
    const std::string lines[] = { "# comment", R"("Save" = "Guardar")", "", R"("Undo" = "Deshacer")",
                                  "   # \"Redo\" = \"no\"", R"("Split: only the hiss\nWide: whole voice" = "x\ny")" };

    const Catalog expected { { "Save", "Guardar" },
                             { "Undo", "Deshacer" },
                             { "Split: only the hiss\nWide: whole voice", "x\ny" } };

    for (const auto* lineEnd : { "\n", "\r\n", "\r" })
    {
        std::string text;

        for (const auto& line : lines)
            text += line + lineEnd;

        EXPECT_EQ (parse (text), expected) << "line end of " << std::string (lineEnd).size() << " bytes";

        // The last line needs no line end.
        text.erase (text.size() - std::string (lineEnd).size());
        EXPECT_EQ (parse (text), expected);
    }

    // All three line ends in one text: the parser must not settle on the first kind it meets.
    EXPECT_EQ (parse ("\"Save\" = \"Guardar\"\r\"Undo\" = \"Deshacer\"\n\"Redo\" = \"Rehacer\"\r\n"),
               (Catalog { { "Save", "Guardar" }, { "Undo", "Deshacer" }, { "Redo", "Rehacer" } }));
}

TEST (CatalogParser, NoDataGivesAnEmptyCatalog)
{
    EXPECT_TRUE (parseCatalog (nullptr, 0).empty());
    // The size decides, not the pointer: with size 0 even a valid entry is not read.
    EXPECT_TRUE (parseCatalog ("\"a\" = \"b\"", 0).empty());
}

TEST (CatalogParser, ReadQuotedTextMovesPastTheClosingQuote)
{
    struct Case
    {
        const char* line;
        int start;
        const char* text;
        int end;
    };

    // Each start is on an opening quote. An escaped quote takes two positions but gives one
    // character, so the text opened at 2 ends at 8. Without a closing quote the end is the line's
    // length, and a lone backslash there is kept.
    const Case cases[] = {
        { R"("abc" = "x")", 0, "abc", 5 },
        { R"("abc" = "x")", 8, "x", 11 },
        { R"(  "a\"b" rest)", 2, "a\"b", 8 },
        { R"("no end)", 0, "no end", 7 },
        { "\"ends in \\", 0, "ends in \\", 10 },
        { R"("")", 0, "", 2 },
    };

    for (const auto& c : cases)
    {
        int position = c.start;
        EXPECT_EQ (readQuotedText (c.line, position), juce::String (c.text)) << c.line;
        EXPECT_EQ (position, c.end) << c.line;
    }

    // Positions count characters, not bytes.
    const auto line = utf8 (R"("Выкл" = "No")");
    int position = 0;
    EXPECT_EQ (readQuotedText (line, position), utf8 ("Выкл"));
    // Four letters and two quotes make 6; counted in UTF-8 bytes it would be 10.
    EXPECT_EQ (position, 6);
    // Skips the space, the equals sign and the space at 6 to 8, to the next opening quote.
    position = 9;
    EXPECT_EQ (readQuotedText (line, position), "No");
}

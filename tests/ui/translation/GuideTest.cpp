/*
 * Checks the built-in user guides against a fixed outline, against the English guide and against
 * the interface catalogs. Each guide is read from BinaryData, cut into lines and then into parts
 * by split, which reports a broken layout as text in problem instead of asserting. The tests on
 * those parts therefore look at problem before they touch the sections. Translated parts are
 * compared with the English ones by position, so the same index must mean the same line. The suite
 * runs once per guide, so the English guide is also compared with itself.
 */
#include "tests/ui/translation/TextSearch.h"
#include "ui/translation/Translation.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace keldaro;

namespace
{
using keldaro::test::containsWord;

// The literals hold UTF-8 bytes. CharPointer_UTF8 states that encoding, because juce::String takes
// a plain const char* as ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

struct GuideShape
{
    // The file name with its dot turned into an underscore, so manual_en.txt is manual_en_txt. It
    // also names the test instance.
    const char* resourceName;
    const char* title;
    const char* headings[6];
    int language; // the index of the guide's catalog in catalogs()
};

// The suite takes the addresses of these three objects as parameters, so they must live as long as
// the tests run.
const GuideShape english { "manual_en_txt", "KELDARO guide",
                           { "GETTING STARTED", "DE-ESS", "ADVANCED", "DISPLAYS", "OUTPUT AND BYPASS", "STANDALONE" }, 0 };
const GuideShape russian { "manual_ru_txt", "Руководство KELDARO",
                           { "С ЧЕГО НАЧАТЬ", "ДЕ-ЭССЕР", "ДОПОЛНИТЕЛЬНО", "ДИСПЛЕИ", "ВЫХОД И BYPASS", "ПРИЛОЖЕНИЕ" }, 1 };
const GuideShape spanish { "manual_es_txt", "Guía de KELDARO",
                           { "PARA EMPEZAR", "DE-ESSER", "AVANZADO", "PANTALLAS", "SALIDA Y BYPASS", "APLICACIÓN" }, 2 };

struct Resource
{
    // Points into the binary's own data, so nobody frees it. It stays null when the name is
    // unknown.
    const char* data = nullptr;
    int size = 0;
};

Resource resource (const char* name)
{
    Resource r;
    r.data = BinaryData::getNamedResource (name, r.size);
    return r;
}

juce::StringArray guideLines (const GuideShape& guide)
{
    const auto r = resource (guide.resourceName);
    // The empty last argument means that quote marks do not shield a line feed. Blank lines stay
    // in the list as empty strings, and split needs them as separators.
    return juce::StringArray::fromTokens (juce::String::fromUTF8 (r.data, r.size), "\n", "");
}

// The guide cut into its parts: the lines of the introduction, of each section and the closing line.
struct GuideParts
{
    juce::String title, introduction, closing;
    std::vector<juce::StringArray> sections;
    // Empty when the guide was cut completely. Otherwise the other fields hold only what was read
    // before the failure.
    juce::String problem;
};

// Walks the lines with one index: title, blank, introduction, blank, then heading, body and blank
// for each section, and last the closing line. The first mismatch ends the walk with a reason.
GuideParts split (const GuideShape& guide)
{
    GuideParts parts;
    auto lines = guideLines (guide);

    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1); // the final line feed

    const auto fail = [&parts] (const juce::String& why) { parts.problem = why; return parts; };

    // Indexes 0 to 3 are read below, so fewer than four lines cannot be checked further.
    if (lines.size() < 4)
        return fail ("too short");

    parts.title = lines[0];

    if (lines[1].isNotEmpty() || lines[2].isEmpty() || lines[3].isNotEmpty())
        return fail ("expected a blank line, one introductory paragraph and a blank line after the title");

    parts.introduction = lines[2];
    int i = 4;

    for (const auto* heading : guide.headings)
    {
        if (i >= lines.size() || lines[i] != utf8 (heading))
            return fail ("expected the heading " + utf8 (heading) + " at line " + juce::String (i + 1)
                         + ", found: " + lines[i]);

        juce::StringArray body;

        // Starts by stepping over the heading and stops at the blank line. With the first heading
        // at 4 and five steps at 5 to 9, i stops at 10.
        for (++i; i < lines.size() && lines[i].isNotEmpty(); ++i)
            body.add (lines[i]);

        // Reaching the end here means that no blank line followed the section, so there is no
        // closing line either.
        if (body.isEmpty() || i >= lines.size())
            return fail ("the section " + utf8 (heading) + " must have lines and end with a blank line");

        parts.sections.push_back (body);
        // Steps over the blank line to the next heading, or to the closing line after the last
        // section.
        ++i;
    }

    // i must now be the last index. A missing closing line and an extra line both fail here.
    if (i != lines.size() - 1)
        return fail ("expected exactly one closing line after the last section");

    parts.closing = lines[i];
    return parts;
}

// The numbers of a line, with decimal commas read as points, in order of size.
std::vector<std::string> numbersOf (const juce::String& line)
{
    const std::string text = line.toStdString();
    // Takes digits with at most one decimal part and leaves out signs and units: "44,1-192" gives
    // "44,1" and "192".
    const std::regex number ("[0-9]+([.,][0-9]+)?");
    std::vector<std::string> numbers;

    for (std::sregex_iterator it (text.begin(), text.end(), number), end; it != end; ++it)
    {
        auto n = it->str();
        std::replace (n.begin(), n.end(), ',', '.');
        numbers.push_back (n);
    }

    // Strings are compared character by character, so "192" comes before "44.1". What matters is
    // that both languages sort alike, since a translation may move figures within a sentence.
    // Repeated figures are kept and must be repeated in the translation too.
    std::sort (numbers.begin(), numbers.end());
    return numbers;
}

class Guide : public ::testing::TestWithParam<const GuideShape*>
{
};
} // namespace

TEST_P (Guide, IsUtf8WithoutAByteOrderMark)
{
    const auto r = resource (GetParam()->resourceName);
    ASSERT_NE (r.data, nullptr);
    // The next check reads three bytes, so a shorter resource has to end the test here.
    ASSERT_GT (r.size, 3);
    EXPECT_FALSE ((unsigned char) r.data[0] == 0xEF && (unsigned char) r.data[1] == 0xBB
                  && (unsigned char) r.data[2] == 0xBF);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (r.data, r.size));
    // guideLines cuts only at line feeds. A carriage return would stay at the end of each line,
    // and no heading would match.
    EXPECT_FALSE (juce::String::fromUTF8 (r.data, r.size).containsChar ('\r'));
}

TEST_P (Guide, HasItsTitleSixSectionsInOrderAndAClosingLine)
{
    const auto parts = split (*GetParam());
    ASSERT_TRUE (parts.problem.isEmpty()) << parts.problem;

    EXPECT_EQ (parts.title, utf8 (GetParam()->title));
    ASSERT_EQ (parts.sections.size(), 6u);

    // Five numbered steps.
    ASSERT_EQ (parts.sections[0].size(), 5);
    // The list index starts at 0 and the printed number at 1, so the first line must begin with
    // "1. ".
    for (int step = 0; step < 5; ++step)
        EXPECT_TRUE (parts.sections[0][step].startsWith (juce::String (step + 1) + ". ")) << parts.sections[0][step];

    // One dash line for each control, in the order of the cards.
    const char* deEss[] = { "Threshold", "Frequency", "Band Top", "Range", "Mode", "Listen" };
    // Control names are the same in all three guides, so one prefix serves every language, for
    // example "- Ratio (". The bracket right after the name keeps a longer name from matching.
    const char* advanced[] = { "Ratio", "Attack", "Hold", "Stereo", "Phase" };

    ASSERT_EQ (parts.sections[1].size(), 6);
    for (int n = 0; n < 6; ++n)
        EXPECT_TRUE (parts.sections[1][n].startsWith (juce::String ("- ") + deEss[n] + " (")) << parts.sections[1][n];

    ASSERT_EQ (parts.sections[2].size(), 5);
    for (int n = 0; n < 5; ++n)
        EXPECT_TRUE (parts.sections[2][n].startsWith (juce::String ("- ") + advanced[n] + " (")) << parts.sections[2][n];

    // Index 1 is the Attack line. Release has no line of its own in the list above, so this line
    // must name it and give at least one figure.
    EXPECT_TRUE (containsWord (parts.sections[2][1], "Release"));
    EXPECT_FALSE (numbersOf (parts.sections[2][1]).empty());

    // One paragraph each for the displays, the output and bypass, and the standalone program.
    for (size_t s = 3; s < 6; ++s)
        EXPECT_EQ (parts.sections[s].size(), 1) << GetParam()->headings[s];

    // The closing line is about the sample rates.
    const auto closingNumbers = numbersOf (parts.closing);
    // numbersOf has already turned "44,1" into "44.1", so one spelling covers guides with a
    // decimal comma.
    EXPECT_NE (std::find (closingNumbers.begin(), closingNumbers.end(), "44.1"), closingNumbers.end()) << parts.closing;
    EXPECT_NE (std::find (closingNumbers.begin(), closingNumbers.end(), "192"), closingNumbers.end()) << parts.closing;

    EXPECT_TRUE (parts.introduction.contains ("KELDARO"));
}

TEST_P (Guide, SaysTheSameAsTheEnglishGuide)
{
    const auto original = split (english);
    const auto translated = split (*GetParam());
    ASSERT_TRUE (original.problem.isEmpty()) << original.problem;
    ASSERT_TRUE (translated.problem.isEmpty()) << translated.problem;

    // Every line gives the same figures, and names the same controls, modes and formats, which
    // stay in English.
    const char* names[] = { "Threshold", "Frequency", "Band Top", "Range", "Mode", "Listen", "Split", "Wide",
                            "Band", "Removed", "Off", "Ratio", "Attack", "Release", "Hold", "Stereo", "Linked",
                            "Mid", "Side", "Phase", "Auto", "Fast", "Linear", "Output", "Bypass", "Init", "ESS",
                            "ALSA", "JACK", "WAV", "AIFF", "FLAC", "Ogg Vorbis", "Opus", "MP3", "Windows Media",
                            "KELDARO" };

    // The figures must agree in both directions, but names are checked one way: what stands in a
    // must stand in b, while an extra name in b passes.
    const auto compare = [&names] (const juce::String& a, const juce::String& b)
    {
        EXPECT_EQ (numbersOf (b), numbersOf (a)) << "figures differ:\n" << a << "\n" << b;

        for (const auto* name : names)
        {
            // Whole words only, so "Mid" is not satisfied by a longer word that contains it.
            EXPECT_TRUE (! containsWord (a, name) || containsWord (b, name)) << name << " is missing from:\n" << b;
        }
    };

    compare (original.introduction, translated.introduction);
    compare (original.closing, translated.closing);

    ASSERT_EQ (translated.sections.size(), original.sections.size());

    for (size_t s = 0; s < original.sections.size(); ++s)
    {
        // Stops before lines that do not belong together are paired. A shorter translated section
        // would otherwise be compared with empty strings.
        ASSERT_EQ (translated.sections[s].size(), original.sections[s].size()) << english.headings[s];

        for (int n = 0; n < original.sections[s].size(); ++n)
            compare (original.sections[s][n], translated.sections[s][n]);
    }
}

TEST_P (Guide, NamesTheReadoutsAndSwitchesAsTheInterfaceShowsThem)
{
    // A line that sends the reader to a readout or switch must call it what the window shows in
    // that language, or the reader looks for a text that is not there.
    const auto original = split (english);
    const auto translated = split (*GetParam());
    ASSERT_TRUE (original.problem.isEmpty()) << original.problem;
    ASSERT_TRUE (translated.problem.isEmpty()) << translated.problem;
    ASSERT_EQ (translated.sections.size(), original.sections.size());

    // Both lists grow in step, so index n is the same line in each. The title and the headings are
    // left out.
    juce::StringArray englishLines { original.introduction }, translatedLines { translated.introduction };

    for (size_t s = 0; s < original.sections.size(); ++s)
    {
        // Unequal sections would shift every later line against its English partner.
        ASSERT_EQ (translated.sections[s].size(), original.sections[s].size()) << english.headings[s];
        englishLines.addArray (original.sections[s]);
        translatedLines.addArray (translated.sections[s]);
    }

    englishLines.add (original.closing);
    translatedLines.add (translated.closing);

    const auto& catalog = catalogs()[(size_t) GetParam()->language];

    const char* shown[] = { "Esses tamed", "Average cut", "Deepest cut", "Vowels touched", "Latency",
                            "Live input", "Audio file", "Audio Settings", "Recording Format" };

    for (const auto* text : shown)
    {
        const juce::String english (text);
        juce::String expected = english;

        // English has no catalog entries to look up, so there the text itself is expected.
        if (GetParam()->language != 0)
        {
            const auto found = catalog.find (english);
            // Must end the test, because found is dereferenced on the next line.
            ASSERT_NE (found, catalog.end()) << text << " has no translation";
            expected = found->second;
        }

        int lines = 0;

        for (int n = 0; n < englishLines.size(); ++n)
        {
            // The English line decides whether a line is checked. The translated line then needs
            // the catalog's exact wording, with case counting, but not as a separate word.
            if (! containsWord (englishLines[n], english))
                continue;

            ++lines;
            EXPECT_TRUE (translatedLines[n].contains (expected)) << expected << " is missing from:\n" << translatedLines[n];
        }

        // Without this count, a text that no English line names would pass without a single
        // comparison.
        EXPECT_GT (lines, 0) << "the guide never names " << text;
    }
}

// The instance name may hold only letters, digits and underscores, which the resource names
// satisfy. A new guide needs its own GuideShape and an entry here.
INSTANTIATE_TEST_SUITE_P (Languages, Guide, ::testing::Values (&english, &russian, &spanish),
                          [] (const auto& testInfo) { return std::string (testInfo.param->resourceName); });

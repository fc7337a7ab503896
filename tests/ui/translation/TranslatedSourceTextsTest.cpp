/*
 * Searches the program's source folders for string literals passed to tr and checks that both
 * catalogs hold them. One pattern finds the calls, a second takes the literals apart, and the
 * joined and unescaped text becomes the key that is looked up. A text that reaches tr through a
 * variable is not seen here.
 */
#include "ui/translation/Translation.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

using namespace keldaro;

namespace
{
// The texts the program's sources hand to tr as literals (adjacent literals joined, escapes
// read as the compiler reads them), with the file each was found in.
std::map<juce::String, juce::String> literalTextsPassedToTr()
{
    // Needs the exact spelling "tr (" with one space. The word boundary keeps out longer names
    // ending in tr, and the group takes all adjacent literals with their quotes.
    const std::regex call (R"re(\btr \(((?:\s*"(?:[^"\\]|\\.)*")+))re");
    const std::regex literal (R"re("((?:[^"\\]|\\.)*)")re");
    std::map<juce::String, juce::String> texts;

    const auto root = juce::File (KELDARO_SOURCE_DIR);

    for (const auto* folder : { "editor", "ui", "platform" })
    {
        for (const auto& file : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            const auto source = file.loadFileAsString().toStdString();

            for (std::sregex_iterator it (source.begin(), source.end(), call), end; it != end; ++it)
            {
                const auto literals = (*it)[1].str();
                std::string text;

                // A default-made regex iterator marks the end of any search, so the outer end
                // serves here too.
                for (std::sregex_iterator part (literals.begin(), literals.end(), literal); part != end; ++part)
                    text += (*part)[1].str();

                std::string unescaped;

                for (size_t i = 0; i < text.size(); ++i)
                {
                    if (text[i] == '\\' && i + 1 < text.size())
                    {
                        ++i;
                        // Only n becomes another character; otherwise the character after the
                        // backslash is kept, so an escaped quote gives a quote.
                        unescaped += text[i] == 'n' ? '\n' : text[i];
                    }
                    else
                    {
                        unescaped += text[i];
                    }
                }

                // A text found in several files keeps the last one, which only serves the failure
                // message.
                texts[juce::String::fromUTF8 (unescaped.c_str())] = file.getRelativePathFrom (root);
            }
        }
    }

    return texts;
}

Catalog shipped (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return parseCatalog (data, (size_t) size);
}
} // namespace

// A text the program translates but a catalog lacks shows as a stray English sentence in a
// Russian or Spanish window.
TEST (TranslatedSourceTexts, EveryLiteralTextPassedToTrIsInBothCatalogs)
{
    const auto texts = literalTextsPassedToTr();
    // If the folders were not found, the map would be empty and the loops below would pass without
    // checking anything.
    ASSERT_GT (texts.size(), 60u) << "the sources were read";
    EXPECT_EQ (texts.count ("No audio device: open Audio Settings"), 1u);
    EXPECT_EQ (texts.count ("Website"), 1u);
    EXPECT_EQ (texts.count ("Band plays only the sibilance band, to find the s. Removed plays only what is taken away: "
                            "if you hear the voice in it, it is too much."), 1u) << "literals split over lines are joined";

    for (const auto* name : { "ru_txt", "es_txt" })
    {
        const auto catalog = shipped (name);

        for (const auto& [text, file] : texts)
            EXPECT_EQ (catalog.count (text), 1u) << name << " lacks \"" << text << "\" (" << file << ")";
    }
}

/*
 * Translates English interface texts through maps read from built-in resources. A resource is
 * decoded from UTF-8, split into lines and parsed into English and translated pairs; the maps are
 * built once, on first use. tr looks a text up in the map chosen by the current language index and
 * falls back to the text itself. That index ties several places together: the order of languages()
 * and catalogs() and the cases in currentCatalog and guideText must agree.
 */
#include "ui/translation/Translation.h"

#include "platform/SystemLanguage.h"

#include <BinaryData.h>

#include <string>

namespace keldaro
{
int currentLanguage = 0;
unsigned languageChangeCounter = 0;

namespace
{
constexpr juce::juce_wchar quote = '"';
constexpr juce::juce_wchar backslash = '\\';
constexpr juce::juce_wchar byteOrderMark = 0xfeff;

// Decodes UTF-8 text of a known size. Every byte that does not start a well-formed sequence
// (a sequence cut off at the end of the data included) becomes U+FFFD, and zero bytes are
// dropped, so the text handed on is always valid and never read past the given size.
juce::String decodeUtf8 (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    std::basic_string<juce::juce_wchar> decoded;
    // Each decoded character uses up at least one byte, so size is an upper bound.
    decoded.reserve (size);

    for (size_t i = 0; i < size;)
    {
        const juce::uint32 lead = bytes[i];

        if (lead < 0x80)
        {
            // A zero would end the null-terminated string built at the bottom and cut off
            // everything after it.
            if (lead != 0)
                decoded.push_back ((juce::juce_wchar) lead);

            ++i;
            continue;
        }

        // The number of continuation bytes. 0xC0 and 0xC1 could only begin overlong forms and
        // leads above 0xF4 exceed U+10FFFF, so these get 0, as do stray continuation bytes.
        const size_t extra = (lead >= 0xc2 && lead <= 0xdf) ? 1
                           : (lead >= 0xe0 && lead <= 0xef) ? 2
                           : (lead >= 0xf0 && lead <= 0xf4) ? 3 : 0;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // extra bytes. For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 gives 0xE9, "é".
        auto codePoint = lead & (0x3fu >> extra);
        // i is below size here, so the unsigned subtraction cannot wrap.
        bool wellFormed = extra > 0 && extra <= size - 1 - i;

        for (size_t k = 1; wellFormed && k <= extra; ++k)
        {
            const juce::uint32 next = bytes[i + k];
            wellFormed = (next & 0xc0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }

        // Rejects overlong forms, surrogates and values past U+10FFFF. Two-byte sequences need no
        // length check, as a lead from 0xC2 up already gives at least 0x80.
        if (wellFormed)
            wellFormed = ! (extra == 2 && codePoint < 0x800) && ! (codePoint >= 0xd800 && codePoint <= 0xdfff)
                         && ! (extra == 3 && (codePoint < 0x10000 || codePoint > 0x10ffff));

        if (wellFormed)
        {
            decoded.push_back ((juce::juce_wchar) codePoint);
            i += extra + 1;
        }
        else
        {
            decoded.push_back ((juce::juce_wchar) 0xfffd);
            // Skips only the bad byte, so the next one gets its own chance: C3 41 becomes U+FFFD
            // followed by "A".
            ++i;
        }
    }

    // Left in place, the mark would become part of the first line and hide a leading "#" from
    // parseCatalog.
    if (! decoded.empty() && decoded.front() == byteOrderMark)
        decoded.erase (0, 1);

    return juce::String (juce::CharPointer_UTF32 (decoded.c_str()));
}

juce::String resourceText (const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr && size > 0 ? decodeUtf8 (data, (size_t) size) : juce::String();
}

// Splits at LF, CR LF and CR alike.
juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    while (! p.isEmpty())
    {
        const auto c = *p;

        if (c == '\n' || c == '\r')
        {
            lines.add (juce::String (lineStart, p));
            ++p;

            // Takes CR LF as one break. Looking at *p is fine at the end of the text too, where it
            // reads the terminating zero.
            if (c == '\r' && *p == '\n')
                ++p;

            lineStart = p;
        }
        else
        {
            ++p;
        }
    }

    // Adds a last line that has no break after it; a text ending in a break gets no extra empty
    // line.
    if (! lineStart.isEmpty())
        lines.add (juce::String (lineStart));

    return lines;
}

int indexOfQuote (const std::u32string& text, int from)
{
    for (auto i = (size_t) juce::jmax (from, 0); i < text.size(); ++i)
        if ((juce::juce_wchar) text[i] == quote)
            return (int) i;

    return -1;
}

juce::String readQuoted (const std::u32string& text, int& position)
{
    juce::String result;
    // position is on the opening quote, so reading starts one past it.
    auto i = (size_t) juce::jmax (position + 1, 0);

    while (i < text.size())
    {
        const auto c = (juce::juce_wchar) text[i];

        if (c == quote)
        {
            position = (int) i + 1;
            return result;
        }

        if (c == backslash)
        {
            if (i + 1 >= text.size())
            {
                // A backslash that ends the line is an ordinary character.
                result << juce::String::charToString (backslash);
                ++i;
                continue;
            }

            const auto next = (juce::juce_wchar) text[i + 1];
            // An escaped quote is added here and skipped by the step of two, so it never reaches
            // the closing-quote test.
            result << (next == 'n' ? juce::String ("\n") : juce::String::charToString (next));
            i += 2;
            continue;
        }

        result << juce::String::charToString (c);
        ++i;
    }

    // No closing quote: the text runs to the end of the line.
    position = (int) text.size();
    return result;
}

// A flat array lets the quote readers index characters directly; a juce::String would have to walk
// its UTF-8 from the start for each index.
std::u32string toUtf32 (const juce::String& line)
{
    std::u32string result;
    result.reserve ((size_t) line.length());

    for (auto p = line.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());

    return result;
}

Catalog catalogFromResource (const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr && size > 0 ? parseCatalog (data, (size_t) size) : Catalog();
}
} // namespace

const std::vector<Language>& languages()
{
    static const std::vector<Language> list {
        { "en", "English" },
        { "ru", juce::String (juce::CharPointer_UTF8 ("Русский")) },
        { "es", juce::String (juce::CharPointer_UTF8 ("Español")) },
    };

    return list;
}

void setLanguage (const juce::String& code)
{
    const auto& list = languages();
    int index = 0;

    for (int i = 0; i < (int) list.size(); ++i)
        if (list[(size_t) i].code == code)
            index = i;

    if (index != currentLanguage)
    {
        currentLanguage = index;
        ++languageChangeCounter;
    }
}

juce::String getLanguage()
{
    const auto& list = languages();
    // The index is a global that other code can write, so one outside the list yields the first
    // language's code.
    return juce::isPositiveAndBelow (currentLanguage, (int) list.size()) ? list[(size_t) currentLanguage].code
                                                                          : list.front().code;
}

unsigned languageChangeCount()
{
    return languageChangeCounter;
}

juce::String systemLanguageCode()
{
    return platform::systemLanguageCode();
}

juce::String readQuotedText (const juce::String& line, int& position)
{
    const auto text = toUtf32 (line);
    return readQuoted (text, position);
}

Catalog parseCatalog (const void* data, size_t size)
{
    Catalog catalog;

    for (const auto& line : splitLines (decodeUtf8 (data, size)))
    {
        if (line.trimStart().startsWithChar ('#'))
            continue;

        const auto text = toUtf32 (line);
        auto position = indexOfQuote (text, 0);

        if (position < 0)
            continue;

        const auto english = readQuoted (text, position);
        // Searches on from just past the first closing quote; whatever stands between the two
        // texts is not checked. In "On" = "Sí" the first read leaves position at 4 and the next
        // quote is at 7.
        position = indexOfQuote (text, position);

        if (position < 0)
            continue;

        const auto translation = readQuoted (text, position);

        // An entry with an empty side is left out, so tr shows the English text for it. When a
        // text occurs twice, the later line wins.
        if (english.isNotEmpty() && translation.isNotEmpty())
            catalog[english] = translation;
    }

    return catalog;
}

const std::array<Catalog, 3>& catalogs()
{
    // The order follows languages(). English needs no entries, because tr returns a text it does
    // not find unchanged.
    static const std::array<Catalog, 3> all { Catalog(),
                                              catalogFromResource ("ru_txt"),
                                              catalogFromResource ("es_txt") };
    return all;
}

const Catalog& currentCatalog()
{
    const auto& all = catalogs();

    switch (currentLanguage)
    {
        case 1:  return all[1];
        case 2:  return all[2];
        default: return all[0];
    }
}

juce::String tr (const juce::String& text)
{
    const auto& catalog = currentCatalog();
    const auto found = catalog.find (text);
    return found != catalog.end() ? found->second : text;
}

juce::String tr (const juce::String& text, std::initializer_list<Replacement> replacements)
{
    auto result = tr (text);

    // Each pair works on the result of the one before, so a value that itself contains a later
    // pair's "{name}" has it replaced too.
    for (const auto& r : replacements)
        if (r.name != nullptr)
            result = result.replace ("{" + juce::String::fromUTF8 (r.name) + "}", r.value);

    return result;
}

juce::String withMiddleDots (const juce::String& text)
{
    return text.replace (" - ", juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x00B7) + " ");
}

juce::String guideText()
{
    // Unlike the catalogs, the guide is not kept: each call decodes the resource again.
    switch (currentLanguage)
    {
        case 1:  return resourceText ("manual_ru_txt");
        case 2:  return resourceText ("manual_es_txt");
        default: return resourceText ("manual_en_txt");
    }
}
} // namespace keldaro

#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace keldaro
{
// One named placeholder of a translated text: "{name}" is replaced by value.
struct Replacement
{
    const char* name;
    juce::String value;
};

// One interface language: its code ("en", "ru", "es") and its name in its own language.
struct Language
{
    juce::String code;
    juce::String displayName;
};

using Catalog = std::map<juce::String, juce::String>;

// The interface languages in menu order: English, Russian, Spanish.
const std::vector<Language>& languages();

// Index into languages() of the current language; 0 (English) at start. Message thread only.
extern int currentLanguage;

// Moves by one on every real change of language; the editor rebuilds its interface when it
// sees it move. Message thread only.
extern unsigned languageChangeCounter;

// Selects the language with exactly this code (case-sensitive); any other code selects English.
void setLanguage (const juce::String& code);

// The code of the current language.
juce::String getLanguage();

// The language change counter.
unsigned languageChangeCount();

// The user's system language code, the default of the "language" setting.
juce::String systemLanguageCode();

// The translation of an English interface text in the current language, or the text itself.
juce::String tr (const juce::String& text);

// Translates, then replaces every "{name}" of each pair, in list order.
juce::String tr (const juce::String& text, std::initializer_list<Replacement> replacements);

// text with every " - " written as a middle dot between spaces (" · "), as the titles, labels and
// hints show their separators.
juce::String withMiddleDots (const juce::String& text);

// The user guide of the current language; empty when it is not built in.
juce::String guideText();

// Catalog reading. A catalog is UTF-8 text, one entry per line: "English" = "Translation".
// Lines whose first non-blank character is "#" and lines without a double quote are skipped;
// inside quotes \n is a line feed and a backslash before any other character is that character.
Catalog parseCatalog (const void* data, size_t size);

// Reads the quoted text whose opening quote is at position (an index into line). On return,
// position is just past the closing quote, or at the end of the line when there is none.
juce::String readQuotedText (const juce::String& line, int& position);

// The three catalogs (English empty, Russian, Spanish), read once from the built-in resources.
const std::array<Catalog, 3>& catalogs();

// The catalog of the current language.
const Catalog& currentCatalog();
} // namespace keldaro

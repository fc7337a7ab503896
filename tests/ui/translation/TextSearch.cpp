/*
 * Finds a whole word by testing the characters on both sides of each match.
 */
#include "tests/ui/translation/TextSearch.h"

namespace keldaro::test
{
bool containsWord (const juce::String& text, const juce::String& word)
{
    for (int i = text.indexOf (word); i >= 0; i = text.indexOf (i + 1, word))
    {
        const juce::juce_wchar before = i > 0 ? text[i - 1] : (juce::juce_wchar) ' ';
        // At the end of the text this reads the terminating null, neither letter nor digit.
        const juce::juce_wchar after = text[i + word.length()];

        if (! juce::CharacterFunctions::isLetterOrDigit (before) && ! juce::CharacterFunctions::isLetterOrDigit (after))
            return true;
    }

    return false;
}
} // namespace keldaro::test

/*
 * Judges files by extension alone, without reading them, and names the same formats for display.
 * Both the filter and the text come from the format manager passed in, so a format registered
 * there shows up in each.
 */
#include "editor/source/SupportedAudioFiles.h"

namespace keldaro
{
bool matchesWildcardList (const juce::File& file, const juce::String& wildcards)
{
    // From the last dot after the last separator, dot included; empty when there is none.
    const auto extension = file.getFileExtension();

    // A name ending in a dot yields just ".", which is no extension; the length test turns it away
    // together with the empty case.
    if (extension.length() < 2)
        return false;

    const auto wanted = "*" + extension;
    juce::StringArray patterns;
    patterns.addTokens (wildcards, ";,", "\"");
    patterns.trim();

    for (const auto& pattern : patterns)
        if (pattern.equalsIgnoreCase (wanted))
            return true;

    return false;
}

bool isSupportedAudioFile (const juce::File& file, const juce::AudioFormatManager& formats)
{
    return matchesWildcardList (file, formats.getWildcardForAllFormats());
}

juce::String formatListText (const juce::AudioFormatManager& formats)
{
    juce::StringArray names;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        const auto extensions = formats.getKnownFormat (i)->getFileExtensions();

        if (! extensions.isEmpty())
            names.addIfNotAlreadyThere (extensions[0].trimCharactersAtStart (".*").toUpperCase());
    }

    // An extension made only of dots and stars trims to nothing and would leave a stray ", " in
    // the text.
    names.removeEmptyStrings();
    return names.joinIntoString (", ");
}
} // namespace keldaro

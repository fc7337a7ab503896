#include "platform/SystemLanguage.h"

#include <cstdlib>

namespace keldaro::platform
{
juce::String systemLanguageCode (const EnvironmentLookup& lookup)
{
    juce::String locale;

    if (lookup != nullptr)
    {
        for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            locale = lookup (name).trim();

            if (locale.isNotEmpty())
                break;
        }
    }

    // "en_US.UTF-8", "ru_RU@euro", "es-ES": the language is what stands before the first
    // territory, codeset or modifier separator.
    const auto cut = locale.indexOfAnyOf ("_.@-");
    const auto language = (cut >= 0 ? locale.substring (0, cut) : locale).toLowerCase();

    if (language.isEmpty() || language == "c" || language == "posix")
        return "en";

    return language;
}

juce::String systemLanguageCode()
{
    return systemLanguageCode ([] (const char* name)
    {
        // The environment is only read here, on the message thread; nothing in the program
        // changes it.
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    });
}
} // namespace keldaro::platform

#include "platform/SystemLanguage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using keldaro::platform::systemLanguageCode;

namespace
{
struct LocaleCase
{
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
};

juce::String codeFor (const LocaleCase& c)
{
    std::map<std::string, const char*> environment { { "LC_ALL", c.lcAll },
                                                     { "LC_MESSAGES", c.lcMessages },
                                                     { "LANG", c.lang } };

    return systemLanguageCode ([&environment] (const char* name)
    {
        const auto found = environment.find (name);
        return found != environment.end() && found->second != nullptr ? juce::String::fromUTF8 (found->second)
                                                                       : juce::String();
    });
}
} // namespace

TEST (SystemLanguage, CodeFromTheLocaleVariables)
{
    const LocaleCase cases[] = {
        // Each variable alone, with the usual territory and codeset.
        { "ru_RU.UTF-8", nullptr, nullptr, "ru" },
        { nullptr, "es_ES.UTF-8", nullptr, "es" },
        { nullptr, nullptr, "en_GB.UTF-8", "en" },
        // LC_ALL wins over LC_MESSAGES, which wins over LANG.
        { "es_MX.UTF-8", "ru_RU.UTF-8", "en_US.UTF-8", "es" },
        { nullptr, "ru_RU.UTF-8", "es_ES.UTF-8", "ru" },
        // Empty and blank values are skipped, not taken as English.
        { "", "", "ru_RU.UTF-8", "ru" },
        { "  ", nullptr, "es_AR", "es" },
        // The language ends at the first "_", ".", "@" or "-", and is lower-cased.
        { "ru@euro", nullptr, nullptr, "ru" },
        { "es-ES", nullptr, nullptr, "es" },
        { "RU_ru", nullptr, nullptr, "ru" },
        { "es.ISO-8859-1", nullptr, nullptr, "es" },
        { "fr_FR.UTF-8", nullptr, nullptr, "fr" },
        { "ast_ES.UTF-8", nullptr, nullptr, "ast" },
        // The C and POSIX locales, nothing set, or nothing before a separator mean English.
        { "C", nullptr, "ru_RU.UTF-8", "en" },
        { "C.UTF-8", nullptr, nullptr, "en" },
        { "POSIX", nullptr, nullptr, "en" },
        { nullptr, nullptr, nullptr, "en" },
        { "_RU.UTF-8", nullptr, nullptr, "en" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (codeFor (c), juce::String (c.expected))
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)") << " LC_MESSAGES="
            << (c.lcMessages ? c.lcMessages : "(unset)") << " LANG=" << (c.lang ? c.lang : "(unset)");
}

TEST (SystemLanguage, AMissingLookupMeansEnglish)
{
    EXPECT_EQ (systemLanguageCode (keldaro::platform::EnvironmentLookup()), "en");
}

TEST (SystemLanguage, TheProcessEnvironmentGivesALowerCaseCode)
{
    const auto code = systemLanguageCode();
    EXPECT_TRUE (code.isNotEmpty());
    EXPECT_EQ (code, code.toLowerCase());
    EXPECT_FALSE (code.containsAnyOf ("_.@-"));
}

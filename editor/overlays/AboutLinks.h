#pragma once

namespace keldaro::aboutLinks
{
// The two links of the About panel: the text shown and the target opened. They are handed to
// the desktop's handler as one argument each; even so they hold none of the characters that a
// shell or a quoted command line would read specially, which the checks below make sure of.
inline constexpr const char* websiteText = "www.quorventalismar.com";
inline constexpr const char* websiteTarget = "https://www.quorventalismar.com/keldaro";
inline constexpr const char* supportText = "support@quorventalismar.com";
inline constexpr const char* supportTarget = "mailto:support@quorventalismar.com";

// True when text holds no double quote, dollar sign, backquote or backslash.
constexpr bool isPlainLinkText (const char* text) noexcept
{
    for (; *text != '\0'; ++text)
        if (*text == '"' || *text == '$' || *text == '`' || *text == '\\')
            return false;

    return true;
}

static_assert (isPlainLinkText (websiteText) && isPlainLinkText (websiteTarget), "website link");
static_assert (isPlainLinkText (supportText) && isPlainLinkText (supportTarget), "support link");
} // namespace keldaro::aboutLinks

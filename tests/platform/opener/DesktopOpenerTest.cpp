/*
 * Checks how a link or folder becomes the argument list that starts xdg-open, and when opening is
 * refused. The first test looks at the list alone; the next ones install a RecordingStarter, so
 * openOnDesktop and openFolder run their path up to the starter while no desktop program runs. The
 * starter is shared state, put back when each recorder goes out of scope. The last test calls
 * startProgram directly.
 */
#include "platform/DesktopOpener.h"
#include "tests/support/RecordingStarter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace keldaro::platform
{
TEST (DesktopOpener, TheTargetIsOneLiteralArgumentAfterXdgOpen)
{
    const char* const targets[] = {
        "https://www.example.com/a b?c=d&e=f",
        "/home/user/Music/KELDARO \"$(rm -rf ~)\"",
        "/home/user/it's `reboot` here",
        "/tmp/a; ls | cat > x",
        "/tmp/$HOME and ${PATH} and \\n",
        "mailto:someone@example.com?subject=Hello there",
        "/tmp/line\nbreak",
        "/home/user/Музыка/KELDARO",
    };

    for (const auto* raw : targets)
    {
        const auto target = juce::String::fromUTF8 (raw);
        const auto arguments = desktopOpenArguments (target);

        ASSERT_EQ (arguments.size(), 2) << raw;
        EXPECT_EQ (arguments[0], "xdg-open");
        EXPECT_EQ (arguments[1], target) << "passed on unchanged, unquoted and unescaped";
    }
}

TEST (DesktopOpener, NothingIsOpenedForAnEmptyTargetOrOneThatReadsAsAnOption)
{
    // Here to prove a negative: a refused target that still got through would show up in this log.
    test::RecordingStarter starter;

    for (const auto* target : { "", "-", "--help", "-x /tmp" })
    {
        EXPECT_TRUE (desktopOpenArguments (target).isEmpty()) << target;
        EXPECT_FALSE (openOnDesktop (target)) << target;
    }

    EXPECT_TRUE (starter.started.empty());
}

TEST (DesktopOpener, OpeningHandsTheArgumentListToTheStarter)
{
    test::RecordingStarter starter;

    EXPECT_TRUE (openOnDesktop ("https://www.example.com/$(id)"));

    const test::TempFolder temp;
    // Quotes, $() and backticks are legal in a Linux file name, so this folder can really be
    // created.
    const auto folder = temp.file ("Recordings \"$(touch pwned)\" `id`");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    EXPECT_TRUE (openFolder (folder));
    EXPECT_FALSE (openFolder (juce::File()));

    // Three calls but two entries: the empty File is turned down before the starter is reached.
    ASSERT_EQ (starter.started.size(), 2u);
    EXPECT_EQ (starter.started[0], (juce::StringArray { "xdg-open", "https://www.example.com/$(id)" }));
    EXPECT_EQ (starter.started[1], (juce::StringArray { "xdg-open", folder.getFullPathName() }));
    EXPECT_TRUE (starter.started[1][1].startsWithChar ('/')) << "a full path never reads as an option";
}

TEST (DesktopOpener, AFailedStartIsReported)
{
    test::RecordingStarter starter;
    // Replaces the recorder's own function; its destructor still restores the starter it saved at
    // construction.
    programStarter() = [] (const juce::StringArray&) { return false; };
    EXPECT_FALSE (openOnDesktop ("https://www.example.com"));
}

TEST (DesktopOpener, StartingRefusesListsItCouldNotPassOnWhole)
{
    // JUCE's child process would drop an empty argument and shift the others; these return
    // before anything is started.
    EXPECT_FALSE (startProgram ({}));
    EXPECT_FALSE (startProgram (juce::StringArray { "xdg-open", "" }));
    EXPECT_FALSE (startProgram (juce::StringArray { "", "/tmp" }));
}
} // namespace keldaro::platform

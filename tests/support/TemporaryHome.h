#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace keldaro::test
{
// For the whole life of a test or benchmark program: a new HOME under the system's temporary
// folder, with the XDG variables that could point elsewhere unset, so the program's settings,
// presets and recordings never touch the real ones. Removed with everything in it at the end.
class TemporaryHome
{
public:
    explicit TemporaryHome (const char* prefix)
    {
        auto pattern = std::string ("/tmp/") + prefix + "-XXXXXX";

        if (::mkdtemp (pattern.data()) == nullptr)
            return;

        folder = pattern;
        ::setenv ("HOME", folder.c_str(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::unsetenv ("XDG_DATA_HOME");
        ::unsetenv ("XDG_MUSIC_DIR");
    }

    ~TemporaryHome()
    {
        if (isValid())
            juce::File (folder).deleteRecursively();
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    bool isValid() const noexcept { return ! folder.empty(); }

private:
    std::string folder;
};
} // namespace keldaro::test

#pragma once

#include "platform/DesktopOpener.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace keldaro::test
{
// While it lives, nothing the program opens on the desktop is started: the argument lists the
// opener would start land in a log instead (its own `started`, or the one given).
class RecordingStarter
{
public:
    RecordingStarter() : RecordingStarter (started) {}

    explicit RecordingStarter (std::vector<juce::StringArray>& log) : previous (platform::programStarter())
    {
        platform::programStarter() = [&log] (const juce::StringArray& arguments)
        {
            log.push_back (arguments);
            return true;
        };
    }

    ~RecordingStarter() { platform::programStarter() = previous; }

    RecordingStarter (const RecordingStarter&) = delete;
    RecordingStarter& operator= (const RecordingStarter&) = delete;

    std::vector<juce::StringArray> started;

private:
    platform::ProgramStarter previous;
};
} // namespace keldaro::test

#include "platform/DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace keldaro::platform
{
namespace
{
    // The children started so far that may still be running. A child that has ended stays a
    // zombie until it is waited for: each start first waits for (and forgets) those that have
    // ended. Deleted with JUCE's other shutdown objects; deleting a ChildProcess leaves the
    // program it started running.
    class StartedPrograms : public juce::DeletedAtShutdown
    {
    public:
        StartedPrograms() = default;
        ~StartedPrograms() override { clearSingletonInstance(); }

        bool start (const juce::StringArray& arguments)
        {
            const juce::ScopedLock sl (lock);

            // isRunning waits for a child without blocking, which reaps it once it has ended.
            children.erase (std::remove_if (children.begin(), children.end(),
                                            [] (const auto& child) { return ! child->isRunning(); }),
                            children.end());

            auto child = std::make_unique<juce::ChildProcess>();

            if (! child->start (arguments, 0))
                return false;

            children.push_back (std::move (child));
            return true;
        }

        JUCE_DECLARE_SINGLETON (StartedPrograms, false)

    private:
        juce::CriticalSection lock;
        std::vector<std::unique_ptr<juce::ChildProcess>> children;

        JUCE_DECLARE_NON_COPYABLE (StartedPrograms)
    };

    JUCE_IMPLEMENT_SINGLETON (StartedPrograms)
} // namespace

juce::StringArray desktopOpenArguments (const juce::String& target)
{
    if (target.isEmpty() || target.startsWithChar ('-'))
        return {};

    juce::StringArray arguments;
    arguments.add ("xdg-open");
    arguments.add (target);
    return arguments;
}

bool startProgram (const juce::StringArray& arguments)
{
    // JUCE's child process leaves out empty arguments, which would shift the others.
    if (arguments.isEmpty() || arguments.contains (juce::String()))
        return false;

    if (auto* started = StartedPrograms::getInstance())
        return started->start (arguments);

    return false;
}

ProgramStarter& programStarter()
{
    static ProgramStarter starter { [] (const juce::StringArray& arguments) { return startProgram (arguments); } };
    return starter;
}

bool openOnDesktop (const juce::String& target)
{
    const auto arguments = desktopOpenArguments (target);

    if (arguments.isEmpty() || programStarter() == nullptr)
        return false;

    return programStarter() (arguments);
}

bool openFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    return openOnDesktop (folder.getFullPathName());
}
} // namespace keldaro::platform

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace keldaro::test
{
// What a shared, downloaded or damaged XML file of the program can hold that must never crash
// or hang a reader: each text uses `rootTag` as its root element, so that nothing but the
// damage tells it from a real file.
struct HostileText
{
    const char* what;
    std::string bytes;
};

std::vector<HostileText> hostileTexts (const char* rootTag);

// What can stand where a file is expected: a FIFO, links to devices, a folder, a file larger
// than any the program reads, a link loop, a socket. make puts one at the path (which must
// not exist yet) and says whether it could.
struct SpecialFile
{
    const char* what;
    std::function<bool (const juce::File&)> make;
};

const std::vector<SpecialFile>& specialFiles();

// Removes what make put there (JUCE's own deletion takes a socket for a folder and leaves it).
void removeSpecialFile (const juce::File& file);

// Writes bytes to a file exactly (the folder is created).
bool writeBytes (const juce::File& file, const std::string& bytes);

// Captures what the program writes to the JUCE log while it lives.
class LogCapture : private juce::Logger
{
public:
    LogCapture();
    ~LogCapture() override;

    juce::StringArray lines;

private:
    void logMessage (const juce::String& message) override;
    juce::Logger* previous;
};
} // namespace keldaro::test

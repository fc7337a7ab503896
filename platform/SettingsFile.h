#pragma once

#include "platform/GuardedXmlReader.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>

namespace keldaro::platform
{
// The interface's settings file: QUORVENTALISMAR/KELDARO/KELDARO.settings in the user's
// application-data folder (~/.config). JUCE's standalone wrapper keeps its own file,
// ~/.config/KELDARO.settings (wrapperSettingsFile), beside it; the two never meet.
juce::File settingsFile();
juce::File wrapperSettingsFile();

// A settings file in JUCE's properties XML (a root "PROPERTIES" with one "VALUE" element per
// key, its "name" and its "val", or the value as a child element when it is XML), kept as a
// juce::PropertySet. It is read and written here, never by juce::PropertiesFile, whose reader
// is JUCE's unguarded XML parser and whose writer runs that parser over every value:
//
// - it is read through GuardedXmlReader; a file that cannot be taken (damaged, a FIFO, a link to
//   a device, too large, not PROPERTIES, or refused by the caller's check) is set aside as
//   "<name>.damaged" and the values start empty, so every reader sees its default;
// - a change is written millisecondsBeforeSaving after the last one, and when the object goes;
// - two programs may share the file: under an inter-process lock the file is read again before
//   it is written, and only what changed here since the last read or write replaces what is on
//   disk (a key with a merge of its own combines both sides), so a change made by the other
//   program is never undone; what the other program wrote is taken in as well.
//
// Message thread only.
class SettingsFile : public juce::PropertySet,
                     private juce::Timer
{
public:
    using Values = std::map<juce::String, juce::String>;

    // Combines a value that changed here (from `base`, the value at the last read or write, to
    // `mine`) with what the file holds now (`theirs`).
    using Merge = std::function<juce::String (const juce::String& base, const juce::String& mine, const juce::String& theirs)>;

    struct Options
    {
        int millisecondsBeforeSaving = 3000;
        GuardedXmlReader::Limits limits;
        // Checks the values of a file before they are taken: false sets the file aside.
        std::function<bool (const Values&)> acceptsValues;
    };

    SettingsFile (const juce::File& file, Options options);
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    // Where a file that cannot be taken is moved.
    static juce::File damagedFileFor (const juce::File& file);

    void setMerge (const juce::String& key, Merge merge);

    // Called after a write that took in values another program had written.
    std::function<void()> onValuesReplaced;

    bool needsToBeSaved() const;
    bool saveIfNeeded();
    // Reads the file again, merges and writes it; false (and the change still pending) when it
    // could not be written.
    bool save();

protected:
    void propertyChanged() override;

private:
    const juce::File file;
    const Options options;
    juce::InterProcessLock processLock;
    std::map<juce::String, Merge> merges;
    Values base;
    bool needsWriting = false;

    void timerCallback() override;

    // What the file holds now; empty, and `usable` false, when it is missing or was set aside.
    Values readFromDisk (bool& usable);
    void setAside (const juce::String& why);
    Values currentValues() const;
    void replaceValues (const Values& values);
    bool write (const Values& values) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace keldaro::platform

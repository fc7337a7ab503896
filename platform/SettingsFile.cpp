#include "platform/SettingsFile.h"

#include "platform/KnownFolders.h"

#include <cstdio>

namespace keldaro::platform
{
juce::File settingsFile()
{
    return applicationDataFolder().getChildFile ("QUORVENTALISMAR")
                                  .getChildFile ("KELDARO")
                                  .getChildFile ("KELDARO.settings");
}

juce::File wrapperSettingsFile()
{
    // Where JUCE's own properties file for the wrapper was: ~/.config, whatever XDG_CONFIG_HOME.
    return juce::File ("~/.config/KELDARO.settings");
}

namespace
{
constexpr int lockTimeoutMs = 3000;

// Holds the inter-process lock for a scope. When it cannot be had in time (another program
// stopped while it held it) the file is read and written all the same: the write replaces the
// file in one step, so it is never left half-written, and only a change made in that moment by
// the other program could be lost.
struct ScopedProcessLock
{
    explicit ScopedProcessLock (juce::InterProcessLock& l) : lock (l), locked (l.enter (lockTimeoutMs)) {}
    ~ScopedProcessLock() { if (locked) lock.exit(); }

    juce::InterProcessLock& lock;
    const bool locked;
};

// A lock name of the file's own: JUCE keeps the lock as a file of that name in /var/tmp,
// shared by every user, and the path includes the home folder.
juce::String lockNameFor (const juce::File& file)
{
    return "KELDARO-settings-" + juce::String::toHexString (file.getFullPathName().hashCode64());
}

SettingsFile::Values valuesOf (const juce::XmlElement& root)
{
    SettingsFile::Values values;

    for (auto* e : root.getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");

        if (name.isEmpty())
            continue;

        // As JUCE's properties file reads it: a child element is the value as XML text.
        if (auto* child = e->getFirstChildElement())
            values[name] = child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        else
            values[name] = e->getStringAttribute ("val");
    }

    return values;
}
} // namespace

//==============================================================================
SettingsFile::SettingsFile (const juce::File& f, Options o)
    : juce::PropertySet (false), file (f), options (std::move (o)), processLock (lockNameFor (f))
{
    const ScopedProcessLock held (processLock);
    bool usable = false;
    base = readFromDisk (usable);
    replaceValues (base);
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

juce::File SettingsFile::damagedFileFor (const juce::File& f)
{
    return juce::File (f.getFullPathName() + ".damaged");
}

void SettingsFile::setMerge (const juce::String& key, Merge merge)
{
    merges[key] = std::move (merge);
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

bool SettingsFile::saveIfNeeded()
{
    return ! needsToBeSaved() || save();
}

void SettingsFile::propertyChanged()
{
    {
        const juce::ScopedLock sl (getLock());
        needsWriting = true;
    }

    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}

bool SettingsFile::save()
{
    stopTimer();
    bool tookTheirs = false;

    {
        const juce::ScopedLock sl (getLock());

        if (! file.getParentDirectory().createDirectory())
            return false;

        const ScopedProcessLock held (processLock);

        // With no usable file on disk nobody else changed anything that could be kept.
        bool usable = false;
        auto theirs = readFromDisk (usable);

        if (! usable)
            theirs = base;

        const auto mine = currentValues();
        auto merged = theirs;

        for (const auto& [key, value] : mine)
        {
            const auto before = base.find (key);

            if (before != base.end() && before->second == value)
                continue; // not changed here: what the file holds stands

            const auto onDisk = theirs.find (key);
            const auto merge = merges.find (key);

            if (merge != merges.end() && onDisk != theirs.end())
                merged[key] = merge->second (before != base.end() ? before->second : juce::String(), value, onDisk->second);
            else
                merged[key] = value;
        }

        for (const auto& [key, value] : base)
            if (mine.find (key) == mine.end())
                merged.erase (key); // removed here

        // Nothing to write when the file already says it all.
        if (! (usable && merged == theirs) && ! write (merged))
            return false;

        base = merged;
        needsWriting = false;

        if (merged != mine)
        {
            replaceValues (merged);
            tookTheirs = true;
        }
    }

    if (tookTheirs && onValuesReplaced)
        onValuesReplaced();

    return true;
}

//==============================================================================
SettingsFile::Values SettingsFile::readFromDisk (bool& usable)
{
    usable = false;
    auto read = GuardedXmlReader::readFile (file, options.limits);

    if (read.problem == GuardedXmlReader::Problem::missing)
        return {};

    if (! read)
    {
        setAside (GuardedXmlReader::describe (read.problem));
        return {};
    }

    if (! read.element->getTagName().equalsIgnoreCase ("PROPERTIES"))
    {
        setAside ("it holds no settings");
        return {};
    }

    auto values = valuesOf (*read.element);

    if (options.acceptsValues && ! options.acceptsValues (values))
    {
        setAside ("it holds values that cannot be used");
        return {};
    }

    usable = true;
    return values;
}

void SettingsFile::setAside (const juce::String& why)
{
    const auto damaged = damagedFileFor (file);

    // A rename moves a link itself, never what it leads to.
    if (std::rename (file.getFullPathName().toRawUTF8(), damaged.getFullPathName().toRawUTF8()) == 0)
        juce::Logger::writeToLog ("KELDARO: the settings file " + file.getFullPathName() + " could not be read (" + why
                                  + "); it was set aside as " + damaged.getFileName() + " and the defaults are used");
    else
        juce::Logger::writeToLog ("KELDARO: the settings file " + file.getFullPathName() + " could not be read (" + why
                                  + ") nor set aside; the defaults are used");
}

SettingsFile::Values SettingsFile::currentValues() const
{
    const juce::ScopedLock sl (getLock());
    Values values;
    const auto& all = const_cast<SettingsFile*> (this)->getAllProperties();

    for (int i = 0; i < all.size(); ++i)
        values[all.getAllKeys()[i]] = all.getAllValues()[i];

    return values;
}

void SettingsFile::replaceValues (const Values& values)
{
    const juce::ScopedLock sl (getLock());
    auto& all = getAllProperties();
    all.clear();
    all.addMap (values);
}

bool SettingsFile::write (const Values& values) const
{
    juce::XmlElement root ("PROPERTIES");

    // Put in from the end, each at the front: juce::XmlElement appends by walking its list.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
    {
        auto value = std::make_unique<juce::XmlElement> ("VALUE");
        value->setAttribute ("name", it->first);

        // As JUCE's properties file writes it, a value that is XML becomes a child element.
        auto xml = it->second.trimStart().startsWithChar ('<') ? GuardedXmlReader::parse (it->second, options.limits)
                                                              : GuardedXmlReader::Result {};

        if (xml)
            value->addChildElement (xml.element.release());
        else
            value->setAttribute ("val", it->second);

        root.prependChildElement (value.release());
    }

    // A temporary file beside it, then moved over it.
    return root.writeTo (file, {});
}
} // namespace keldaro::platform

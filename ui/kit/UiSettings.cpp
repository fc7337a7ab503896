/*
 * Reads and writes the interface settings as keyed values of one settings file, with a default
 * given at each read for a key that is not set. Favourites are the exception: they are also held
 * as a list in memory, which lookups use without going to the file. A toggle changes that list
 * first and then stores it whole, joined with line feeds. When the file's values are replaced, the
 * list is read again from them.
 */
#include "ui/kit/UiSettings.h"

#include "ui/translation/Translation.h"
#include "ui/kit/Palette.h"

#include <set>

namespace keldaro
{
namespace
{
// The stored favourites as names, without empty or blank lines.
juce::StringArray favouriteNames (const juce::String& stored)
{
    // Trimming only decides whether a line is blank; a kept name retains its outer spaces, so it
    // still matches exactly.
    juce::StringArray names;

    for (const auto& name : juce::StringArray::fromTokens (stored, "\n", {}))
        if (name.trim().isNotEmpty())
            names.add (name);

    return names;
}
} // namespace

UiSettings::UiSettings()
    : file (std::make_unique<platform::SettingsFile> (platform::settingsFile(), platform::SettingsFile::Options {}))
{
    file->setMerge ("favourites", mergeFavourites);
    file->onValuesReplaced = [this] { readFavourites(); };
    readFavourites();
}

void UiSettings::readFavourites()
{
    favourites = favouriteNames (file->getValue ("favourites"));
}

// With base A, B, mine B, C and theirs A, B, D, the result is B, D, C: A was unmarked here, D was
// marked there, C is new here.
juce::String UiSettings::mergeFavourites (const juce::String& base, const juce::String& mine, const juce::String& theirs)
{
    const auto before = favouriteNames (base);
    const auto here = favouriteNames (mine);
    const std::set<juce::String> beforeSet (before.begin(), before.end());
    const std::set<juce::String> hereSet (here.begin(), here.end());

    std::set<juce::String> inResult;
    juce::StringArray result;

    for (const auto& name : favouriteNames (theirs))
    {
        // Absence here is not enough to drop a name: one that is missing from base too was marked
        // there and has to stay.
        const auto unmarkedHere = beforeSet.count (name) != 0 && hereSet.count (name) == 0;

        if (! unmarkedHere && inResult.insert (name).second)
            result.add (name);
    }

    // A name in both base and mine but not in theirs was unmarked there, so it is not added back.
    for (const auto& name : here)
        if (beforeSet.count (name) == 0 && inResult.insert (name).second)
            result.add (name);

    return result.joinIntoString ("\n");
}

UiSettings::~UiSettings()
{
    // The file writes what is still pending as it goes, after the list here has gone.
    file->onValuesReplaced = nullptr;
}

std::shared_ptr<UiSettings> UiSettings::getShared()
{
    static struct
    {
        juce::SpinLock lock;
        // Weak, so that this static does not keep the settings alive after their last holder.
        std::weak_ptr<UiSettings> instance;
    } holder;

    // Held across both the lookup and the creation, so two threads cannot each create an instance.
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto existing = holder.instance.lock())
        return existing;

    auto created = std::make_shared<UiSettings>();
    holder.instance = created;
    return created;
}

juce::String UiSettings::getLanguage() const
{
    return file->getValue ("language", systemLanguageCode());
}

void UiSettings::setLanguage (const juce::String& code)
{
    if (code.isEmpty())
        file->removeValue ("language");
    else
        file->setValue ("language", code);
}

int UiSettings::getSkin() const
{
    // applyTheme does not check its index; with one theme, a stored 5 or -1 gives 0.
    return juce::jlimit (0, themeCount - 1, file->getIntValue ("skin", 0));
}

bool UiSettings::takeMicrophoneHint()
{
    if (file->getBoolValue ("microphoneHintShown", false))
        return false;

    file->setValue ("microphoneHintShown", true);
    return true;
}

bool UiSettings::isMicrophoneOn() const           { return file->getBoolValue ("microphoneOn", true); }
void UiSettings::setMicrophoneOn (bool on)        { file->setValue ("microphoneOn", on); }

int UiSettings::getRecordFormat() const           { return file->getIntValue ("recordFormat", 0); }
void UiSettings::setRecordFormat (int format)     { file->setValue ("recordFormat", format); }

juce::String UiSettings::getModuleLayout() const  { return file->getValue ("moduleLayout", defaultModuleLayout); }
void UiSettings::setModuleLayout (const juce::String& layout) { file->setValue ("moduleLayout", layout); }

bool UiSettings::isPresetPanelOpen() const        { return file->getBoolValue ("presetPanel", true); }
void UiSettings::setPresetPanelOpen (bool open)   { file->setValue ("presetPanel", open); }

bool UiSettings::isFavourite (const juce::String& name) const
{
    return favourites.contains (name, false);
}

void UiSettings::toggleFavourite (const juce::String& name)
{
    // removeString takes out every equal entry, so a name stored twice is unmarked by one toggle.
    if (favourites.contains (name, false))
        favourites.removeString (name, false);
    else
        favourites.add (name);

    file->setValue ("favourites", favourites.joinIntoString ("\n"));
}
} // namespace keldaro

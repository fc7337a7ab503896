/*
 * Keeps the interface's choices as named values in one properties file. The getters read that file
 * on each call and supply the default themselves, so a missing key needs no preparation.
 * Favourites work differently: the constructor splits them into a list once, and each toggle
 * changes the list and writes it back whole.
 */
#include "ui/kit/UiSettings.h"

#include "platform/SettingsFile.h"
#include "ui/translation/Translation.h"
#include "ui/kit/Palette.h"

namespace keldaro
{
juce::PropertiesFile::Options UiSettings::fileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KELDARO";
    options.filenameSuffix = ".settings";
    options.folderName = "QUORVENTALISMAR/KELDARO";
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

UiSettings::UiSettings()
    // JUCE's own choice of file for these options would not be under ~/.config on Linux, so the
    // file is named explicitly.
    : file (std::make_unique<juce::PropertiesFile> (platform::settingsFile(), fileOptions()))
{
    favourites = juce::StringArray::fromTokens (file->getValue ("favourites"), "\n", {});

    // Runs from the end because remove moves the later entries down; counting up would skip the
    // one that slides into the gap.
    for (int i = favourites.size(); --i >= 0;)
        if (favourites[i].trim().isEmpty())
            favourites.remove (i);
}

UiSettings::~UiSettings() = default;

std::shared_ptr<UiSettings> UiSettings::getShared()
{
    // Holds only a weak pointer, so this static does not keep the store alive. Once the last
    // holder lets go, the next call builds a new one from the file.
    static struct
    {
        juce::SpinLock lock;
        std::weak_ptr<UiSettings> instance;
    } holder;

    // Held through the construction below, so two threads asking first at the same moment cannot
    // each create a store.
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto existing = holder.instance.lock())
        return existing;

    auto created = std::make_shared<UiSettings>();
    holder.instance = created;
    return created;
}

juce::String UiSettings::getLanguage() const
{
    // The system language is looked up on each call, even when a stored value wins.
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
    // While themeCount is 1 both limits are 0, so the result is 0 whatever is stored.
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
    if (favourites.contains (name, false))
        favourites.removeString (name, false);
    else
        favourites.add (name);

    // A line feed separates the names, as the constructor expects, so a name has to be a single
    // line.
    file->setValue ("favourites", favourites.joinIntoString ("\n"));
}
} // namespace keldaro

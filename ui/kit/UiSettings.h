#pragma once

#include "platform/SettingsFile.h"

#include <memory>

namespace keldaro
{
// The interface's small persistent store: language, favourite presets, the microphone state
// and hint, the recording format, the module layout and whether the preset panel is open.
// One object is shared by everything that holds it (getShared) and lives as long as its last
// holder; its settings file (platform::SettingsFile) writes changes 3 s after the last one and
// when it is destroyed. A damaged file is set aside and the defaults are used. Another program
// with the same home folder may change the file meanwhile: a favourite marked or unmarked
// there, or a setting changed there, is kept when this one writes, and taken in here.
// Message thread only, except getShared.
class UiSettings
{
public:
    UiSettings();
    ~UiSettings();

    // The shared instance, created on demand. Safe from any thread.
    static std::shared_ptr<UiSettings> getShared();

    // "language": a language code; the system language when not set. An empty code removes it.
    juce::String getLanguage() const;
    void setLanguage (const juce::String& code);

    // "skin", clamped to the themes that exist.
    int getSkin() const;

    // True only the first time it is asked, ever: it then stores "microphoneHintShown".
    bool takeMicrophoneHint();

    bool isMicrophoneOn() const;
    void setMicrophoneOn (bool on);

    // 0 WAV, 1 FLAC, 2 Ogg Vorbis.
    int getRecordFormat() const;
    void setRecordFormat (int format);

    // One "id:1" or "id:0" item per module card, joined with ",". Until one is stored, and
    // after "Reset Module Layout": both cards open, De-ess first.
    static constexpr const char* defaultModuleLayout = "deess:1,advanced:1";
    juce::String getModuleLayout() const;
    void setModuleLayout (const juce::String& layout);

    bool isPresetPanelOpen() const;
    void setPresetPanelOpen (bool open);

    // Favourite preset names, compared case-sensitively.
    bool isFavourite (const juce::String& name) const;
    void toggleFavourite (const juce::String& name);

    std::unique_ptr<platform::SettingsFile> file;
    juce::StringArray favourites;

    // The favourites after a change from `base` to `mine` here and to `theirs` in the file
    // (all three as stored: names joined with line feeds): what the file holds, less what was
    // unmarked here, then what was marked here.
    static juce::String mergeFavourites (const juce::String& base, const juce::String& mine, const juce::String& theirs);

private:
    void readFavourites();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiSettings)
};
} // namespace keldaro

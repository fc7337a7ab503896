#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace keldaro
{
// The interface's small persistent store: language, favourite presets, the microphone state
// and hint, the recording format, the module layout and whether the preset panel is open.
// One object is shared by everything that holds it (getShared) and lives as long as its last
// holder; its properties file writes changes 3 s after the last one and when it is destroyed.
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

    std::unique_ptr<juce::PropertiesFile> file;
    juce::StringArray favourites;

    static juce::PropertiesFile::Options fileOptions();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UiSettings)
};
} // namespace keldaro

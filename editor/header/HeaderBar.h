#pragma once

#include "editor/widgets/ActivityLed.h"
#include "editor/widgets/IconButton.h"
#include "editor/widgets/Logo.h"
#include "ui/kit/Animated.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace keldaro
{
class KeldaroAudioProcessor;
class PresetManager;
class UiSettings;

// The strip across the top of the window: the preset panel button, the logo, the preset group
// (previous, the preset name that opens the preset menu, favourite, next), save, the A/B
// compare and copy, Init, undo and redo, the "IN" and "ESS" lamps, settings, the user guide
// and bypass. Laid out in its own 1392 x 62 units; its tick shows the current preset, its
// modified mark, bypass, the compare side, the undo state and the lamps, repainting only what
// changed. Message thread only.
class HeaderBar : public juce::Component,
                  public Animated
{
public:
    explicit HeaderBar (KeldaroAudioProcessor& processor);
    ~HeaderBar() override;

    // Opens the dialog that saves the current settings as a user preset, its name field holding
    // the suggested name (or initialName), focused and selected. A name that an existing user
    // preset's file already has is saved only after the user answers Replace; Cancel opens the
    // dialog again with the name as it was typed.
    void savePreset();
    void savePreset (const juce::String& initialName);

    // The name of the user preset that saving under this name would replace; empty when none
    // would (no file of that name, or a name that saves nothing).
    juce::String presetReplacedBy (const juce::String& name) const;

    // The name the save dialog suggests: a factory preset's name (Init's too) followed by
    // " Copy", a user preset's own name (so that accepting it saves over that preset), or the
    // current name unchanged when the settings belong to no entry.
    juce::String suggestedPresetName() const;

    // Saves a user preset of this name; on failure shows the message naming the user preset
    // folder. The preset manager trims the name, keeps its first 64 characters and makes a
    // legal file name of it inside that folder.
    bool savePresetNamed (const juce::String& name);

    // The preset menu as it would open now: factory categories as sub-menus (a category of one
    // preset, such as Init, as a plain item), the user presets, Save As and Rescan.
    juce::PopupMenu buildPresetMenu() const;

    // What a result of the preset menu does. shownNames are the names of the list the menu was
    // built from: an entry that no longer carries the name it was shown with (the list changed
    // while the menu was open) is not loaded.
    void handlePresetMenuResult (int result, const juce::StringArray& shownNames);

    void tick() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int saveAsResult = 10001;
    static constexpr int rescanResult = 10002;

    std::function<void (juce::Component*)> onShowSettings;
    std::function<void()> onTogglePresetPanel;
    std::function<void()> onShowGuide;

    KeldaroAudioProcessor& processor;
    PresetManager& presetManager;
    std::shared_ptr<UiSettings> settings;

    Logo logo;
    IconButton presetPanelButton;
    IconButton previousButton;
    IconButton nextButton;
    IconButton favouriteButton;
    IconButton saveButton;
    IconButton initButton;
    IconButton undoButton;
    IconButton redoButton;
    IconButton settingsButton;
    IconButton guideButton;
    IconButton bypassButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    juce::TextButton presetButton;
    juce::TextButton compareButton;
    juce::TextButton copyButton;
    ActivityLed inputLed;
    ActivityLed sibilanceLed;

    juce::Rectangle<int> presetArea;
    juce::String shownName;
    bool shownDirty = false;
    bool shownBypass = false;

private:
    void showPresetMenu();
    void savePresetFromDialog (int result, juce::AlertWindow& dialog);
    void askToReplace (const juce::String& name, const juce::String& replacedName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace keldaro

#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace keldaro
{
class DeviceWatch;

// The program's main window: JUCE's standalone window (its holder, audio device, "Options"
// menu and settings dialog), except that it never shows the wrapper's own "Audio input is
// muted" bar. The source bar says so itself, and the bar would grow the window by its height
// and move the whole interface under the pointer whenever the microphone is switched off. A
// device that stops by itself (its JACK server gone) is closed, so that it can be chosen again.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    // juce::Component
    void childrenChanged() override;

private:
    // The content component listens to the holder's mute value to show its bar. The holder is
    // given a value of its own, with the same state, so that the content never hears of the
    // mute again; the content's copy is set to "not muted" at once, which hides the bar.
    void detachContentFromMute();

    // Null again once that content is gone.
    juce::Component::SafePointer<juce::Component> detachedContent;

    // Watches the holder's device manager; goes before the holder does.
    std::unique_ptr<DeviceWatch> deviceWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace keldaro

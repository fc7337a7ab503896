#pragma once

#include "editor/bridge/StandaloneBridge.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace keldaro
{
// What the source bar asks of the world outside itself: the dialogs it opens, the standalone
// wrapper's audio services and the clock that names recordings. The defaults are the real
// ones; an empty dialog function means JUCE's own dialog, opened by the bar. Tests put their
// own functions here, so that no dialog opens and no wrapper is needed.
struct SourceBarServices
{
    // An open or save dialog, as the bar asks for it.
    struct ChooserRequest
    {
        juce::String title;
        juce::File initialLocation;   // a folder, or the file a save dialog proposes
        juce::String patterns;        // "*.wav;*.flac"
        int flags = 0;                // juce::FileBrowserComponent flags
    };

    using ChooserDone = std::function<void (const juce::File& chosen)>;

    // Shows the dialog and calls done once with the chosen file, or with an empty file when the
    // user cancelled. done may be called after the bar is gone: it then does nothing.
    std::function<void (const ChooserRequest& request, ChooserDone done)> chooseFile;

    // A box with a title, a text and one "OK" button.
    std::function<void (const juce::String& title, const juce::String& text)> showMessage;

    // A question with a confirming button and "Cancel"; done (true) when the user confirmed.
    std::function<void (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                        std::function<void (bool confirmed)> done)> askToConfirm;

    // The standalone wrapper.
    std::function<bool()> isStandalone = &keldaro::isStandalone;
    std::function<bool()> isAudioDeviceRunning = &keldaro::isAudioDeviceRunning;
    std::function<bool()> isJackAudioDevice = &keldaro::isJackAudioDevice;
    std::function<bool()> hasActiveAudioInput = &keldaro::hasActiveAudioInput;
    std::function<bool()> isAudioInputEnabled = &keldaro::isAudioInputEnabled;
    std::function<void (bool)> setAudioInputEnabled = &keldaro::setAudioInputEnabled;
    std::function<void()> openAudioSettings = &keldaro::openAudioSettings;
    std::function<juce::String()> describeAudioDevice = &keldaro::describeAudioDevice;

    // The local time a recording is named after.
    std::function<juce::Time()> now = &juce::Time::getCurrentTime;
};
} // namespace keldaro

#pragma once

#include "editor/source/SourceBarServices.h"
#include "editor/widgets/IconButton.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "ui/kit/Animated.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace keldaro
{
class FilePlayer;
class OfflineRenderer;
class Recorder;
class ScopeHistory;
class UiSettings;

// The strip along the bottom of the window: live input or an audio file, the microphone, the
// file transport (open, play/pause, stop, loop), recording, the file area (the opened file's
// waveform with its play line, or the live input's level history), export, the audio device's
// line and the "Audio Settings" button. Status messages (hints, export progress, results) show
// in an overlay on the file area or in message boxes.
//
// It works on the processor's file player and recorder, which only the standalone program's
// live instance has: without them the bar is built empty, takes no clicks and draws nothing.
// Message thread only.
class SourceBar : public juce::Component,
                  public Animated
{
public:
    // The editor's renderer runs the exports; the bar only starts, shows and cancels them.
    SourceBar (KeldaroAudioProcessor& processor, const ScopeHistory& scopeHistory, OfflineRenderer& renderer,
               SourceBarServices services = {});
    ~SourceBar() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void tick() override;

    // Play or pause the opened file (the play button, Space); without a file, the open dialog.
    // From live input it switches to the file first.
    void togglePlayback();

    // Start a recording of what is heard, or stop the running one (the record button, R).
    void toggleRecording();

    // Opens the file as the input source and starts it; a file that cannot be opened is
    // reported in a box titled "Cannot open file" and changes nothing. A file that can no longer
    // be read while it plays is reported in a box titled "Cannot play file", and stops.
    bool openFile (const juce::File& file);

    // Whether the file's extension is one the file player opens (the window's file drop asks
    // this before openFile). False without a file player.
    bool isSupportedFile (const juce::File& file) const;

    // An information box with the title, the text and "OK" (or the services' own message).
    void showMessage (const juce::String& title, const juce::String& text);

    // "KELDARO" in the user's Music folder; when there is no Music folder, "Music/KELDARO" in
    // the home folder, to be created by the first recording. An empty file when neither can
    // exist (no home folder, or a "Music" there that is not a folder). Never created here.
    static juce::File getRecordingsFolder();

    // "m:ss" of whole seconds, minutes not wrapped into hours; negative times give 0:00.
    static juce::String formatTime (double seconds);

    // The stored "recordFormat" as the recorder's format: below 0 is WAV, above 2 Ogg Vorbis.
    static int clampRecordFormat (int storedFormat) noexcept;

    // "KELDARO 2026-03-02 14-03-09.wav": the time to the second, the extension of the format.
    static juce::String recordingFileName (juce::Time startTime, int storedFormat);

    // Beside the source: its name without the extension, then " (KELDARO).wav".
    static juce::File defaultExportTarget (const juce::File& source);

    // What the bar shows (for the editor's tests and diagnostics).
    juce::Rectangle<int> getFileArea() const noexcept { return fileArea; }
    juce::Rectangle<int> getDeviceArea() const noexcept { return deviceArea; }
    const juce::String& getStatusMessage() const noexcept { return statusMessage; }
    int getMessageTicks() const noexcept { return messageTicks; }
    const juce::String& getDeviceText() const noexcept { return deviceText; }
    bool isMicrophoneShownOn() const noexcept { return micEnabled; }
    bool isInputShownActive() const noexcept { return inputActive; }
    bool isDeviceShownRunning() const noexcept { return deviceRunning; }
    int getSilentTicks() const noexcept { return silentTicks; }
    const juce::AudioThumbnail* getThumbnail() const noexcept { return thumbnail.get(); }

    // The opened file's play position and length in seconds, as the file view shows them: the
    // transport's, or the file's own length at its start while no device has prepared the
    // transport. Zero without a file.
    struct FileTimes
    {
        double position = 0.0;
        double length = 0.0;
    };

    FileTimes getFileTimes() const;

    // The overlay's text as paint draws it now: the export's progress while it runs, else the
    // status message; empty when there is no overlay.
    juce::String getOverlayText() const;

    // The drop zone's text in the interface language, listing the formats that open.
    juce::String dropZoneText() const;

    // The hint over the live view, in the interface language: no running device, no active
    // input (in JACK: nothing connected to the program's inputs), or the microphone off; empty
    // when the input is heard.
    juce::String liveInputHint() const;

    // Why R and the record button would start nothing now, in the interface language: no
    // running device, or a rate at which the sound passes unchanged and nothing is recorded.
    // Empty when a recording can start.
    juce::String recordingRefusal() const;

    // Columns of the live level history and the ticks of the record button's blinking.
    static constexpr int historyLength = 240;
    static constexpr int blinkPeriodTicks = 30;
    static constexpr int blinkLitTicks = 20;
    static constexpr int deviceRefreshTicks = 15;
    static constexpr int savedMessageTicks = 150;
    static constexpr int hintTicks = 300;
    static constexpr int levelWindowSamples = 1470;
    // The text column right of the waveform.
    static constexpr int textColumnWidth = 92;

private:
    KeldaroAudioProcessor& processor;
    const ScopeHistory& scopeHistory;
    OfflineRenderer& renderer;
    FilePlayer* filePlayer = nullptr;
    Recorder* recorder = nullptr;
    std::shared_ptr<UiSettings> uiSettings;
    SourceBarServices services;

public:
    // The bar's buttons, for the editor's tests: click them or read their state.
    juce::TextButton liveButton { "Live input" };
    juce::TextButton fileButton { "Audio file" };
    IconButton openButton;
    IconButton playButton;
    IconButton stopButton;
    IconButton loopButton;
    IconButton micButton;
    IconButton recordButton;
    IconButton exportButton;
    juce::TextButton audioSettingsButton { "Audio Settings" };

private:
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Rectangle<int> fileArea;
    juce::Rectangle<int> deviceArea;
    juce::String statusMessage;
    juce::String deviceText;
    juce::String dropZone;        // in the interface language, with the formats that open
    std::array<float, historyLength> levelHistory {};
    int levelHistoryIndex = 0;
    int messageTicks = 0;
    int blinkTicks = 0;
    int deviceCountdown = 0;
    int silentTicks = 0;
    bool micEnabled = true;
    bool inputActive = true;
    bool deviceRunning = true;
    bool jackDevice = false;

    bool hasLoadedFile() const noexcept;
    KeldaroAudioProcessor::InputSource currentSource() const noexcept;
    void setInputSource (KeldaroAudioProcessor::InputSource source);
    void seekToMouse (int x);
    void paintDropZone (juce::Graphics& g, juce::Rectangle<float> area);
    void paintInputStatus (juce::Graphics& g, juce::Rectangle<float> area);
    void paintOverlay (juce::Graphics& g);
    void paintRecordingBadge (juce::Graphics& g);

    // The device line's refresh: the device, its inputs, whether it runs; a recording under way
    // when the device has stopped or gone is stopped as R would stop it.
    void refreshDevice();

    void openFileChooser();

    // A recording whose file could not be written to its end (a full disk, the file-size
    // limit, a removed drive): the recorder has already closed the file with what fitted; the
    // bar says why and where the take is.
    void reportFailedRecording();

    void exportFile();
    void startExport (const juce::File& chosen, const juce::File& source);
    void beginExport (const juce::File& source, const juce::File& target);
    void exportFinished (bool ok, const juce::String& message);

    void launchChooser (const SourceBarServices::ChooserRequest& request, SourceBarServices::ChooserDone done);
    void askToConfirm (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                       std::function<void (bool)> done);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceBar)
};
} // namespace keldaro

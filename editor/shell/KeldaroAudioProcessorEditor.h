#pragma once

#include "editor/frame/Canvas.h"
#include "editor/source/SourceBarServices.h"
#include "editor/shell/EditorRules.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/feeds/MeterHistory.h"
#include "engine/feeds/ScopeHistory.h"
#include "engine/feeds/SpectrumAnalyser.h"
#include "platform/KeyboardState.h"
#include "ui/kit/CustomLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace keldaro
{
class AboutOverlay;
class DetectorPanel;
class HeaderBar;
class HelpOverlay;
class KeldaroAudioProcessor;
class LevelMeter;
class ModuleCard;
class ModuleRack;
class PresetBrowser;
class ReductionPanel;
class RibbonPanel;
class SourceBar;
class SpectrumPanel;
class UiSettings;
struct Animated;

// The program's window: the one component that fills the standalone window. It owns every part
// of the interface, the analysis that feeds the displays, the export thread and the look and
// feel, and runs the 33 ms clock that drives every display and bar. Everything is laid out once
// in the 1440 x 900 design space of its canvas, which it scales as a whole to the window's
// width; the backdrop is rendered again for the new pixel scale ten ticks after the last resize.
// A change of language or palette rebuilds the whole interface at the next tick. The settings
// menu, the keys (Space, R, Tab) and dropped audio files are handled here too. Message thread
// only.
class KeldaroAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::FileDragAndDropTarget,
                                    private juce::Timer
{
public:
    using Canvas = keldaro::Canvas;

    // services go to the source bar (its dialogs and message boxes, the wrapper's audio
    // services); the window's own message box about the recordings folder goes through their
    // showMessage too when it is set. The defaults are the real ones.
    explicit KeldaroAudioProcessorEditor (KeldaroAudioProcessor& processor, SourceBarServices services = {});
    ~KeldaroAudioProcessorEditor() override;

    // juce::Component
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // One tick of the clock (the timer calls it every 33 ms; tests call it directly).
    void timerCallback() override;

    // The pixel scale the backdrop is rendered at for the current width and the main display.
    float getRenderScale() const;

    // Throws the whole interface away and builds it again (language or palette changed).
    void rebuildInterface();

    // The spectrum analyser's tap: appends the dry samples it pulled to the scope history.
    void pushScopeSamples (const float* samples, int numSamples) noexcept;

    // The settings menu at the given component (the header bar's settings button), and what
    // one of its results does (0: the menu was dismissed).
    void showSettingsMenu (juce::Component* target);
    void handleSettingsMenuResult (int itemId);
    shell::SettingsMenuState getSettingsMenuState() const;

    // The window content becomes 1440 x 900 times scale.
    void setInterfaceScale (float scale);

    // Shows or hides the preset panel and stores the choice.
    void togglePresetPanel();

    // Asked whether a key is held now (the R latch's release), and whether no key of the
    // keyboard map carries that name, so that no answer for it can be trusted. By default the
    // X server's own account of the keys: a held key's automatic repeat sends releases that
    // JUCE does not always tell from the real one, but the key stays held there.
    std::function<bool (int keyCode)> isKeyDown = [] (int keyCode) { return platform::keySymbolHeld (keyCode); };
    std::function<bool (int keyCode)> isKeyMissing = [] (int keyCode) { return platform::keySymbolMissingFromKeyboard (keyCode); };

    // What the window shows, for tests and diagnostics.
    Canvas& getCanvas() noexcept { return canvas; }
    HeaderBar* getHeaderBar() const noexcept { return headerBar.get(); }
    PresetBrowser* getPresetBrowser() const noexcept { return presetBrowser.get(); }
    SpectrumPanel* getSpectrumPanel() const noexcept { return spectrumPanel.get(); }
    RibbonPanel* getRibbonPanel() const noexcept { return ribbonPanel.get(); }
    ReductionPanel* getReductionPanel() const noexcept { return reductionPanel.get(); }
    DetectorPanel* getDetectorPanel() const noexcept { return detectorPanel.get(); }
    SourceBar* getSourceBar() const noexcept { return sourceBar.get(); }
    LevelMeter* getInputMeter() const noexcept { return inputMeter.get(); }
    LevelMeter* getOutputMeter() const noexcept { return outputMeter.get(); }
    HelpOverlay* getHelpOverlay() const noexcept { return helpOverlay.get(); }
    AboutOverlay* getAboutOverlay() const noexcept { return aboutOverlay.get(); }
    ModuleRack* getModuleRack() const noexcept { return moduleRack.get(); }
    ModuleCard* getCard (int index) const noexcept;
    // The control of a parameter; null for an id without one.
    juce::Component* getControl (const juce::String& parameterId) const;
    const std::vector<std::unique_ptr<juce::Component>>& getControls() const noexcept { return controls; }
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }
    const std::vector<Animated*>& getAnimatedDisplays() const noexcept { return animatedDisplays; }
    const std::vector<Animated*>& getAnimatedBars() const noexcept { return animatedBars; }
    bool isPresetPanelOpen() const noexcept { return presetPanelOpen; }
    bool isRecordKeyHeld() const noexcept { return recordKeyHeld; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }
    bool isBypassShown() const noexcept { return bypassShown; }
    int getRenderCountdown() const noexcept { return renderCountdown; }
    const ScopeHistory& getScopeHistory() const noexcept { return scopeHistory; }
    const SpectrumAnalyser& getSpectrumAnalyser() const noexcept { return spectrumAnalyser; }
    const MeterHistory& getMeterHistory() const noexcept { return meterHistory; }
    OfflineRenderer& getExportRenderer() noexcept { return exportRenderer; }
    juce::Component* getKeyListenerWindow() const noexcept { return keyListenerWindow.get(); }

private:
    // Hands the keys that reach the top-level window unused to the editor.
    class WindowKeys : public juce::KeyListener
    {
    public:
        explicit WindowKeys (KeldaroAudioProcessorEditor* e) : owner (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
        bool keyStateChanged (bool isKeyDown, juce::Component*) override;

    private:
        KeldaroAudioProcessorEditor* owner;
    };

    // Any click in the window turns the focus frames off.
    class MouseEndsFocusFrames : public juce::MouseListener
    {
    public:
        explicit MouseEndsFocusFrames (KeldaroAudioProcessorEditor* e) : owner (e) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        KeldaroAudioProcessorEditor* owner;
    };

    // While the guide or About lies over the window, the keyboard focus is theirs.
    class OverlaysKeepTheFocus : public juce::FocusChangeListener
    {
    public:
        explicit OverlaysKeepTheFocus (KeldaroAudioProcessorEditor* e) : owner (e) {}
        void globalFocusChanged (juce::Component* focused) override;

    private:
        KeldaroAudioProcessorEditor* owner;
    };

    // The interface (KeldaroAudioProcessorEditorAssembly.cpp).
    void buildInterface();
    void layoutSections();
    void layoutDeEssSection (juce::Rectangle<int> cardBounds);
    void layoutAdvancedSection (juce::Rectangle<int> cardBounds);
    juce::Component* addKnob (const juce::String& parameterId, const juce::String& caption, int knobSize,
                              const juce::String& tooltip, std::function<juce::String (double)> valueToText);
    void addControl (const juce::String& parameterId, std::unique_ptr<juce::Component> control);
    void setControlBounds (const juce::String& parameterId, juce::Rectangle<int> bounds);
    void paintCardBackground (juce::Graphics& g, ModuleCard& card, bool dragged);

    // The clock's steps.
    void updateBanner (bool deviceRunning, bool bypassOn);
    void updateCardSummaries();
    bool isHiddenOrMinimised() const;
    void releaseRecordLatchWithoutFocus();
    // The guide and About, and the one of them that lies over the window now (null for none).
    std::array<juce::Component*, 2> overlays() const noexcept;
    juce::Component* shownOverlay() const noexcept;
    void closeOverlays();

    // The settings menu's actions.
    void toggleTooltips();
    void openFolder (const juce::File& folder);
    void showRecordingsFolderMessage();
    void resetModuleLayout();

    // Members in the order they are built; they are destroyed the other way round.
    KeldaroAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    std::shared_ptr<UiSettings> settings;
    CustomLookAndFeel lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    OfflineRenderer exportRenderer;
    Canvas canvas;
    juce::Component* currentHost = nullptr;
    ScopeHistory scopeHistory;
    SpectrumAnalyser spectrumAnalyser;
    MeterHistory meterHistory;
    std::unique_ptr<HeaderBar> headerBar;
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<SpectrumPanel> spectrumPanel;
    std::unique_ptr<RibbonPanel> ribbonPanel;
    std::unique_ptr<ReductionPanel> reductionPanel;
    std::unique_ptr<DetectorPanel> detectorPanel;
    std::unique_ptr<SourceBar> sourceBar;
    std::unique_ptr<LevelMeter> inputMeter;
    std::unique_ptr<LevelMeter> outputMeter;
    bool recordKeyHeld = false;
    WindowKeys windowKeys { this };
    juce::WeakReference<juce::Component> keyListenerWindow;
    MouseEndsFocusFrames mouseEndsFocusFrames { this };
    OverlaysKeepTheFocus overlaysKeepTheFocus { this };
    std::unique_ptr<HelpOverlay> helpOverlay;
    std::unique_ptr<AboutOverlay> aboutOverlay;
    std::unique_ptr<ModuleRack> moduleRack;
    std::array<std::unique_ptr<ModuleCard>, 2> cards;
    std::vector<std::unique_ptr<juce::Component>> controls;
    std::map<juce::String, juce::Component*> controlsById;
    std::vector<Animated*> animatedDisplays;
    std::vector<Animated*> animatedBars;
    bool presetPanelOpen = true;
    bool dropHighlight = false;
    bool bypassShown = false;
    juce::uint32 seenThemeChange = 0;
    unsigned seenLanguageChange = 0;
    int renderCountdown = 0;

    // What the clock reads and last showed. The raw values are looked up once.
    SourceBarServices sourceBarServices;
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* listenValue = nullptr;
    std::atomic<float>* rangeValue = nullptr;
    std::atomic<float>* ratioValue = nullptr;
    shell::Banner shownBanner = shell::Banner::none;
    float summarisedRange = std::numeric_limits<float>::quiet_NaN();
    float summarisedRatio = std::numeric_limits<float>::quiet_NaN();
    // The key code that latched recording, and whether the window had the focus then.
    int recordKeyCode = 0;
    bool recordLatchedWithFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeldaroAudioProcessorEditor)
};
} // namespace keldaro

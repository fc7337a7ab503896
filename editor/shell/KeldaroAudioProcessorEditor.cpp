// The window itself: construction and destruction, the clock, scaling and rebuilding, and the
// editor's own painting. The interface it builds is in KeldaroAudioProcessorEditorAssembly.cpp,
// the menu, keys and file drop in KeldaroAudioProcessorEditorInput.cpp.
#include "editor/shell/KeldaroAudioProcessorEditor.h"

#include "editor/browser/PresetBrowser.h"
#include "editor/header/HeaderBar.h"
#include "editor/overlays/AboutOverlay.h"
#include "editor/overlays/HelpOverlay.h"
#include "editor/rack/ModuleCard.h"
#include "editor/rack/ModuleRack.h"
#include "editor/source/SourceBar.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "ui/displays/DetectorPanel.h"
#include "ui/displays/LevelMeter.h"
#include "ui/displays/ReductionPanel.h"
#include "ui/displays/RibbonPanel.h"
#include "ui/displays/SpectrumPanel.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <cmath>

namespace keldaro
{
namespace
{
    constexpr float outlineInset = 4.0f;
    constexpr float outlineCornerRadius = 18.0f;
    constexpr float outlineThickness = 3.0f;
    constexpr int bannerBandHeight = 40;
    constexpr const char* sibilanceSectionTitle = "Sibilance";
} // namespace

KeldaroAudioProcessorEditor::KeldaroAudioProcessorEditor (KeldaroAudioProcessor& p, SourceBarServices services)
    : juce::AudioProcessorEditor (p),
      processor (p),
      apvts (p.apvts),
      settings (UiSettings::getShared()),
      sourceBarServices (std::move (services))
{
    currentHost = &canvas;

    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, shell::tooltipDelayMilliseconds);

    // The look and feel has just settled the theme and the language: the first tick must not
    // take that for a change.
    seenThemeChange = themeChangeCounter;
    seenLanguageChange = languageChangeCounter;

    presetPanelOpen = settings->isPresetPanelOpen();

    bypassValue = apvts.getRawParameterValue (ParamIDs::bypass);
    listenValue = apvts.getRawParameterValue (ParamIDs::listen);
    rangeValue = apvts.getRawParameterValue (ParamIDs::range);
    ratioValue = apvts.getRawParameterValue (ParamIDs::ratio);
    jassert (bypassValue != nullptr && listenValue != nullptr && rangeValue != nullptr && ratioValue != nullptr);

    spectrumAnalyser.sampleTap = [this] (const float* samples, int numSamples) { pushScopeSamples (samples, numSamples); };

    addAndMakeVisible (canvas);
    canvas.setBounds (0, 0, designWidth, designHeight);
    canvas.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    canvas.setOpaque (true);

    buildInterface();
    layoutSections();

    addMouseListener (&mouseEndsFocusFrames, true);
    juce::Desktop::getInstance().addFocusChangeListener (&overlaysKeepTheFocus);

    setResizable (true, true);
    setResizeLimits (shell::minimumWidth, shell::minimumHeight, shell::maximumWidth, shell::maximumHeight);
    getConstrainer()->setFixedAspectRatio (shell::aspectRatio);
    setSize (shell::initialWidth, shell::initialHeight);

    canvas.setRenderScale (getRenderScale());
    startTimer (shell::clockPeriodMilliseconds);
}

KeldaroAudioProcessorEditor::~KeldaroAudioProcessorEditor()
{
    if (auto* window = keyListenerWindow.get())
        window->removeKeyListener (&windowKeys);

    removeMouseListener (&mouseEndsFocusFrames);
    juce::Desktop::getInstance().removeFocusChangeListener (&overlaysKeepTheFocus);
    stopTimer();
    setLookAndFeel (nullptr);

    // The rest goes in reverse order of declaration: the controls before the cards that hold
    // them, the cards before the rack, every component before the canvas, the export thread
    // (which stops a running export) before the look and feel.
}

//==============================================================================
void KeldaroAudioProcessorEditor::resized()
{
    canvas.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));
    renderCountdown = shell::renderDelayTicks;
}

float KeldaroAudioProcessorEditor::getRenderScale() const
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto displayScale = display != nullptr ? (float) display->scale : 1.0f;
    return shell::renderScaleFor (getWidth(), displayScale);
}

void KeldaroAudioProcessorEditor::pushScopeSamples (const float* samples, int numSamples) noexcept
{
    scopeHistory.push (samples, numSamples);
}

//==============================================================================
void KeldaroAudioProcessorEditor::timerCallback()
{
    if (themeChangeCounter != seenThemeChange || languageChangeCounter != seenLanguageChange)
    {
        seenThemeChange = themeChangeCounter;
        seenLanguageChange = languageChangeCounter;
        rebuildInterface();
    }

    if (renderCountdown > 0 && --renderCountdown == 0)
    {
        const auto wanted = getRenderScale();

        if (shell::renderScaleMoved (wanted, canvas.backdrop.scale))
            canvas.setRenderScale (wanted);
    }

    // The analysis keeps up even while nothing is drawn, so a restored window shows the present.
    spectrumAnalyser.pull (processor.dryFifo, processor.processedFifo, processor.getSampleRate());
    meterHistory.pull (processor.sibilanceMeter.frames);

    releaseRecordLatchWithoutFocus();

    if (isHiddenOrMinimised())
        return;

    // One answer per tick for everything that says whether a device runs.
    const auto deviceRunning = sourceBarServices.isAudioDeviceRunning();

    if (spectrumPanel != nullptr)
        spectrumPanel->deviceRunning = deviceRunning;

    if (reductionPanel != nullptr)
        reductionPanel->deviceRunning = deviceRunning;

    for (auto* display : animatedDisplays)
        display->tick();

    for (auto* bar : animatedBars)
        bar->tick();

    const bool bypassOn = bypassValue->load (std::memory_order_relaxed) > 0.5f;

    if (bypassOn != bypassShown)
    {
        bypassShown = bypassOn;
        repaint();
    }

    updateBanner (deviceRunning, bypassOn);
    updateCardSummaries();
}

bool KeldaroAudioProcessorEditor::isHiddenOrMinimised() const
{
    const auto* parent = getParentComponent();
    auto* peer = isOnDesktop() ? getPeer() : (parent != nullptr ? parent->getPeer() : nullptr);

    // Not on screen at all (no peer): the clock goes on, as it does for a window being built.
    return peer != nullptr && (peer->isMinimised() || ! isShowing());
}

void KeldaroAudioProcessorEditor::releaseRecordLatchWithoutFocus()
{
    // A release of R while another window has the focus never reaches this one: once the
    // window that had the focus when R was latched has lost it, the next press of R must
    // toggle again.
    if (! recordKeyHeld || ! recordLatchedWithFocus)
        return;

    if (auto* peer = getPeer(); peer == nullptr || ! peer->isFocused())
        recordKeyHeld = false;
}

void KeldaroAudioProcessorEditor::updateBanner (bool deviceRunning, bool bypassOn)
{
    const auto banner = shell::chooseBanner (deviceRunning, processor.engineReady.load(), bypassOn,
                                             listenValue->load (std::memory_order_relaxed));

    if (banner == shownBanner)
        return;

    shownBanner = banner;
    const auto text = tr (shell::bannerText (banner));
    const auto colour = shell::bannerColour (banner);

    for (auto& section : canvas.sections)
    {
        if (section.title != sibilanceSectionTitle)
            continue;

        if (section.banner == text && section.bannerColour == colour)
            continue;

        section.banner = text;
        section.bannerColour = colour;
        canvas.repaint (section.bounds.withHeight (bannerBandHeight));
    }
}

void KeldaroAudioProcessorEditor::updateCardSummaries()
{
    // The texts are made only when the values move, so a tick allocates nothing.
    const auto range = rangeValue->load (std::memory_order_relaxed);
    const auto ratio = ratioValue->load (std::memory_order_relaxed);

    if (range != summarisedRange && cards[0] != nullptr)
    {
        summarisedRange = range;
        cards[0]->setSummary (shell::rangeText (range));
    }

    if (ratio != summarisedRatio && cards[1] != nullptr)
    {
        summarisedRatio = ratio;
        cards[1]->setSummary (shell::ratioText (ratio));
    }
}

//==============================================================================
void KeldaroAudioProcessorEditor::rebuildInterface()
{
    if (moduleRack != nullptr)
        settings->setModuleLayout (moduleRack->getLayout());

    for (int i = canvas.getNumChildComponents(); --i >= 0;)
        canvas.removeChildComponent (i);

    animatedDisplays.clear();
    animatedBars.clear();
    controlsById.clear();
    controls.clear();

    const auto drop = [] (auto& pointer)
    {
        auto old = std::move (pointer); // the pointer is null before its object goes
        old.reset();
    };

    drop (headerBar);
    drop (presetBrowser);
    drop (spectrumPanel);
    drop (ribbonPanel);
    drop (reductionPanel);
    drop (detectorPanel);
    drop (sourceBar);
    drop (inputMeter);
    drop (outputMeter);
    drop (moduleRack);
    drop (cards[0]);
    drop (cards[1]);
    drop (helpOverlay);
    drop (aboutOverlay);

    currentHost = &canvas;

    lookAndFeel.applyColourScheme();
    sendLookAndFeelChange();

    buildInterface();
    layoutSections();
    canvas.setRenderScale (getRenderScale());
}

//==============================================================================
void KeldaroAudioProcessorEditor::paint (juce::Graphics& g)
{
    // JUCE paints a parent under a scaled child even where that child is opaque: the pixels the
    // canvas covers whole are left to it, so a full repaint does not fill the window twice.
    const auto covered = canvas.getBounds().toFloat().transformedBy (canvas.getTransform());
    const auto left = (int) std::ceil (covered.getX()), top = (int) std::ceil (covered.getY());
    const auto right = (int) std::floor (covered.getRight()), bottom = (int) std::floor (covered.getBottom());

    juce::Graphics::ScopedSaveState saved (g);

    if (canvas.isVisible() && canvas.isOpaque() && right > left && bottom > top)
        g.excludeClipRegion ({ left, top, right - left, bottom - top });

    g.fillAll (palette::background);
}

void KeldaroAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! dropHighlight && ! bypassShown)
        return;

    g.setColour (dropHighlight ? palette::accent : palette::alert);
    g.drawRoundedRectangle (outlineInset, outlineInset, juce::jmax ((float) getWidth() - 2.0f * outlineInset, 0.0f),
                            juce::jmax ((float) getHeight() - 2.0f * outlineInset, 0.0f), outlineCornerRadius,
                            outlineThickness);
}

//==============================================================================
ModuleCard* KeldaroAudioProcessorEditor::getCard (int index) const noexcept
{
    return index >= 0 && index < (int) cards.size() ? cards[(size_t) index].get() : nullptr;
}

juce::Component* KeldaroAudioProcessorEditor::getControl (const juce::String& parameterId) const
{
    const auto found = controlsById.find (parameterId);
    return found != controlsById.end() ? found->second : nullptr;
}
} // namespace keldaro

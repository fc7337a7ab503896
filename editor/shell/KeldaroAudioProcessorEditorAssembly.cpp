// The window's interface: what the editor builds, with which captions, texts and hooks, and
// where everything sits in the 1440 x 900 design space.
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
#include "ui/controls/ChoiceControl.h"
#include "ui/controls/RotaryControl.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/displays/DetectorPanel.h"
#include "ui/displays/LevelMeter.h"
#include "ui/displays/ReductionPanel.h"
#include "ui/displays/RibbonPanel.h"
#include "ui/displays/SpectrumPanel.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <cmath>

namespace keldaro
{
namespace
{
    // The header bar's place: its right edge is the right edge of everything.
    const juce::Rectangle<int> headerArea { 24, 16, 1392, 62 };
    // Follows from headerArea: 24 + 1392 = 1416. The reduction and output panels end there too
    // (1166 + 250), and the module rack takes its width from it, so these numbers have to change
    // together.
    constexpr int rightEdge = 1416;
    const juce::Rectangle<int> sourceStripArea { 24, 840, 1392, 46 };
    // Fixed rather than derived from the geometry: it sits in the reduction panel (x 1166 to 1416,
    // top 92), 15 in from the left, 17 from the right and 42 below the top, the same insets the
    // spectrum well has in its own panel.
    const juce::Rectangle<int> reductionMeterWell { 1181, 134, 218, 96 };

    // Kept in one place because layoutSections both measures its translation and stores it as the
    // label's text; the two must be the same words for the hint beside it to start at the right
    // spot.
    constexpr const char* ribbonLabel = "SIBILANCE RIBBON";

    // The cards' bodies: a knob row left of a divider, choices right of it. At the nominal card
    // widths the De-ess divider stands at 384 with knobs at 84, 198, 312, the Advanced divider at
    // 318 with knobs at 56, 128, 200, 272.
    constexpr int deEssRightColumn = 256;
    constexpr int advancedRightColumn = 176;

    // Fills the fields every section here needs and leaves the hint colour at its default;
    // cardTitle sets that one afterwards.
    SectionHost::Section section (juce::Rectangle<int> bounds, const juce::String& title, juce::Colour accent,
                                  const juce::String& hint, int reservedWidth)
    {
        SectionHost::Section s;
        s.bounds = bounds;
        s.title = title;
        s.accent = accent;
        s.hint = hint;
        s.reservedWidth = reservedWidth;
        return s;
    }

    // The body's one section: the card's own title band.
    SectionHost::Section cardTitle (const ModuleCard& card, int width, const juce::String& hint, juce::Colour hintColour)
    {
        // The band starts 16 in and is 56 narrower than the card, so 40 stay free at its right
        // end: a 640 wide card gets a band from 16 to 600.
        auto s = section ({ 16, 0, width - 56, ModuleCard::headerHeight }, card.title, card.accent, hint, 0);
        s.hintColour = hintColour;
        return s;
    }
} // namespace

//==============================================================================
void KeldaroAudioProcessorEditor::buildInterface()
{
    // Drops what an earlier build left on the canvas. Panels and wells need no clearing here,
    // since layoutSections assigns both lists whole.
    canvas.sections.clear();
    canvas.labels.clear();
    canvas.legends.clear();

    headerBar = std::make_unique<HeaderBar> (processor);
    headerBar->onShowSettings = [this] (juce::Component* button) { showSettingsMenu (button); };
    headerBar->onTogglePresetPanel = [this] { togglePresetPanel(); };
    headerBar->onShowGuide = [this]
    {
        // The overlay is built further down, long after this hook is set, and is destroyed before
        // the header bar, so the hook looks the member up at click time and tolerates null.
        if (helpOverlay != nullptr)
            helpOverlay->show();
    };
    canvas.addAndMakeVisible (*headerBar);

    presetBrowser = std::make_unique<PresetBrowser> (*processor.presetManager);
    // Saving belongs to the header bar; the browser only forwards the request, so there is a
    // single save path.
    presetBrowser->onSaveAs = [this]
    {
        if (headerBar != nullptr)
            headerBar->savePreset();
    };
    presetBrowser->onClose = [this] { togglePresetPanel(); };
    // Added hidden: layoutSections shows it or not from presetPanelOpen.
    canvas.addChildComponent (*presetBrowser);

    spectrumPanel = std::make_unique<SpectrumPanel> (processor, spectrumAnalyser);
    ribbonPanel = std::make_unique<RibbonPanel> (meterHistory);
    reductionPanel = std::make_unique<ReductionPanel> (processor, meterHistory);
    detectorPanel = std::make_unique<DetectorPanel> (processor, meterHistory);
    canvas.addAndMakeVisible (*spectrumPanel);
    canvas.addAndMakeVisible (*ribbonPanel);
    canvas.addAndMakeVisible (*reductionPanel);
    canvas.addAndMakeVisible (*detectorPanel);

    moduleRack = std::make_unique<ModuleRack>();
    // One half of a round trip: a change in the rack is stored here, and layoutSections reads the
    // stored layout back and applies it to the rack, including one built anew.
    moduleRack->onLayoutChanged = [this]
    {
        if (moduleRack != nullptr)
            settings->setModuleLayout (moduleRack->getLayout());
    };
    canvas.addAndMakeVisible (*moduleRack);

    // The index is fixed: slot 0 is laid out by layoutDeEssSection and slot 1 by
    // layoutAdvancedSection, and both reach their card through cards[0] or cards[1]. The widths
    // 640 and 494 are the nominal ones that the column constants and the knob positions are worked
    // out from.
    cards[0] = std::make_unique<ModuleCard> ("deess", "De-ess", palette::sibilance, 640, true);
    cards[1] = std::make_unique<ModuleCard> ("advanced", "Advanced", palette::accent, 494, false);

    for (auto& card : cards)
    {
        card->paintBackground = [this] (juce::Graphics& g, ModuleCard& c, bool dragged) { paintCardBackground (g, c, dragged); };
        moduleRack->add (*card);
    }

    // The hooks are set before any control exists. A body layout that came this early would do no
    // harm, as setControlBounds skips ids it can't find.
    cards[0]->onLayoutBody = [this] (juce::Rectangle<int> bounds) { layoutDeEssSection (bounds); };
    cards[1]->onLayoutBody = [this] (juce::Rectangle<int> bounds) { layoutAdvancedSection (bounds); };

    // addControl puts each control into currentHost, so this must be set before the first knob of
    // a group; otherwise the controls land in the previous host.
    currentHost = &cards[0]->body;
    addKnob (ParamIDs::threshold, "Threshold", 76,
             "How loud a sibilant must be, against the whole voice, before it is turned down. Lower catches more.",
             [] (double v) { return formatDecibels ((float) v); });
    // addKnob returns a plain Component, but what it makes is a RotaryControl in every case, which
    // is what makes the static_cast valid. If addKnob ever builds another type, this has to change
    // too.
    auto* frequencyKnob = static_cast<RotaryControl*> (
        addKnob (ParamIDs::frequency, "Frequency", 76,
                 "Where the sibilance band starts. Around 4 to 5 kHz for most voices, higher for bright female voices.",
                 [] (double v) { return formatFrequency ((float) v); }));
    // Every text JUCE makes of this knob's value (its menu, its value entry) reads in Hz or kHz.
    frequencyKnob->getKnob().textFromValueFunction = [] (double v) { return formatFrequency ((float) v); };
    addKnob (ParamIDs::range, "Range", 76, "The most a sibilant is turned down, in dB.",
             [] (double v) { return shell::rangeText (v); });
    // addControl takes a finished control, so its tooltip is translated here. Texts given to
    // addKnob stay in English because addKnob translates them itself.
    addControl (ParamIDs::mode, std::make_unique<SegmentedControl> (
                    apvts, ParamIDs::mode, palette::sibilance,
                    tr ("Split turns down only the hiss of the sibilant; Wide turns down the whole voice for a moment.")));
    addControl (ParamIDs::listen, std::make_unique<SegmentedControl> (
                    apvts, ParamIDs::listen, palette::accent,
                    tr ("Band plays only the sibilance band, to find the s. Removed plays only what is taken away: "
                        "if you hear the voice in it, it is too much.")));

    currentHost = &cards[1]->body;
    addKnob (ParamIDs::ratio, "Ratio", 54, "How firmly a sibilant above the threshold is turned down.",
             [] (double v) { return shell::ratioText (v); });
    addKnob (ParamIDs::attack, "Attack", 54,
             "How fast the turn-down starts. KELDARO looks 1.5 ms ahead, so even a fast attack keeps the start of the s.",
             [] (double v) { return formatMilliseconds (v); });
    addKnob (ParamIDs::release, "Release", 54, "How fast the sound comes back after a sibilant.",
             [] (double v) { return formatMilliseconds (v); });
    addKnob (ParamIDs::hold, "Hold", 54, "How long the turn-down stays before it is released.",
             [] (double v) { return formatMilliseconds (v); });
    addControl (ParamIDs::stereo, std::make_unique<ChoiceControl> (
                    apvts, ParamIDs::stereo, "Stereo", palette::accent,
                    tr ("Linked turns both sides down together. Mid works on the centre (a lead voice), Side on the "
                        "sides (doubles, reverb).")));
    addControl (ParamIDs::phase, std::make_unique<SegmentedControl> (
                    apvts, ParamIDs::phase, palette::sibilance,
                    tr ("Auto picks Linear here. Fast is a light filter; Linear keeps the phase of the voice untouched.")));

    // The output knob belongs to no card, so the host goes back to the canvas. layoutSections
    // therefore places it in canvas coordinates, while the card controls are placed in those of
    // their card's body.
    currentHost = &canvas;
    inputMeter = std::make_unique<LevelMeter> (processor.meters, 0);
    outputMeter = std::make_unique<LevelMeter> (processor.meters, 1);
    canvas.addAndMakeVisible (*inputMeter);
    canvas.addAndMakeVisible (*outputMeter);
    addKnob (ParamIDs::output, "Output", 50, "Output level, after KELDARO.", [] (double v) { return shell::outputText (v); });

    sourceBar = std::make_unique<SourceBar> (processor, scopeHistory, exportRenderer, sourceBarServices);
    // Built even without a file player, so layoutSections and animatedBars can use it without a
    // null check; it just stays hidden.
    canvas.addChildComponent (*sourceBar);
    sourceBar->setVisible (processor.filePlayer != nullptr);

    // Added last so that they lie in front of everything already on the canvas. They cover the
    // whole design space whatever the geometry, so they get their bounds once here and
    // layoutSections leaves them alone.
    helpOverlay = std::make_unique<HelpOverlay>();
    aboutOverlay = std::make_unique<AboutOverlay>();
    canvas.addChildComponent (*helpOverlay);
    canvas.addChildComponent (*aboutOverlay);
    helpOverlay->setBounds (0, 0, designWidth, designHeight);
    aboutOverlay->setBounds (0, 0, designWidth, designHeight);

    // These are bare pointers into the unique_ptr members above. Both lists must be replaced
    // whenever those components are, or the clock would tick destroyed objects.
    animatedDisplays = { spectrumPanel.get(), ribbonPanel.get(), detectorPanel.get(),
                         reductionPanel.get(), inputMeter.get(), outputMeter.get() };
    animatedBars = { headerBar.get(), presetBrowser.get(), sourceBar.get() };

    // New cards and sections show nothing yet: the next tick fills them in.
    shownBanner = shell::Banner::none;
    // NaN is unequal to every number, itself included, so no real knob value can pass for the one
    // last summarised.
    summarisedRange = std::numeric_limits<float>::quiet_NaN();
    summarisedRatio = std::numeric_limits<float>::quiet_NaN();
}

juce::Component* KeldaroAudioProcessorEditor::addKnob (const juce::String& parameterId, const juce::String& caption,
                                                       int knobSize, const juce::String& tooltip,
                                                       std::function<juce::String (double)> valueToText)
{
    auto control = std::make_unique<RotaryControl> (apvts, parameterId, caption, palette::accent, tr (tooltip));
    control->knobSize = knobSize;
    // Writing knobSize is a plain assignment that moves nothing, so the control is told to lay
    // itself out again for the new size.
    control->resized();
    control->valueToText = std::move (valueToText);
    // Taken before the move: afterwards the unique_ptr is empty and there would be nothing to
    // return.
    auto* added = control.get();
    addControl (parameterId, std::move (control));
    return added;
}

// The vector owns the control and the map only points at it; vector growth moves the unique_ptrs,
// not the controls, so the map's pointers stay good. currentHost must not be null, as it is until
// buildInterface sets it. Adding an id twice keeps both controls but leaves only the later one
// findable. buildInterface clears neither container, so both have to be empty before it runs
// again.
void KeldaroAudioProcessorEditor::addControl (const juce::String& parameterId, std::unique_ptr<juce::Component> control)
{
    currentHost->addAndMakeVisible (*control);
    controlsById[parameterId] = control.get();
    controls.push_back (std::move (control));
}

void KeldaroAudioProcessorEditor::setControlBounds (const juce::String& parameterId, juce::Rectangle<int> bounds)
{
    // An id without a control is skipped silently, so a misspelt id shows up only as a control
    // that never gets a size.
    if (auto* control = getControl (parameterId))
        control->setBounds (bounds);
}

//==============================================================================
void KeldaroAudioProcessorEditor::layoutSections()
{
    const bool hasFilePlayer = processor.filePlayer != nullptr;
    const auto geometry = shell::contentGeometry (hasFilePlayer, presetPanelOpen);
    // Everything below hangs on this line: the detector and output panels start at it, while the
    // preset panel (92 + by - 108) and the module rack (by - 190 + 174) both end at by - 16,
    // leaving a gap of 16.
    const auto by = geometry.bottomRowTop;
    const auto cx = geometry.contentLeft;
    const auto sw = geometry.sibilanceWidth;
    const auto pnh = geometry.topPanelHeight;
    const auto ph = geometry.plotsHeight;
    const auto sh = geometry.spectrumHeight;

    const juce::Rectangle<int> sibilanceArea { cx, 92, sw, pnh };
    const juce::Rectangle<int> reductionArea { 1166, 92, 250, pnh };
    const juce::Rectangle<int> detectorArea { 24, by, 1126, 134 };
    const juce::Rectangle<int> outputArea { 1166, by, 250, 134 };
    const juce::Rectangle<int> presetArea { 24, 92, 226, by - 108 };
    const juce::Rectangle<int> spectrumArea { cx + 15, 134, sw - 32, sh };
    // The spectrum ends at 134 + sh and the ribbon starts at 164 + sh, so 30 stay between them for
    // the ribbon's label and legend. The ribbon's height is what the spectrum leaves of ph, so its
    // bottom is at 164 + ph however the two share the height.
    const juce::Rectangle<int> ribbonArea { cx + 15, sh + 164, sw - 32, ph - sh };
    const juce::Rectangle<int> detectorWell { 38, by + 38, 1096, 84 };

    canvas.panels = { { headerArea, 20.0f }, { sibilanceArea, 22.0f }, { reductionArea, 22.0f },
                      { detectorArea, 22.0f }, { outputArea, 22.0f } };

    if (presetPanelOpen)
        canvas.panels.push_back ({ presetArea, 22.0f });

    if (hasFilePlayer)
        canvas.panels.push_back ({ sourceStripArea, 16.0f });

    canvas.wells = { spectrumArea, ribbonArea, detectorWell, reductionMeterWell };

    canvas.sections = {
        section (sibilanceArea, "Sibilance", palette::sibilance,
                 "DRAG THE BAND TO SET FREQUENCY - DRAG THE LINE TO SET THRESHOLD", 210),
        section (reductionArea, "Reduction", palette::sibilance, {}, 80),
        section (detectorArea, "Detector", palette::accent, "SIBILANCE LEVEL VS THRESHOLD - LAST 8 S", 0),
        section (outputArea, "Output", palette::sibilance, {}, 130),
    };
    // The section list was just replaced, and with it anything a banner had put there, so the
    // record goes back to none to match.
    shownBanner = shell::Banner::none;

    // Measured on the translated text, because the hint starts where the label ends. With a width
    // of 120 the label runs from cx + 20 to cx + 144 and the hint starts at cx + 152. Rounding up
    // and the extra 4 keep the last letter from being cut.
    const auto ribbonLabelWidth = (int) std::ceil (textWidth (cachedFont (9.5f, 600, 0.14f), tr (ribbonLabel)));
    SectionHost::Label ribbon;
    ribbon.bounds = { cx + 20, sh + 146, ribbonLabelWidth + 4, 13 };
    ribbon.text = ribbonLabel;
    ribbon.emphasis = true;
    SectionHost::Label ribbonHint;
    // The hint stops at cx + sw - 190 for any label width, which leaves 170 for the legend that
    // ends at legendRight.
    ribbonHint.bounds = { cx + ribbonLabelWidth + 32, sh + 146, sw - ribbonLabelWidth - 222, 13 };
    ribbonHint.text = "your voice in time - every s / sh is lit with the dB it lost";
    ribbonHint.tight = true;
    canvas.labels = { ribbon, ribbonHint };

    const auto legendRight = cx + sw - 20;
    // Legends are placed by their right edge, so longer translated names grow to the left. The
    // casts choose the 0 to 255 overload of withAlpha: 0x73 is 115, about 45 percent, and 0x59 is
    // 89, about 35 percent.
    canvas.legends = {
        { legendRight, 107, { { "input", palette::accentBright.withAlpha ((juce::uint8) 0x73), true },
                              { "output", palette::accent, true },
                              { "removed", palette::sibilance, false } } },
        { legendRight, sh + 145, { { "voice", palette::accent, false },
                                   { "before", palette::sibilance.withAlpha ((juce::uint8) 0x59), false },
                                   { "after", palette::sibilance, false } } },
    };

    // buildInterface must have run first, as the components are used from here on without null
    // checks. Hidden ones get their bounds as well, so they are in place when shown.
    headerBar->setBounds (headerArea);
    presetBrowser->setVisible (presetPanelOpen);
    presetBrowser->setBounds (presetArea);
    spectrumPanel->setBounds (spectrumArea);
    ribbonPanel->setBounds (ribbonArea);
    reductionPanel->setBounds (reductionArea);
    detectorPanel->setBounds (detectorWell);
    sourceBar->setBounds (sourceStripArea);
    moduleRack->setBounds (cx, by - 190, rightEdge - cx, 174);

    const auto storedLayout = settings->getModuleLayout();

    // The stored layout wins over the rack's own, but a rack that already matches is left
    // untouched, so a repeated layout doesn't rearrange it for nothing.
    if (storedLayout != moduleRack->getLayout())
        moduleRack->setLayout (storedLayout);

    setControlBounds (ParamIDs::output, { 1173, by + 32, 110, 100 });
    // The two meters meet at 1332 (1286 + 46). With the knob ending at 1283 and the output meter
    // at 1402, the group stays inside the output panel, 8 from its top and bottom.
    inputMeter->setBounds (1286, by + 8, 46, 118);
    outputMeter->setBounds (1332, by + 8, 70, 118);
}

void KeldaroAudioProcessorEditor::layoutDeEssSection (juce::Rectangle<int> cardBounds)
{
    auto& body = cards[0]->body;
    const auto w = cardBounds.getWidth();
    // The right column keeps its 256 whatever the card's width, so a wider or narrower card
    // changes only the knob area: 640 gives k = 384, 700 would give 444.
    const auto k = w - deEssRightColumn;

    body.sections = { cardTitle (*cards[0], w, "S - SH", palette::sibilance) };
    body.dividers = { { k, 46, 1, 112 } };
    body.labels = { { { k + 22, 48, 120, 13 }, "MODE", false, false },
                    { { k + 22, 108, 120, 13 }, "LISTEN", false, false } };
    body.textBlocks = { { { k + 156, 63, 96, 30 }, "Split: only the hiss\nWide: whole voice" } };

    // Left to right on the card; the loop's index picks both the id and the position.
    const char* const knobs[] { ParamIDs::threshold, ParamIDs::frequency, ParamIDs::range };

    for (int e = 0; e < 3; ++e)
    {
        // At the nominal k of 384 the centres are 84 + 114 * e. A 110 wide knob then spans 29 to
        // 139, 143 to 253 and 257 to 367: 4 between neighbours and 17 before the divider.
        const auto c = shell::knobCentre (e, 84, 114, k, 384);
        setControlBounds (knobs[e], { c - 55, 40, 110, 128 });
    }

    setControlBounds (ParamIDs::mode, { k + 20, 64, 126, 30 });
    // Spans k + 20 to k + 238, within the column's 256. The mode control above is narrower, ending
    // at k + 146, to make room for the text block at k + 156.
    setControlBounds (ParamIDs::listen, { k + 20, 124, 218, 30 });
}

void KeldaroAudioProcessorEditor::layoutAdvancedSection (juce::Rectangle<int> cardBounds)
{
    auto& body = cards[1]->body;
    const auto w = cardBounds.getWidth();
    // Same scheme as the De-ess card with a narrower column: 494 - 176 = 318.
    const auto k = w - advancedRightColumn;

    // This card has no hint, so the empty colour passed for it has nothing to tint.
    body.sections = { cardTitle (*cards[1], w, {}, {}) };
    body.dividers = { { k, 46, 1, 112 } };
    body.labels = { { { k + 18, 48, 120, 13 }, "STEREO", false, false },
                    { { k + 18, 108, 120, 13 }, "PHASE", false, false } };

    const char* const knobs[] { ParamIDs::ratio, ParamIDs::attack, ParamIDs::release, ParamIDs::hold };

    for (int e = 0; e < 4; ++e)
    {
        // Step and knob width are both 72, so at k = 318 the four knobs touch without overlapping,
        // from 20 to 308. Making them wider means widening the step as well.
        const auto c = shell::knobCentre (e, 56, 72, k, 318);
        setControlBounds (knobs[e], { c - 36, 52, 72, 104 });
    }

    // Both choices are 144 wide from k + 16, which leaves 16 on either side of the 176 column.
    setControlBounds (ParamIDs::stereo, { k + 16, 64, 144, 30 });
    setControlBounds (ParamIDs::phase, { k + 16, 124, 144, 30 });
}

void KeldaroAudioProcessorEditor::paintCardBackground (juce::Graphics& g, ModuleCard& card, bool dragged)
{
    // The card paints in its own coordinates, but the backdrop belongs to the canvas, so the
    // card's corner is converted to canvas coordinates. Asking at each paint keeps the glass in
    // step with a card that is being dragged.
    const auto position = canvas.getLocalPoint (&card, juce::Point<int>()).toFloat();
    const juce::Rectangle<float> area { 0.0f, 0.0f, (float) card.getWidth(), (float) card.getHeight() };

    // The 22 matches the panels that layoutSections gives the canvas, so cards and panels look
    // alike.
    drawGlassPanel (g, area, position, 22.0f, canvas.backdrop, dragged);
}
} // namespace keldaro

/*
 * Checks how a built editor is put together: which control sits where and which parameter it
 * moves, the accents and value texts, the layout in design coordinates, the hooks between the
 * parts, and the painted face of a card. The tests run on the shared fixture, which resets the
 * stored settings and makes a live processor before each test; build() then constructs the window
 * from both. Settings and processor therefore have to be in place before build() is called. Each
 * further build() or replaceProcessor() destroys the previous window, and references taken from it
 * end there. The expected numbers belong to a design space of 1440 by 900, so a deliberate layout
 * change means updating the tables here.
 */
#include "editor/browser/PresetBrowser.h"
#include "editor/header/HeaderBar.h"
#include "editor/overlays/AboutOverlay.h"
#include "editor/overlays/HelpOverlay.h"
#include "editor/rack/ModuleCard.h"
#include "editor/rack/ModuleRack.h"
#include "editor/source/SourceBar.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/editor/shell/EditorFixture.h"
#include "tests/support/UiTestSupport.h"
#include "ui/controls/ChoiceControl.h"
#include "ui/controls/RotaryControl.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/displays/DetectorPanel.h"
#include "ui/displays/LevelMeter.h"
#include "ui/displays/ReductionPanel.h"
#include "ui/displays/RibbonPanel.h"
#include "ui/displays/SpectrumPanel.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    using AssemblyTest = test::EditorTest;
    using Rect = juce::Rectangle<int>;

    // The sign expected in front of negative values is U+2212, not the ASCII hyphen, so a text
    // written with "-" would not compare equal. Building it from the code point keeps it
    // independent of the source file's encoding.
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

    // Looks a control up by parameter id and narrows it to the rotary type, which gives access to
    // the knob and its text function. The id must belong to a rotary control; segmented and choice
    // controls are cast at their own call sites.
    RotaryControl& rotary (KeldaroAudioProcessorEditor& e, const char* id)
    {
        auto* control = dynamic_cast<RotaryControl*> (e.getControl (id));
        EXPECT_NE (control, nullptr) << id;
        return *control;
    }

    // Reads the parameter in its own units (dB, Hz, an index) rather than the normalised 0 to 1
    // value. The id must exist in the processor's layout.
    float plainValue (KeldaroAudioProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    // Takes a value in the parameter's own units and normalises it first, because
    // setValueNotifyingHost expects 0 to 1. Listeners are notified as they would be for a change
    // by the host, which is what lets the bound control follow.
    void setParameter (KeldaroAudioProcessor& processor, const char* id, float plain)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
} // namespace

// Works in both directions: the parameter is set and the control read, then knobs and the choice
// box are moved and the parameter read back.
TEST_F (AssemblyTest, TwelveControlsEachBoundToItsParameterInItsHost)
{
    auto& e = build();
    auto* deEss = &e.getCard (0)->body;
    auto* advanced = &e.getCard (1)->body;
    auto* canvas = &e.getCanvas();

    // Selects the concrete type for the static_casts in the switch below, so a row's kind must
    // match the class the editor really builds for that id.
    enum Kind { knob, segments, choice };
    // The value is in the parameter's own units; for segments and choices it is a zero-based
    // index. The order of the rows matters too, since row i is compared with the editor's i-th
    // control.
    const struct { const char* id; Kind kind; juce::Component* host; float value; } cases[] = {
        { ParamIDs::threshold, knob, deEss, -21.0f },  { ParamIDs::frequency, knob, deEss, 6500.0f },
        { ParamIDs::range, knob, deEss, 9.0f },        { ParamIDs::mode, segments, deEss, 1.0f },
        { ParamIDs::listen, segments, deEss, 2.0f },   { ParamIDs::ratio, knob, advanced, 7.0f },
        { ParamIDs::attack, knob, advanced, 3.0f },    { ParamIDs::release, knob, advanced, 180.0f },
        { ParamIDs::hold, knob, advanced, 12.0f },     { ParamIDs::stereo, choice, advanced, 2.0f },
        { ParamIDs::phase, segments, advanced, 2.0f }, { ParamIDs::output, knob, canvas, -4.5f },
    };

    // Has to stop the test on a mismatch, because the loop indexes the editor's controls with the
    // table's index. The equal count also rules out a control that the table does not list.
    ASSERT_EQ (e.getControls().size(), std::size (cases));
    EXPECT_EQ (e.getControl (ParamIDs::bandTop), nullptr) << "dragged on the spectrum";
    EXPECT_EQ (e.getControl (ParamIDs::bypass), nullptr) << "a header button";

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        auto* control = e.getControl (c.id);
        ASSERT_NE (control, nullptr) << c.id;
        EXPECT_EQ (e.getControls()[i].get(), control) << c.id << ": built in the table's order";
        EXPECT_EQ (control->getParentComponent(), c.host) << c.id;
        EXPECT_TRUE (control->isVisible()) << c.id;

        // The control shows its own parameter, and moves it.
        setParameter (*processor, c.id, c.value);

        // The control is read straight after the parameter was set, with no message loop run in
        // between, so it must update synchronously.
        switch (c.kind)
        {
            case knob:
            {
                auto& k = static_cast<RotaryControl*> (control)->getKnob();
                // The tolerance grows with the value because the number passes through a
                // normalised float: about 6.5 for 6500 Hz, 0.022 for -21 dB. The constant part
                // keeps it above zero for values near 0.
                EXPECT_NEAR (k.getValue(), c.value, 1.0e-3 * std::abs (c.value) + 1.0e-3) << c.id;
                // The synchronous notification makes the slider's listeners run before setValue
                // returns, so the parameter can be read on the next line.
                k.setValue (k.getMinimum(), juce::sendNotificationSync);
                EXPECT_NEAR (plainValue (*processor, c.id), k.getMinimum(), 1.0e-3) << c.id;
                break;
            }
            case segments:
                EXPECT_EQ (static_cast<SegmentedControl*> (control)->getSelectedIndex(), (int) c.value) << c.id;
                break;
            case choice:
            {
                auto& box = static_cast<ChoiceControl*> (control)->getComboBox();
                // Combo box ids start at 1 because JUCE uses 0 for "nothing selected". Index 2 of
                // the stereo choice is therefore id 3, and selecting id 1 below must bring the
                // parameter to 0.
                EXPECT_EQ (box.getSelectedId(), (int) c.value + 1) << c.id;
                box.setSelectedId (1, juce::sendNotificationSync);
                EXPECT_EQ (plainValue (*processor, c.id), 0.0f) << c.id;
                break;
            }
        }
    }
}

TEST_F (AssemblyTest, KnobSizesAccentsAndTooltips)
{
    auto& e = build();

    // The size goes with the place: 76 for the knobs on the De-ess card, 54 on the Advanced card,
    // 50 for the output knob on the canvas.
    const struct { const char* id; int size; } knobs[] = {
        { ParamIDs::threshold, 76 }, { ParamIDs::frequency, 76 }, { ParamIDs::range, 76 }, { ParamIDs::ratio, 54 },
        { ParamIDs::attack, 54 },    { ParamIDs::release, 54 },   { ParamIDs::hold, 54 },  { ParamIDs::output, 50 },
    };

    for (const auto& k : knobs)
    {
        auto& control = rotary (e, k.id);
        EXPECT_EQ (control.knobSize, k.size) << k.id;
        EXPECT_EQ (findAccentColour (&control, {}), palette::accent) << k.id;
        EXPECT_EQ (control.getKnob().getTooltip().isEmpty(), false) << k.id;
    }

    EXPECT_EQ (findAccentColour (e.getControl (ParamIDs::mode), {}), palette::sibilance);
    EXPECT_EQ (findAccentColour (e.getControl (ParamIDs::listen), {}), palette::accent);
    EXPECT_EQ (findAccentColour (e.getControl (ParamIDs::phase), {}), palette::sibilance);
    EXPECT_EQ (findAccentColour (e.getControl (ParamIDs::stereo), {}), palette::accent);

    // The literal texts hold because the fixture sets the language to English before the window is
    // built; the loop above asks only that a tooltip exists.
    EXPECT_EQ (rotary (e, ParamIDs::output).getKnob().getTooltip(), "Output level, after KELDARO.");
    EXPECT_EQ (static_cast<SegmentedControl*> (e.getControl (ParamIDs::phase))->getTooltip(),
               "Auto picks Linear here. Fast is a light filter; Linear keeps the phase of the voice untouched.");
}

TEST_F (AssemblyTest, TheValueTextsOfEveryKnob)
{
    auto& e = build();

    // The rows cover the edges of the formatting. Frequency is given in Hz and shown in kHz, so
    // 4500 reads 4.5. Attack gains a second decimal for 0.05, which one decimal could not show.
    // Output carries a plus sign above zero, but 0.04 rounds to 0.0 and must then lose the sign,
    // while the positive range value 6.0 has none.
    const struct { const char* id; double value; juce::String text; } cases[] = {
        { ParamIDs::threshold, -12.0, minus + "12.0 dB" }, { ParamIDs::threshold, 0.0, "0.0 dB" },
        { ParamIDs::frequency, 3000.0, "3.0 kHz" },        { ParamIDs::frequency, 4500.0, "4.5 kHz" },
        { ParamIDs::frequency, 12000.0, "12.0 kHz" },      { ParamIDs::range, 6.0, "6.0 dB" },
        { ParamIDs::ratio, 4.0, "4.0 : 1" },               { ParamIDs::attack, 0.5, "0.5 ms" },
        { ParamIDs::attack, 0.05, "0.05 ms" },             { ParamIDs::release, 50.0, "50 ms" },
        { ParamIDs::hold, 0.0, "0 ms" },                   { ParamIDs::output, 0.0, "0.0 dB" },
        { ParamIDs::output, 0.04, "0.0 dB" },              { ParamIDs::output, 1.5, "+1.5 dB" },
        { ParamIDs::output, -3.0, minus + "3.0 dB" },
    };

    for (const auto& c : cases)
    {
        auto& control = rotary (e, c.id);
        // Ends the test if the text function is unset, since the next line calls it. It is called
        // directly with a value, so neither the knob nor the parameter moves.
        ASSERT_TRUE (control.valueToText != nullptr) << c.id;
        EXPECT_EQ (control.valueToText (c.value), c.text) << c.id << " at " << c.value;
    }

    // JUCE's own texts of the frequency knob (its menu, its value entry) read the same way.
    EXPECT_EQ (rotary (e, ParamIDs::frequency).getKnob().getTextFromValue (4500.0), "4.5 kHz");
}

// Builds a fresh window for each pairing of file player and preset panel, and compares both the
// components' bounds and the shapes the canvas paints behind them, which have to agree.
TEST_F (AssemblyTest, TheGeometryOverTheFourCombinations)
{
    struct Expected
    {
        bool files;
        bool panel;
        Rect spectrum, ribbon, reduction, detector, rack, presets, sibilancePanel, output, inputMeter, outputMeter;
        int legendRight;
    };

    // Two shifts explain the differences between the rows. Closing the preset panel frees its 226
    // plus a gap of 16, so the rack starts at 24 instead of 266 and widens from 1150 to 1392.
    // Without the file player 60 more height is available: the spectrum takes 32 (166 to 198), the
    // ribbon 28 (142 to 170), and what lies below moves down by 60.
    const Expected cases[] = {
        { true, true, { 281, 134, 852, 166 }, { 281, 330, 852, 142 }, { 1166, 92, 250, 394 }, { 38, 730, 1096, 84 },
          { 266, 502, 1150, 174 }, { 24, 92, 226, 584 }, { 266, 92, 884, 394 }, { 1173, 724, 110, 100 },
          { 1286, 700, 46, 118 }, { 1332, 700, 70, 118 }, 1130 },
        { true, false, { 39, 134, 1094, 166 }, { 39, 330, 1094, 142 }, { 1166, 92, 250, 394 }, { 38, 730, 1096, 84 },
          { 24, 502, 1392, 174 }, { 24, 92, 226, 584 }, { 24, 92, 1126, 394 }, { 1173, 724, 110, 100 },
          { 1286, 700, 46, 118 }, { 1332, 700, 70, 118 }, 1130 },
        { false, true, { 281, 134, 852, 198 }, { 281, 362, 852, 170 }, { 1166, 92, 250, 454 }, { 38, 790, 1096, 84 },
          { 266, 562, 1150, 174 }, { 24, 92, 226, 644 }, { 266, 92, 884, 454 }, { 1173, 784, 110, 100 },
          { 1286, 760, 46, 118 }, { 1332, 760, 70, 118 }, 1130 },
        { false, false, { 39, 134, 1094, 198 }, { 39, 362, 1094, 170 }, { 1166, 92, 250, 454 }, { 38, 790, 1096, 84 },
          { 24, 562, 1392, 174 }, { 24, 92, 226, 644 }, { 24, 92, 1126, 454 }, { 1173, 784, 110, 100 },
          { 1286, 760, 46, 118 }, { 1332, 760, 70, 118 }, 1130 },
    };

    for (const auto& c : cases)
    {
        const auto where = juce::String (c.files ? "file player" : "no file player") + (c.panel ? ", panel open" : ", panel closed");
        // Replacing the processor destroys the old window first, as that window refers to the old
        // processor. The panel setting is stored next, and the window is built last so that it
        // starts from both.
        replaceProcessor (c.files ? test::makeLiveProcessor() : test::makeProcessorWithoutFiles());
        UiSettings::getShared()->setPresetPanelOpen (c.panel);
        auto& e = build();

        EXPECT_EQ (e.getHeaderBar()->getBounds(), Rect (24, 16, 1392, 62)) << where;
        EXPECT_EQ (e.getSpectrumPanel()->getBounds(), c.spectrum) << where;
        EXPECT_EQ (e.getRibbonPanel()->getBounds(), c.ribbon) << where;
        EXPECT_EQ (e.getReductionPanel()->getBounds(), c.reduction) << where;
        EXPECT_EQ (e.getDetectorPanel()->getBounds(), c.detector) << where;
        EXPECT_EQ (e.getModuleRack()->getBounds(), c.rack) << where;
        // A hidden preset browser keeps its bounds, and so does the source bar below; the two
        // flags show in visibility and in the space given to the neighbours.
        EXPECT_EQ (e.getPresetBrowser()->getBounds(), c.presets) << where;
        EXPECT_EQ (e.getPresetBrowser()->isVisible(), c.panel) << where;
        EXPECT_EQ (e.getSourceBar()->getBounds(), Rect (24, 840, 1392, 46)) << where;
        EXPECT_EQ (e.getSourceBar()->isVisible(), c.files) << where;
        EXPECT_EQ (e.getControl (ParamIDs::output)->getBounds(), c.output) << where;
        EXPECT_EQ (e.getInputMeter()->getBounds(), c.inputMeter) << where;
        EXPECT_EQ (e.getOutputMeter()->getBounds(), c.outputMeter) << where;
        EXPECT_FALSE (e.getHelpOverlay()->isVisible()) << where;
        EXPECT_FALSE (e.getAboutOverlay()->isVisible()) << where;

        // The backdrop: the glass panels and the wells under the displays.
        const auto& canvas = e.getCanvas();
        std::vector<Rect> panels;

        for (const auto& p : canvas.panels)
            panels.push_back (p.bounds);

        // The order counts, because the lists are compared as a whole. Five panels are there in
        // all four cases; the bottom two start 38 above the detector, for example at 730 - 38 =
        // 692. The preset panel and then the source bar follow when present.
        std::vector<Rect> expectedPanels { { 24, 16, 1392, 62 }, c.sibilancePanel, c.reduction,
                                           { 24, c.detector.getY() - 38, 1126, 134 },
                                           { 1166, c.detector.getY() - 38, 250, 134 } };

        if (c.panel)
            expectedPanels.push_back (c.presets);

        if (c.files)
            expectedPanels.emplace_back (24, 840, 1392, 46);

        EXPECT_EQ (panels, expectedPanels) << where;
        // The last panel is the source bar when there is a file player, with the smaller radius.
        // Otherwise it is the preset panel or the bottom right panel, which both use 22.
        EXPECT_EQ (canvas.panels.back().cornerRadius, c.files ? 16.0f : 22.0f) << where;
        // The fourth well lies within the reduction panel and has the same bounds in all four
        // cases; the others coincide with their displays.
        const std::vector<Rect> wells { c.spectrum, c.ribbon, c.detector, { 1181, 134, 218, 96 } };
        EXPECT_EQ (canvas.wells, wells) << where;

        // The four sections over their panels, the legends ending at the sibilance panel's right.
        ASSERT_EQ (canvas.sections.size(), 4u) << where;
        EXPECT_EQ (canvas.sections[0].title, "Sibilance");
        EXPECT_EQ (canvas.sections[0].bounds, c.sibilancePanel) << where;
        EXPECT_EQ (canvas.sections[1].bounds, c.reduction) << where;
        EXPECT_EQ (canvas.sections[2].bounds, expectedPanels[3]) << where;
        EXPECT_EQ (canvas.sections[3].bounds, expectedPanels[4]) << where;
        ASSERT_EQ (canvas.legends.size(), 2u);
        EXPECT_EQ (canvas.legends[0].right, c.sibilancePanel.getRight() - 20) << where;
        // The legend moves with the height of the spectrum, which starts at 134: with a height of
        // 166 it ends at 300 and the legend's top is 311, with 198 it ends at 332 and the top is
        // 343. The label checked next sits one pixel lower than the legend's top.
        EXPECT_EQ (canvas.legends[1].top, c.spectrum.getHeight() + 145) << where;
        EXPECT_EQ (canvas.labels[0].bounds.getY(), c.spectrum.getHeight() + 146) << where;

        // Everything stays inside the design space, and the rack ends where the header ends.
        EXPECT_EQ (e.getModuleRack()->getRight(), 1416) << where;

        // The overlays are children as well and fill the space exactly, which contains() accepts.
        for (auto* child : canvas.getChildren())
            EXPECT_TRUE (Rect (0, 0, 1440, 900).contains (child->getBounds())) << where;
    }
}

TEST_F (AssemblyTest, TheOverlaysLieAboveEverythingOverTheWholeDesignSpace)
{
    auto& e = build();
    // JUCE keeps children in back-to-front order, so the last one is painted on top: the about
    // overlay over the help overlay, and both over the rest. A child added after them would cover
    // them.
    const auto& children = e.getCanvas().getChildren();
    ASSERT_GE (children.size(), 2);
    EXPECT_EQ (children[children.size() - 2], e.getHelpOverlay());
    EXPECT_EQ (children[children.size() - 1], e.getAboutOverlay());
    EXPECT_EQ (e.getHelpOverlay()->getBounds(), Rect (0, 0, 1440, 900));
    EXPECT_EQ (e.getAboutOverlay()->getBounds(), Rect (0, 0, 1440, 900));
    EXPECT_EQ (children[0], e.getHeaderBar());
}

TEST_F (AssemblyTest, TheCardBodiesAtTheirNominalWidthsAndSqueezed)
{
    auto& e = build();
    auto& deEss = *e.getCard (0);
    auto& advanced = *e.getCard (1);
    // The coordinates below hold for these widths alone, so a different width stops the test here.
    // Together they leave 16 of the rack's 1150 for the gap.
    ASSERT_EQ (deEss.getWidth(), 640);
    ASSERT_EQ (advanced.getWidth(), 494);
    EXPECT_EQ (deEss.id, "deess");
    EXPECT_EQ (advanced.id, "advanced");

    // Reads the bounds anew on each call, so the same helper serves before and after the card is
    // resized. For the threshold, x 29 plus half of 110 gives 84.
    const auto centre = [&e] (const char* id) { return e.getControl (id)->getBounds().getCentreX(); };

    EXPECT_EQ (centre (ParamIDs::threshold), 84);
    EXPECT_EQ (centre (ParamIDs::frequency), 198);
    EXPECT_EQ (centre (ParamIDs::range), 312);
    EXPECT_EQ (e.getControl (ParamIDs::threshold)->getBounds(), Rect (29, 40, 110, 128));
    EXPECT_EQ (e.getControl (ParamIDs::mode)->getBounds(), Rect (404, 64, 126, 30));
    EXPECT_EQ (e.getControl (ParamIDs::listen)->getBounds(), Rect (404, 124, 218, 30));
    EXPECT_EQ (deEss.body.dividers, std::vector<Rect> { Rect (384, 46, 1, 112) });
    ASSERT_EQ (deEss.body.sections.size(), 1u);
    EXPECT_EQ (deEss.body.sections[0].title, "De-ess");
    EXPECT_EQ (deEss.body.sections[0].hint, "S - SH");
    EXPECT_EQ (deEss.body.sections[0].hintColour, palette::sibilance);
    EXPECT_EQ (deEss.body.sections[0].bounds, Rect (16, 0, 584, 40));
    ASSERT_EQ (deEss.body.textBlocks.size(), 1u);
    EXPECT_EQ (deEss.body.textBlocks[0].bounds, Rect (540, 63, 96, 30));

    EXPECT_EQ (centre (ParamIDs::ratio), 56);
    EXPECT_EQ (centre (ParamIDs::attack), 128);
    EXPECT_EQ (centre (ParamIDs::release), 200);
    EXPECT_EQ (centre (ParamIDs::hold), 272);
    EXPECT_EQ (e.getControl (ParamIDs::hold)->getBounds(), Rect (236, 52, 72, 104));
    EXPECT_EQ (e.getControl (ParamIDs::stereo)->getBounds(), Rect (334, 64, 144, 30));
    EXPECT_EQ (e.getControl (ParamIDs::phase)->getBounds(), Rect (334, 124, 144, 30));
    EXPECT_EQ (advanced.body.dividers, std::vector<Rect> { Rect (318, 46, 1, 112) });
    EXPECT_EQ (advanced.body.labels[0].text, "STEREO");
    EXPECT_TRUE (advanced.body.textBlocks.empty());
    EXPECT_TRUE (advanced.body.sections[0].hint.isEmpty());

    // Squeezed to 540 by the rack, the De-ess contents follow the divider at 284.
    deEss.setBounds (0, 0, 540, 174);
    // The divider moves left by the 100 pixels the card lost, from 384 to 284, and the knob
    // centres scale with it: 84 * 284 / 384 is about 62, 198 gives 146 and 312 gives 231. The mode
    // control keeps its size and its distance of 20 from the divider.
    EXPECT_EQ (centre (ParamIDs::threshold), 62);
    EXPECT_EQ (centre (ParamIDs::frequency), 146);
    EXPECT_EQ (centre (ParamIDs::range), 231);
    EXPECT_EQ (e.getControl (ParamIDs::mode)->getBounds(), Rect (304, 64, 126, 30));
    EXPECT_EQ (deEss.body.dividers, std::vector<Rect> { Rect (284, 46, 1, 112) });
    EXPECT_EQ (deEss.body.labels[1].bounds, Rect (306, 108, 120, 13));

    // Closing the preset panel widens both cards in proportion.
    e.togglePresetPanel();
    // Toggling lays the rack out again and so replaces the 540 set by hand above. The cards plus
    // the gap fill the full 1392, and the range knob passing 312 shows that a card may grow beyond
    // its nominal width.
    EXPECT_EQ (deEss.getWidth() + advanced.getWidth() + ModuleRack::gap, 1392);
    EXPECT_GT (centre (ParamIDs::range), 312);
}

// Calls the callbacks directly, in place of clicks and drags, and checks that the editor has
// connected them and what they change.
TEST_F (AssemblyTest, TheHooksOfTheBarsTheRackAndTheBrowser)
{
    auto& e = build();

    // The header's preset button and the browser's close button both toggle the panel.
    e.getHeaderBar()->onTogglePresetPanel();
    // The fixture stores the panel as open, so the first toggle closes it. The window and the
    // stored setting must change together, or the next window would open in the other state.
    EXPECT_FALSE (e.isPresetPanelOpen());
    EXPECT_FALSE (UiSettings::getShared()->isPresetPanelOpen());
    EXPECT_EQ (e.getSpectrumPanel()->getX(), 39);
    e.getPresetBrowser()->onClose();
    EXPECT_TRUE (e.isPresetPanelOpen());
    EXPECT_TRUE (UiSettings::getShared()->isPresetPanelOpen());
    EXPECT_TRUE (e.getPresetBrowser()->isVisible());
    EXPECT_EQ (e.getSpectrumPanel()->getX(), 281);

    // The guide button shows the guide.
    e.getHeaderBar()->onShowGuide();
    EXPECT_TRUE (e.getHelpOverlay()->isVisible());

    // A card moved by the user is stored.
    e.getModuleRack()->setLayout ("advanced:1,deess:1");
    // The test raises the hook itself, as after a drag. The hook must then write the rack's
    // current layout string into the settings.
    e.getModuleRack()->onLayoutChanged();
    EXPECT_EQ (UiSettings::getShared()->getModuleLayout(), "advanced:1,deess:1");

    // Both cards paint their face through the editor: glass from the canvas's backdrop.
    ASSERT_TRUE (e.getCard (0)->paintBackground != nullptr);
    ASSERT_TRUE (e.getCard (1)->paintBackground != nullptr);
}

TEST_F (AssemblyTest, TheStoredCardLayoutIsAppliedOnlyWhenItDiffers)
{
    // The string lists the cards in rack order, each with 1 for open or 0 for collapsed. It has to
    // be stored before build() for the new window to start with it.
    UiSettings::getShared()->setModuleLayout ("advanced:1,deess:0");
    auto& e = build();
    EXPECT_EQ (e.getModuleRack()->getLayout(), "advanced:1,deess:0");
    EXPECT_TRUE (e.getCard (0)->collapsed);
    // getCard() keeps its numbering, with 0 for De-ess and 1 for Advanced, whatever the order in
    // the rack; the rack's own list is what follows the stored order.
    EXPECT_EQ (e.getModuleRack()->cards.front(), e.getCard (1));

    // A string naming no card leaves the cards in their order, collapsed but for the first.
    UiSettings::getShared()->setModuleLayout ("nothing:1");
    // This destroys the first window, so e and what was reached through it must not be used from
    // here on.
    auto& other = build();
    EXPECT_EQ (other.getModuleRack()->getLayout(), "deess:1,advanced:0");
}

TEST_F (AssemblyTest, ACardPaintsTheGlassOfTheBackdropBehindIt)
{
    auto& e = build();
    auto& card = *e.getCard (1);
    // The image starts fully transparent, so an alpha of 0 afterwards means that nothing was
    // painted at that pixel.
    juce::Image face (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    {
        // The block ends the Graphics object before the pixels are read, so that drawing into the
        // image is finished by then.
        juce::Graphics g (face);
        card.paintBackground (g, card, false);
    }

    // Inside the rounded shape it is opaque glass; in the corner outside, nothing.
    EXPECT_EQ (test::pixelAt (face, card.getWidth() / 2, card.getHeight() / 2).getAlpha(), 255);
    EXPECT_EQ (test::pixelAt (face, 0, 0).getAlpha(), 0);

    // Without a backdrop yet, the plain surface colour.
    e.getCanvas().backdrop = {};
    // A second, cleared image keeps the glass painted above from standing in for the fallback
    // colour. The centre pixel is compared because it lies well inside the rounded shape.
    juce::Image plain (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    {
        juce::Graphics g (plain);
        card.paintBackground (g, card, false);
    }
    EXPECT_TRUE (test::coloursClose (test::pixelAt (plain, card.getWidth() / 2, card.getHeight() / 2), palette::surface, 1));
}
} // namespace keldaro

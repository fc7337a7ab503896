/*
 * Builds the real editor on a live processor and checks what it shows after a given number of
 * clock ticks. The fixture calls the timer callback directly, so no test waits for time to pass. A
 * change to a parameter, the language, the palette or the device flag is picked up at a following
 * tick, while a resize moves the canvas at once and renders the backdrop ten ticks later. A
 * rebuild destroys the interface's components, so tests hold safe pointers across it and fetch
 * parts from the editor again. Settings and language are shared by the process and are reset by
 * the fixture around each test.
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
#include "ui/controls/SegmentedControl.h"
#include "ui/displays/DetectorPanel.h"
#include "ui/displays/LevelMeter.h"
#include "ui/displays/ReductionPanel.h"
#include "ui/displays/RibbonPanel.h"
#include "ui/displays/SpectrumPanel.h"
#include "ui/kit/Animated.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace keldaro
{
namespace
{
    using ShellTest = test::EditorTest;

    // Takes the value in the parameter's own units and converts it to the 0 to 1 range that the
    // host interface expects. The assertion leaves just this helper, not the calling test, though
    // the failure is still recorded.
    void setParameter (KeldaroAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Finds the section by its title, which has to stay the English one, since tests also look it
    // up after a change of language. The pointer leads into the canvas's own list, so fetch it
    // again after a tick that may have rebuilt the sections. Null when there is no such section.
    const SectionHost::Section* sibilanceSection (KeldaroAudioProcessorEditor& editor)
    {
        for (const auto& s : editor.getCanvas().sections)
            if (s.title == "Sibilance")
                return &s;

        return nullptr;
    }

    // Every component of the interface that a rebuild must replace.
    std::vector<juce::Component::SafePointer<juce::Component>> interfaceOf (KeldaroAudioProcessorEditor& editor)
    {
        // A safe pointer turns null when its component is deleted. Plain addresses would not do,
        // as a new component may be placed where an old one was. The header bar has to stay first:
        // tests compare it with front().
        std::vector<juce::Component::SafePointer<juce::Component>> parts {
            editor.getHeaderBar(),   editor.getPresetBrowser(), editor.getSpectrumPanel(), editor.getRibbonPanel(),
            editor.getReductionPanel(), editor.getDetectorPanel(), editor.getSourceBar(), editor.getInputMeter(),
            editor.getOutputMeter(), editor.getHelpOverlay(),  editor.getAboutOverlay(),  editor.getModuleRack(),
            editor.getCard (0),      editor.getCard (1),
        };

        for (const auto& control : editor.getControls())
            parts.emplace_back (control.get());

        return parts;
    }
} // namespace

// The first size is the 1440 x 900 design at 90 %. The limits are the same design at 0.7 and at 2,
// and both keep its ratio of 1.6.
TEST_F (ShellTest, TheWindowStartsAtItsSizeWithItsLimitsAndItsBackdrop)
{
    auto& e = build();

    EXPECT_EQ (e.getWidth(), 1296);
    EXPECT_EQ (e.getHeight(), 810);

    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1008);
    EXPECT_EQ (constrainer->getMinimumHeight(), 630);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2880);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1800);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.6);
    EXPECT_TRUE (e.isResizable());

    // One canvas of the design space, scaled to the window.
    auto& canvas = e.getCanvas();
    // The canvas keeps its design size and is fitted by a transform. getBounds gives the 1440 x
    // 900 before the transform, getBoundsInParent the 1296 x 810 after it.
    EXPECT_EQ (canvas.getParentComponent(), &e);
    EXPECT_EQ (canvas.getBounds(), juce::Rectangle<int> (0, 0, 1440, 900));
    EXPECT_TRUE (canvas.isOpaque());
    EXPECT_TRUE (canvas.isKeyboardFocusContainer());
    EXPECT_EQ (canvas.getBoundsInParent(), juce::Rectangle<int> (0, 0, 1296, 810));

    // The backdrop is there from the start, rendered for this width.
    EXPECT_TRUE (canvas.backdrop.image.isValid());
    // The image is as wide as the design times the render scale, so that it is drawn pixel for
    // pixel; at a scale of 0.9 that is 1296.
    EXPECT_TRUE (canvas.backdrop.blurred.isValid());
    EXPECT_NEAR (canvas.backdrop.scale, e.getRenderScale(), 1.0e-6f);
    EXPECT_EQ (canvas.backdrop.image.getWidth(), juce::roundToInt (1440.0f * canvas.backdrop.scale));

    // The tooltip window is a child of the editor, not a window of its own on the desktop. Below,
    // the look-and-feel is compared by address: editor and canvas have to share one object.
    ASSERT_NE (e.getTooltipWindow(), nullptr);
    EXPECT_EQ (e.getTooltipWindow()->getParentComponent(), &e);
    EXPECT_EQ (&e.getLookAndFeel(), &canvas.getLookAndFeel());
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&e.getLookAndFeel()), nullptr);
}

TEST_F (ShellTest, TheClockDrivesTheDisplaysAndThenTheBarsInTheirOrder)
{
    auto& e = build();

    // Vectors compare element by element, so this checks the order as well as the members.
    const std::vector<Animated*> displays { e.getSpectrumPanel(), e.getRibbonPanel(), e.getDetectorPanel(),
                                            e.getReductionPanel(), e.getInputMeter(), e.getOutputMeter() };
    const std::vector<Animated*> bars { e.getHeaderBar(), e.getPresetBrowser(), e.getSourceBar() };
    EXPECT_EQ (e.getAnimatedDisplays(), displays);
    EXPECT_EQ (e.getAnimatedBars(), bars);
}

// A new window already matches the current language and palette. If the first tick took them for a
// change, everything just built would be thrown away and built twice.
TEST_F (ShellTest, TheFirstTickDoesNotRebuild)
{
    auto& e = build();
    const auto before = interfaceOf (e);
    ticks (1);

    for (const auto& part : before)
        EXPECT_NE (part.getComponent(), nullptr);

    EXPECT_EQ (e.getHeaderBar(), before.front().getComponent());
}

// A rebuild starts from nothing, so whatever the user changed in the old interface has to be
// carried over: the closed panel, the order and folding of the cards, the missing tooltip window
// and the window's size.
TEST_F (ShellTest, ALanguageChangeRebuildsEverythingAndKeepsTheLayoutThePanelAndTheTooltips)
{
    auto& e = build();
    e.togglePresetPanel();
    ASSERT_FALSE (e.isPresetPanelOpen());
    e.handleSettingsMenuResult (1); // tooltips off
    ASSERT_EQ (e.getTooltipWindow(), nullptr);

    // The user moved the cards: Advanced first, De-ess collapsed. Not stored yet: the rebuild
    // keeps what the rack shows.
    e.getModuleRack()->setLayout ("advanced:1,deess:0");
    // Read back from the rack, so that the later comparison is with what it really shows.
    const auto layout = e.getModuleRack()->getLayout();
    ASSERT_EQ (layout, "advanced:1,deess:0");

    const auto before = interfaceOf (e);
    const auto englishTip = static_cast<SegmentedControl*> (e.getControl (ParamIDs::mode))->getTooltip();

    // 401 is the language at index 1. The choice is stored at once, but the old components stay
    // alive until the next tick.
    e.handleSettingsMenuResult (401); // Russian
    EXPECT_EQ (getLanguage(), "ru");
    EXPECT_EQ (UiSettings::getShared()->getLanguage(), "ru");
    EXPECT_EQ (e.getHeaderBar(), before.front().getComponent()) << "the rebuild waits for the clock";

    ticks (1);

    for (const auto& part : before)
        EXPECT_EQ (part.getComponent(), nullptr) << "every part of the old interface is gone";

    for (const auto& part : interfaceOf (e))
        EXPECT_NE (part.getComponent(), nullptr);

    // The controls are made anew in full. The layout set on the old rack now shows in the new one
    // and has reached the settings, where the fixture had put another order.
    EXPECT_EQ (e.getControls().size(), 12u);
    EXPECT_EQ (e.getModuleRack()->getLayout(), layout);
    EXPECT_EQ (UiSettings::getShared()->getModuleLayout(), layout);
    EXPECT_FALSE (e.isPresetPanelOpen());
    EXPECT_FALSE (e.getPresetBrowser()->isVisible());
    EXPECT_EQ (e.getTooltipWindow(), nullptr);
    EXPECT_EQ (e.getWidth(), 1296);
    EXPECT_EQ (e.getAnimatedBars().front(), e.getHeaderBar());

    // The control has to be fetched again; the one read before the rebuild no longer exists.
    const auto russianTip = static_cast<SegmentedControl*> (e.getControl (ParamIDs::mode))->getTooltip();
    EXPECT_NE (russianTip, englishTip);
    EXPECT_EQ (russianTip, tr ("Split turns down only the hiss of the sibilant; Wide turns down the whole voice for a moment."));
    EXPECT_TRUE (e.getCanvas().backdrop.image.isValid());

    // The same language again changes nothing.
    const auto header = juce::Component::SafePointer<juce::Component> (e.getHeaderBar());
    // Choosing the language already in use must not count as a change, so the header is still the
    // same object two ticks later.
    e.handleSettingsMenuResult (401);
    ticks (2);
    EXPECT_EQ (header.getComponent(), e.getHeaderBar());
}

// Applying a theme is enough to bring the rebuild, though the language is unchanged. The second
// tick checks that the window keeps running on its new parts.
TEST_F (ShellTest, APaletteChangeRebuildsToo)
{
    auto& e = build();
    const auto header = juce::Component::SafePointer<juce::Component> (e.getHeaderBar());
    applyTheme (0);
    ticks (1);
    EXPECT_EQ (header.getComponent(), nullptr);
    EXPECT_NE (e.getHeaderBar(), nullptr);
    ticks (1);
    EXPECT_NE (e.getHeaderBar(), nullptr);
}

TEST_F (ShellTest, TheBackdropIsRenderedOnceTenTicksAfterTheLastResize)
{
    auto& e = build();
    auto& canvas = e.getCanvas();
    ticks (12); // the countdown of the first size runs out without a render

    // Tells whether the backdrop was rendered since the last call. Copies of a juce::Image share
    // their pixels and compare equal as long as they do, so a new render makes them differ. The
    // kept copy also holds the old pixels alive, so a new image cannot be mistaken for it.
    auto rendered = [&canvas, previous = canvas.backdrop.image]() mutable
    {
        const bool changed = ! (canvas.backdrop.image == previous);
        previous = canvas.backdrop.image;
        return changed;
    };

    EXPECT_FALSE (rendered());

    // At 1440 the canvas needs no scaling, and its transform says so before any tick has run. The
    // backdrop is still the one for 1296.
    e.setSize (1440, 900);
    EXPECT_EQ (canvas.getTransform(), juce::AffineTransform::scale (1.0f)) << "the canvas follows at once";
    ticks (4);
    e.setSize (1600, 1000); // another resize restarts the count
    // Four ticks had already passed when the size changed again. Had the count run on, the render
    // would have come at the sixth of these nine.
    ticks (9);
    EXPECT_FALSE (rendered()) << "nine ticks after the last resize";
    ticks (1);
    EXPECT_TRUE (rendered()) << "the tenth";
    EXPECT_NEAR (canvas.backdrop.scale, 1600.0f / 1440.0f, 1.0e-6f);
    ticks (20);
    EXPECT_FALSE (rendered()) << "exactly once";

    // Back to a width whose scale is within 0.01 of the rendered one: the backdrop serves.
    e.setSize (1610, 1006);
    // 1610 / 1440 is 1.1181 against the rendered 1.1111, a difference of 0.007. The canvas is
    // still scaled to the exact width; the old image is merely stretched a little.
    ticks (15);
    EXPECT_FALSE (rendered());
    EXPECT_NEAR (canvas.getTransform().mat00, 1610.0f / 1440.0f, 1.0e-6f);

    // The smallest window renders at the lowest scale.
    e.setSize (1008, 630);
    // 1008 / 1440 is exactly the lower bound of 0.7 and far from the last scale, so the tenth tick
    // renders.
    ticks (10);
    EXPECT_TRUE (rendered());
    EXPECT_NEAR (canvas.backdrop.scale, 0.7f, 1.0e-6f);
}

TEST_F (ShellTest, TheBannerShowsTheFirstThatAppliesAndRepaintsOnlyItsBand)
{
    auto& e = build();
    e.setVisible (true);
    ticks (1);

    const auto* section = sibilanceSection (e);
    ASSERT_NE (section, nullptr);
    EXPECT_TRUE (section->banner.isEmpty());

    test::RepaintProbe probe (e.getCanvas());
    // The top 40 units of the section, in the canvas's coordinates. It is a copy, so it stays good
    // when the section is fetched again.
    const auto band = section->bounds.withHeight (40);

    // The steps build on one another and each one changes the banner, so each has to repaint the
    // band. The readiness flag is written straight into the processor, to show an unsupported rate
    // without preparing it again.
    const struct { const char* what; float listen; float bypass; bool ready; const char* banner; juce::Colour colour; } steps[] = {
        { "listen to the band", 1.0f, 0.0f, true, "LISTENING TO THE BAND", palette::sibilanceBright },
        { "bypass wins over listen", 1.0f, 1.0f, true, "BYPASS IS ON - NOTHING IS PROCESSED", palette::alert },
        { "the rate wins over bypass", 1.0f, 1.0f, false, "RATE NOT SUPPORTED - THE SOUND PASSES UNCHANGED", palette::alert },
        { "listen to what goes", 2.0f, 0.0f, true, "LISTENING TO WHAT GOES", palette::sibilanceBright },
        { "nothing", 0.0f, 0.0f, true, "", palette::sibilanceBright },
    };

    for (const auto& step : steps)
    {
        setParameter (*processor, ParamIDs::listen, step.listen);
        setParameter (*processor, ParamIDs::bypass, step.bypass);
        processor->engineReady.store (step.ready);
        probe.clear();
        ticks (1);

        section = sibilanceSection (e);
        EXPECT_EQ (section->banner, step.banner) << step.what;
        EXPECT_EQ (section->bannerColour, step.colour) << step.what;
        // Repainting the whole canvas would also show the right banner, but at the cost of drawing
        // everything for one line of text.
        EXPECT_EQ (probe.wholeRepaints(), 0) << step.what;

        // The band itself; anything else is a display inside its own bounds, moving with the
        // parameters.
        const auto& areas = probe.areaRepaints();
        // The band has to be asked for as exactly this rectangle. The loop below then rules out an
        // area that reaches over its edge: the others lie inside the band or do not touch it.
        EXPECT_NE (std::find (areas.begin(), areas.end(), band), areas.end()) << step.what;

        for (const auto& area : areas)
            EXPECT_TRUE (band.contains (area) || ! area.intersects (band)) << step.what << ": " << area.toString();

        probe.clear();
        ticks (1);

        for (const auto& area : probe.areaRepaints())
            EXPECT_FALSE (area.intersects (band)) << step.what << ": an unchanged banner is not repainted";
    }

    // The other sections never carry it.
    setParameter (*processor, ParamIDs::listen, 1.0f);
    // With a banner on show, the remaining sections have to stay without one.
    ticks (1);

    for (const auto& s : e.getCanvas().sections)
    {
        if (s.title != "Sibilance")
        {
            EXPECT_TRUE (s.banner.isEmpty()) << s.title;
        }
    }
}

// A stopped device leaves the engine prepared as it was: the banner, the spectrum, the latency
// and the device line all take the device's word, at the same tick, and all come back with it.
TEST_F (ShellTest, WithoutARunningDeviceTheBannerSpectrumAndLatencySaySoAndComeBackWithIt)
{
    // The engine stays ready throughout this test, so what follows can come from the device's
    // state alone and not from an unsupported rate.
    ASSERT_TRUE (processor->engineReady.load());
    auto& e = build();
    e.setVisible (true);
    ticks (1);
    ASSERT_TRUE (sibilanceSection (e)->banner.isEmpty());
    // The row counts in tenths of a millisecond, so 15 stands for 1.5 ms. It is kept to check that
    // the same figure returns with the device.
    const auto latency = e.getReductionPanel()->getShownStatistics()[ReductionPanel::latencyRow];
    ASSERT_EQ (latency, 15) << "1.5 ms of look-ahead";

    // The editor asks through the service made by the fixture, which reads this flag at the moment
    // of asking, so the next tick sees the change.
    world.deviceRunning = false;
    ticks (1);
    EXPECT_EQ (sibilanceSection (e)->banner, "No audio device: open Audio Settings");
    EXPECT_EQ (sibilanceSection (e)->bannerColour, palette::alert);
    EXPECT_EQ (e.getSpectrumPanel()->idleMessage(), "No audio device: open Audio Settings");
    EXPECT_EQ (e.getReductionPanel()->getShownStatistics()[ReductionPanel::latencyRow], ReductionPanel::noLatency);

    // Bypass and listen do not hide it.
    setParameter (*processor, ParamIDs::bypass, 1.0f);
    // Bypass has a banner of its own, but it ranks below the missing device.
    ticks (1);
    EXPECT_EQ (sibilanceSection (e)->banner, "No audio device: open Audio Settings");
    setParameter (*processor, ParamIDs::bypass, 0.0f);

    world.deviceRunning = true;
    ticks (1);
    EXPECT_TRUE (sibilanceSection (e)->banner.isEmpty());
    EXPECT_EQ (e.getSpectrumPanel()->idleMessage(), "");
    EXPECT_EQ (e.getReductionPanel()->getShownStatistics()[ReductionPanel::latencyRow], latency);

    // In Russian, the same text as the device line's.
    world.deviceRunning = false;
    // The language is changed here without the menu. The first tick rebuilds the interface and the
    // second runs on the new parts, with the device still stopped.
    setLanguage ("ru");
    ticks (2);
    EXPECT_EQ (sibilanceSection (e)->banner, tr ("No audio device: open Audio Settings"));
    EXPECT_NE (sibilanceSection (e)->banner, "No audio device: open Audio Settings");
    EXPECT_EQ (e.getSpectrumPanel()->idleMessage(), sibilanceSection (e)->banner);
}

// The listen parameter does not change across the rebuild. A window that compared it with the last
// value shown and acted on differences alone would leave the new sections blank, so the banner has
// to be set again, in the new language, within the same tick.
TEST_F (ShellTest, ABannerIsShownAgainAfterARebuild)
{
    auto& e = build();
    setParameter (*processor, ParamIDs::listen, 1.0f);
    ticks (1);
    ASSERT_EQ (sibilanceSection (e)->banner, "LISTENING TO THE BAND");

    setLanguage ("es");
    ticks (1);
    EXPECT_EQ (sibilanceSection (e)->banner, tr ("LISTENING TO THE BAND"));
    EXPECT_NE (sibilanceSection (e)->banner, "LISTENING TO THE BAND");
}

TEST_F (ShellTest, BypassDrawsTheRedOutlineAndAFileDragTheAccentOne)
{
    auto& e = build();
    e.setVisible (true);
    ticks (1);

    // Renders the whole editor and samples a point four pixels from the left edge at half height,
    // where the outline runs.
    const auto outlineColour = [&e]
    {
        const auto image = test::renderComponent (e);
        return test::pixelAt (image, 4, e.getHeight() / 2);
    };
    const auto background = outlineColour();
    // First makes sure that the background and the alert colour are far enough apart for the later
    // comparisons to mean something.
    EXPECT_FALSE (test::coloursClose (background, palette::alert, 40));

    setParameter (*processor, ParamIDs::bypass, 1.0f);
    {
        // The block ends the probe before the editor is rendered again for its colour. The outline
        // runs round the whole window, so one full repaint is right here, unlike for the banner.
        test::RepaintProbe probe (e);
        ticks (1);
        EXPECT_EQ (probe.wholeRepaints(), 1);
        probe.clear();
        ticks (1);
        EXPECT_EQ (probe.wholeRepaints(), 0) << "only a change repaints";
    }
    EXPECT_TRUE (e.isBypassShown());
    EXPECT_TRUE (test::coloursClose (outlineColour(), palette::alert, 24));

    // The drag's outline takes the place of the bypass one while both apply, and shows without a
    // tick. When the drag leaves, the red one comes back, because bypass is still on.
    e.fileDragEnter ({ "/tmp/take.wav" }, 10, 10);
    EXPECT_TRUE (test::coloursClose (outlineColour(), palette::accent, 24));
    e.fileDragExit ({ "/tmp/take.wav" });
    EXPECT_TRUE (test::coloursClose (outlineColour(), palette::alert, 24));

    setParameter (*processor, ParamIDs::bypass, 0.0f);
    ticks (1);
    EXPECT_FALSE (e.isBypassShown());
    EXPECT_TRUE (test::coloursClose (outlineColour(), background, 2));
}

TEST_F (ShellTest, ItsOwnFillLeavesToTheCanvasWhatTheCanvasCoversWhole)
{
    auto& e = build();
    // A colour the interface does not use: wherever it survives, the editor has painted nothing.
    const auto magenta = juce::Colour (0xFFFF00FF);

    // What the editor's own paint leaves: the canvas, scaled to the width, covers (0, 0) to
    // (width, width / 1.6); only what lies outside it, or under its partly covered last row, is
    // filled with the background.
    struct Case { int width, height, firstFilledRow; };
    // At 1300 x 900 the canvas ends at 1300 / 1.6 = 812.5, so row 812 is half covered and has to
    // be filled. In the first two cases the canvas covers the full height; the first filled row
    // equals the height, and the loop over filled rows does not run.
    const Case cases[] = { { 1296, 810, 810 }, { 1440, 900, 900 }, { 1300, 900, 812 }, { 1008, 700, 630 } };

    for (const auto& c : cases)
    {
        e.setBounds (0, 0, c.width, c.height);
        juce::Image image (juce::Image::RGB, c.width, c.height, false);
        juce::Graphics g (image);
        g.fillAll (magenta);
        // Calls the editor's own paint alone. The canvas is a child and is not drawn, so the image
        // shows exactly what the editor fills.
        e.paint (g);

        // Both upper corners and the last row that the canvas covers whole.
        for (const auto point : { juce::Point<int> (0, 0), { c.width - 1, 0 }, { c.width / 2, c.firstFilledRow - 1 } })
            EXPECT_EQ (image.getPixelAt (point.x, point.y), magenta) << c.width << " x " << c.height << " at " << point.toString();

        for (int y = c.firstFilledRow; y < c.height; y += 17)
            EXPECT_EQ (image.getPixelAt (c.width / 3, y), palette::background) << c.width << " x " << c.height << " row " << y;
    }

    // Painted whole, the window is the canvas over the background: no magenta anywhere.
    e.setBounds (0, 0, 1300, 900);
    // Now the children are drawn too. Row 880 lies below the canvas, which ends at 812.5, and
    // shows the background; row 400 lies inside it.
    const auto window = test::renderComponent (e);
    EXPECT_EQ (test::pixelAt (window, 650, 880), palette::background);
    EXPECT_NE (test::pixelAt (window, 650, 400), magenta);
}

TEST_F (ShellTest, TheClockFeedsTheScopeAndTheHistoriesFromTheProcessorsFifos)
{
    auto& e = build();
    std::vector<float> dry (1500), processed (1500, 0.0f);

    // A ramp gives each sample a value of its own, so a shifted or reordered block would show.
    // Dividing by a power of two keeps the values exact in a float.
    for (size_t i = 0; i < dry.size(); ++i)
        dry[i] = (float) i / 2048.0f;

    processor->dryFifo.push (dry.data(), (int) dry.size());
    processor->processedFifo.push (processed.data(), (int) processed.size());
    ticks (1);

    // A reference to the live history, so the second block below is seen through it as well.
    const auto& scope = e.getScopeHistory();
    EXPECT_EQ (scope.writeIndex, 1500);
    EXPECT_FLOAT_EQ (scope.samples[1499], dry[1499]);
    EXPECT_FLOAT_EQ (scope.samples[0], dry[0]);
    // One tick has to empty both queues, however much is waiting; samples left behind would make
    // the displays lag behind the sound.
    EXPECT_EQ (processor->dryFifo.getNumReady(), 0);
    EXPECT_EQ (processor->processedFifo.getNumReady(), 0);
    EXPECT_GE (e.getSpectrumAnalyser().spectrumCount, 1);

    // 3000 more wrap the ring of 4096.
    std::vector<float> more (3000, 0.5f);
    processor->dryFifo.push (more.data(), (int) more.size());
    processor->processedFifo.push (more.data(), (int) more.size());
    ticks (1);
    // 4500 samples in a ring of 4096 leave the write position at 404, and the newest sample just
    // before it, at 403.
    EXPECT_EQ (scope.writeIndex, (1500 + 3000) % 4096);
    EXPECT_FLOAT_EQ (scope.samples[(size_t) scope.writeIndex - 1], 0.5f);
}

// Card 0 shows the range and card 1 the ratio. Changing one of them must leave the other card's
// text alone.
TEST_F (ShellTest, CardSummariesFollowRangeAndRatio)
{
    auto& e = build();
    setParameter (*processor, ParamIDs::range, 6.0f);
    setParameter (*processor, ParamIDs::ratio, 4.0f);
    ticks (1);
    EXPECT_EQ (e.getCard (0)->summary, "6.0 dB");
    EXPECT_EQ (e.getCard (1)->summary, "4.0 : 1");

    setParameter (*processor, ParamIDs::range, 9.5f);
    ticks (1);
    EXPECT_EQ (e.getCard (0)->summary, "9.5 dB");
    EXPECT_EQ (e.getCard (1)->summary, "4.0 : 1");

    // After a rebuild the new cards carry them from the first tick.
    setLanguage ("ru");
    // The parameters have not moved since the last tick, so the new cards get their texts only if
    // a rebuild also makes the window forget what it last showed.
    ticks (1);
    EXPECT_EQ (e.getCard (0)->summary, "9.5 dB");
    EXPECT_EQ (e.getCard (1)->summary, "4.0 : 1");
}

TEST_F (ShellTest, ASteadyTickAllocatesNothing)
{
    auto& e = build();
    e.setVisible (true);
    setParameter (*processor, ParamIDs::listen, 1.0f);
    test::ProcessorPump pump (*processor);
    // The measured ticks are the 41st to the 43rd. Changing this count or the number measured can
    // bring a reading of the device line into the span, and that one allocates.
    ticks (40); // every display has what it shows, the device line its text

    // The source bar's device line is read every 15 ticks through the wrapper (a text); the
    // rest of the tick must not allocate at all.
    for (int i = 0; i < 3; ++i)
    {
        test::AllocationCounter counter;
        ticks (1);
        EXPECT_EQ (counter.count(), 0) << "tick " << i;
    }
}

// A window that is not on screen must still follow the processor, so that it is right from the
// moment it appears. Here the bypass state has to arrive although the editor is invisible.
TEST_F (ShellTest, WithoutAPeerTheClockStillTicksTheDisplays)
{
    auto& e = build();
    e.setVisible (false);
    setParameter (*processor, ParamIDs::bypass, 1.0f);
    ticks (1);
    EXPECT_TRUE (e.isBypassShown()) << "not on screen yet is not hidden";
}
} // namespace keldaro

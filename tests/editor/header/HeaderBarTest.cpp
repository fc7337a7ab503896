/*
 * Builds a HeaderBar on a real processor, without a window, and checks its layout, texts, colours,
 * lamps, repaints and button actions. In most tests a parameter, a meter or the preset manager
 * changes first, then tick() is called, and then the state of the child components is read back.
 * The constructor already ticks once, so whatever is set before the bar is built shows at once,
 * while later changes to texts, tints and lamps wait for the next tick. Buttons are worked by
 * calling their onClick directly, with no mouse events. A repaint probe and an allocation counter
 * measure what a tick costs.
 */
#include "editor/header/HeaderBar.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/editor/PresetFixture.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    using HeaderBarTest = test::PresetFixture;

    struct Bar
    {
        explicit Bar (KeldaroAudioProcessor& processor) : header (processor)
        {
            // The size fixes the children's places; the origin does not matter to them, since JUCE
            // bounds are relative to the parent. The last button ends at 1354 + 28 = 1382, 10
            // pixels before the right edge.
            header.setBounds (24, 16, 1392, 62);
            // A JUCE component starts invisible, and repaint requests on an invisible one are
            // dropped, so the repaint tests depend on this call.
            header.setVisible (true);
        }

        HeaderBar header;
    };

    // The probe sits on the header itself, so its area can be compared directly with the bounds of
    // the header's children.
    juce::Rectangle<int> areaOf (const test::RepaintProbe& probe)
    {
        return probe.repaintedArea();
    }
} // namespace

TEST_F (HeaderBarTest, PlacesEveryChildAtItsFixedPlace)
{
    Bar bar (*processor);
    auto& h = bar.header;

    // Bounds are x, y, width, height in the header's coordinates. The preset group is packed
    // tightly: the previous button ends at 336 + 30 = 366, where the preset button starts, and
    // that one ends at 366 + 361 = 727, where the heart starts.
    const struct
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    } expected[] = {
        { &h.presetPanelButton, { 12, 12, 38, 38 } }, { &h.logo, { 55, 0, 270, 62 } },
        { &h.previousButton, { 336, 16, 30, 30 } },   { &h.presetButton, { 366, 13, 361, 36 } },
        { &h.favouriteButton, { 727, 16, 30, 30 } },  { &h.nextButton, { 758, 16, 30, 30 } },
        { &h.saveButton, { 802, 13, 36, 36 } },       { &h.compareButton, { 846, 13, 36, 36 } },
        { &h.copyButton, { 888, 13, 56, 36 } },       { &h.initButton, { 1078, 13, 36, 36 } },
        { &h.undoButton, { 1120, 13, 36, 36 } },      { &h.redoButton, { 1162, 13, 36, 36 } },
        { &h.inputLed, { 1208, 21, 26, 20 } },        { &h.sibilanceLed, { 1236, 21, 34, 20 } },
        { &h.settingsButton, { 1272, 13, 36, 36 } },  { &h.guideButton, { 1314, 13, 36, 36 } },
        { &h.bypassButton, { 1354, 13, 28, 36 } },
    };

    for (const auto& e : expected)
        EXPECT_EQ (e.child->getBounds(), e.bounds) << e.child->getName() << " " << e.child->getTitle();

    // The group's background reaches 4 pixels past its outer buttons on both sides: it starts at
    // 332 against 336, and ends at 332 + 460 = 792 against 758 + 30 = 788.
    EXPECT_EQ (h.presetArea, juce::Rectangle<int> (332, 13, 460, 36));
}

TEST_F (HeaderBarTest, BuildsItsChildrenInOrderWithTheirGlyphsAndTooltips)
{
    Bar bar (*processor);
    auto& h = bar.header;

    // Child order is JUCE's back-to-front painting order and differs from the order on screen: the
    // compare and copy buttons come last here, though they lie left of the Init button.
    const std::vector<juce::Component*> order {
        &h.presetPanelButton, &h.logo, &h.previousButton, &h.nextButton, &h.favouriteButton, &h.saveButton,
        &h.initButton, &h.undoButton, &h.redoButton, &h.settingsButton, &h.guideButton, &h.bypassButton,
        &h.presetButton, &h.inputLed, &h.sibilanceLed, &h.compareButton, &h.copyButton,
    };
    // Checked before the loop, which walks the expected list alone and would not notice an extra
    // child at the end.
    ASSERT_EQ (h.getNumChildComponents(), (int) order.size());

    for (int i = 0; i < (int) order.size(); ++i)
    {
        EXPECT_EQ (h.getChildComponent (i), order[(size_t) i]) << i;
        EXPECT_TRUE (order[(size_t) i]->isVisible()) << i;
    }

    const struct
    {
        IconButton* button;
        int glyph;
        const char* tooltip;
        bool flat;
    } icons[] = {
        { &h.presetPanelButton, 7, "Show or hide the preset panel", false },
        { &h.previousButton, 0, "Previous preset", true },
        { &h.nextButton, 1, "Next preset", true },
        { &h.favouriteButton, 8, "Add this preset to your favourites", true },
        { &h.saveButton, 2, "Save the current settings as a user preset", false },
        { &h.initButton, 3, "Reset the settings to the Init preset. Output stays as it is", false },
        { &h.undoButton, 4, "Undo", false },
        { &h.redoButton, 5, "Redo", false },
        { &h.settingsButton, 6, "Settings", false },
        { &h.guideButton, 22, "User guide", false },
        { &h.bypassButton, 23, "Bypass: compare with the original sound", true },
    };

    for (const auto& icon : icons)
    {
        EXPECT_EQ (icon.button->glyph, icon.glyph) << icon.tooltip;
        // The component's name is expected to carry the same text as the tooltip.
        EXPECT_EQ (icon.button->getName(), icon.tooltip);
        EXPECT_EQ (icon.button->flat, icon.flat) << icon.tooltip;
    }

    EXPECT_EQ (h.favouriteButton.highlightColour, palette::sibilanceBright);
    // Highlighted even while bypass is off: the state is told by the highlight colour, which
    // changes to the alert colour when bypass goes on.
    EXPECT_TRUE (h.bypassButton.highlighted);
    EXPECT_TRUE (h.bypassButton.getClickingTogglesState());
    EXPECT_EQ (h.bypassButton.highlightColour, palette::sibilance);

    EXPECT_EQ (h.presetButton.getTitle(), "Preset");
    // A property that was never set reads as an empty var, which converts to false or 0, so a
    // missing one fails these checks too.
    EXPECT_TRUE ((bool) h.presetButton.getProperties()[properties::flat]);
    EXPECT_TRUE ((bool) h.presetButton.getProperties()[properties::pill]);
    EXPECT_DOUBLE_EQ ((double) h.presetButton.getProperties()[properties::size], 12.5);

    EXPECT_EQ (h.compareButton.getTooltip(), "Compare two settings: press to switch between A and B");
    EXPECT_EQ (h.copyButton.getTooltip(), "Copy these settings to the other side");
    EXPECT_EQ (h.inputLed.getTooltip(), "Audio input activity");
    EXPECT_EQ (h.sibilanceLed.getTooltip(), "Lights while KELDARO hears a sibilant and turns it down");
    EXPECT_EQ (h.inputLed.label, "IN");
    EXPECT_EQ (h.inputLed.colour, palette::accent);
    EXPECT_EQ (h.sibilanceLed.label, "ESS");
    EXPECT_EQ (h.sibilanceLed.colour, palette::sibilance);
}

TEST_F (HeaderBarTest, TooltipsFollowTheInterfaceLanguage)
{
    // Set before the bar is built, so that the texts taken during construction are already in this
    // language.
    setLanguage ("ru");
    Bar bar (*processor);
    auto& h = bar.header;

    // The two buttons and the lamp have different types; the pointer to their common tooltip base
    // lets one list hold them all.
    for (const auto& [button, english] : { std::pair<juce::SettableTooltipClient*, const char*> {
                                               &h.compareButton, "Compare two settings: press to switch between A and B" },
                                           { &h.copyButton, "Copy these settings to the other side" },
                                           { &h.inputLed, "Audio input activity" },
                                           { &h.presetButton, "Browse presets" } })
    {
        EXPECT_EQ (button->getTooltip(), tr (english));
        // Without this check a missing translation would pass, because tr() handing back the
        // English text would satisfy the line above.
        EXPECT_NE (button->getTooltip(), english);
    }
}

TEST_F (HeaderBarTest, TheFirstTickShowsTheCurrentPresetAndItsModifiedMark)
{
    Bar bar (*processor);
    auto& h = bar.header;
    EXPECT_EQ (h.presetButton.getButtonText(), manager().presets[0].name) << "ticked once by the constructor";
    EXPECT_EQ (h.presetButton.getTooltip(), "Browse presets");

    const auto ballad = indexOf ("Soft Ballad");
    ASSERT_TRUE (manager().loadPreset (ballad));
    h.tick();
    EXPECT_EQ (h.presetButton.getButtonText(), "Soft Ballad");

    // Moves one parameter away from the loaded preset. The mark is two spaces and a star after the
    // name, and the tooltip changes with it.
    setPlain (ParamIDs::threshold, -11.0f);
    h.tick();
    EXPECT_EQ (h.presetButton.getButtonText(), "Soft Ballad  *");
    EXPECT_EQ (h.presetButton.getTooltip(), "Preset modified - click to browse or save");

    // Loading the same preset again puts the threshold back, which must clear both the mark and
    // the tooltip.
    ASSERT_TRUE (manager().loadPreset (ballad));
    h.tick();
    EXPECT_EQ (h.presetButton.getButtonText(), "Soft Ballad");
    EXPECT_EQ (h.presetButton.getTooltip(), "Browse presets");

    // Output and bypass do not count as changes of the preset.
    setPlain (ParamIDs::output, -3.0f);
    setPlain (ParamIDs::bypass, 1.0f);
    h.tick();
    EXPECT_EQ (h.presetButton.getButtonText(), "Soft Ballad");
}

TEST_F (HeaderBarTest, ATickWithNothingNewRepaintsNothing)
{
    Bar bar (*processor);
    auto& h = bar.header;
    // Takes up anything still outstanding after construction, so that the probe below sees steady
    // ticks alone.
    h.tick();

    test::RepaintProbe probe (h);
    h.tick();
    h.tick();
    EXPECT_EQ (probe.totalRepaints(), 0);

    // The modified mark repaints the preset button alone.
    setPlain (ParamIDs::threshold, -11.0f);
    h.tick();
    EXPECT_GT (probe.totalRepaints(), 0);
    // Contained, not equal: a repaint smaller than the whole button is accepted, but one that
    // reaches any neighbour is not.
    EXPECT_TRUE (h.presetButton.getBounds().contains (areaOf (probe))) << areaOf (probe).toString();

    // The mark is already on show now, so a further tick with the same modified state must ask for
    // no repaint.
    probe.clear();
    h.tick();
    EXPECT_EQ (probe.totalRepaints(), 0);
}

TEST_F (HeaderBarTest, BypassColoursTheGlyphAndChangesTheTooltipAtTheNextTick)
{
    Bar bar (*processor);
    auto& h = bar.header;
    test::RepaintProbe probe (h);

    setPlain (ParamIDs::bypass, 1.0f);
    EXPECT_TRUE (h.bypassButton.getToggleState()) << "the attachment follows the parameter";
    // The toggle state has just changed through the attachment, which can repaint the button by
    // itself. Clearing the probe leaves the repaint made by tick() to be judged alone.
    probe.clear();
    h.tick();
    EXPECT_EQ (h.bypassButton.highlightColour, palette::alert);
    EXPECT_EQ (h.bypassButton.getTooltip(),
               "Bypass is on: nothing is processed. Click to turn the processing back on.");
    EXPECT_EQ (areaOf (probe), h.bypassButton.getBounds());

    setPlain (ParamIDs::bypass, 0.0f);
    h.tick();
    EXPECT_EQ (h.bypassButton.highlightColour, palette::sibilance);
    EXPECT_EQ (h.bypassButton.getTooltip(), "Bypass: compare with the original sound");

    // A click on the button switches the parameter.
    h.bypassButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plain (ParamIDs::bypass), 1.0f);
}

TEST_F (HeaderBarTest, BypassAlreadyOnShowsAtTheFirstTick)
{
    // Bypass goes on before the bar exists, and no tick() follows here: the tick inside the
    // constructor has to notice it. A bar that assumed bypass was off at the start would keep the
    // wrong colour.
    setPlain (ParamIDs::bypass, 1.0f);
    Bar bar (*processor);
    EXPECT_EQ (bar.header.bypassButton.highlightColour, palette::alert);
    EXPECT_TRUE (bar.header.shownBypass);
}

TEST_F (HeaderBarTest, TheCompareButtonsShowTheSideBeingHeard)
{
    Bar bar (*processor);
    auto& h = bar.header;
    EXPECT_EQ (h.compareButton.getButtonText(), "A");
    EXPECT_EQ (h.copyButton.getButtonText(), "A > B");

    h.compareButton.onClick();
    // Side 0 is A and side 1 is B. The side changes during the click, while the button texts are
    // read after a tick.
    EXPECT_EQ (manager().compareSide.load(), 1);
    h.tick();
    EXPECT_EQ (h.compareButton.getButtonText(), "B");
    EXPECT_EQ (h.copyButton.getButtonText(), "B > A");

    h.compareButton.onClick();
    h.tick();
    EXPECT_EQ (h.compareButton.getButtonText(), "A");
    EXPECT_EQ (h.copyButton.getButtonText(), "A > B");
}

TEST_F (HeaderBarTest, CopyPutsTheseSettingsOnTheOtherSide)
{
    Bar bar (*processor);
    auto& h = bar.header;
    setPlain (ParamIDs::threshold, -7.0f);

    h.copyButton.onClick();
    h.compareButton.onClick(); // to B, which now holds the copy
    EXPECT_FLOAT_EQ (plain (ParamIDs::threshold), -7.0f);
    // Slot 1 belongs to side B, so the copy made while A was heard must have filled it.
    ASSERT_FALSE (manager().compareSlots[1].empty());
}

TEST_F (HeaderBarTest, UndoAndRedoAreEnabledExactlyWhenThereIsSomethingToUndoOrRedo)
{
    Bar bar (*processor);
    auto& h = bar.header;
    // Parameter changes reach the undo history with a delay, so pending ones are flushed first;
    // otherwise they could arrive after the history was cleared and enable Undo.
    flush();
    processor->undoManager.clearUndoHistory();
    h.tick();
    EXPECT_FALSE (h.undoButton.isEnabled());
    EXPECT_FALSE (h.redoButton.isEnabled());

    // Puts the threshold change in a transaction of its own, so that a single undo takes back this
    // change.
    processor->undoManager.beginNewTransaction();
    setPlain (ParamIDs::threshold, -9.0f);
    flush();
    EXPECT_FALSE (h.undoButton.isEnabled()) << "only at the next tick";
    h.tick();
    EXPECT_TRUE (h.undoButton.isEnabled());
    EXPECT_FALSE (h.redoButton.isEnabled());

    h.undoButton.onClick();
    // The value goes back during the click itself; the enabled states of the two buttons follow at
    // the tick below.
    EXPECT_NE (plain (ParamIDs::threshold), -9.0f);
    h.tick();
    EXPECT_FALSE (h.undoButton.isEnabled());
    EXPECT_TRUE (h.redoButton.isEnabled());

    h.redoButton.onClick();
    EXPECT_FLOAT_EQ (plain (ParamIDs::threshold), -9.0f);
}

TEST_F (HeaderBarTest, TheInputLampFollowsTheLouderChannelFromMinus60ToMinus12Decibels)
{
    Bar bar (*processor);
    auto& h = bar.header;

    // The louder peak in decibels maps to a level of (dB + 60) / 48, limited to 0..1. A peak of
    // 0.01 is -40 dB and gives 20 / 48, about 0.417; 0.5 is about -6 dB and would give 1.12, so it
    // is held at 1. Silence has no finite decibel value and must come out as 0.
    struct Case
    {
        float left;
        float right;
        float level;
    };

    const Case cases[] = {
        { 0.5f, 0.0f, 1.0f },              // -6 dBFS
        { 0.0f, 0.5f, 1.0f },              // the other channel
        { 0.01f, 0.001f, 20.0f / 48.0f }, // -40 dBFS
        { 0.001f, 0.0f, 0.0f },            // -60 dBFS
        { 0.0f, 0.0f, 0.0f },
        { 2.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // The cases share one bar, so tick() has to take the peaks and start them afresh: the 0.5
        // of the first two cases would otherwise still light the lamp fully in the third, which
        // expects 0.417.
        processor->meters.inputPeak[0].raise (c.left);
        processor->meters.inputPeak[1].raise (c.right);
        h.tick();
        EXPECT_NEAR (h.inputLed.level, c.level, 1.0e-4f) << c.left << " " << c.right;
    }
}

TEST_F (HeaderBarTest, TheInputLampShowsTheLoudestBlockSinceTheLastTick)
{
    Bar bar (*processor);
    auto& h = bar.header;
    processor->prepareToPlay (48000.0, 64);

    // Between two ticks (33 ms), one loud block of 64 samples among quiet ones: the lamp lights
    // fully, though the last block before the tick is quiet.
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    // Fills both channels with samples alternating between +level and -level, so the peak of the
    // block is exactly the level. The buffer is written anew for each block because processBlock
    // works in place.
    const auto run = [&] (float level)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                block.setSample (c, i, i % 2 == 0 ? level : -level);

        processor->processBlock (block, midi);
    };

    // At 48 kHz a block of 64 samples lasts 1.33 ms, so 24 blocks make 32 ms, about one tick. The
    // loud block is the sixth, with 18 quiet ones after it.
    for (int b = 0; b < 24; ++b)
        run (b == 5 ? 0.5f : 0.001f);

    h.tick();
    EXPECT_FLOAT_EQ (h.inputLed.level, 1.0f);

    // The next tick sees only what came after: the quiet blocks, -60 dBFS, dark.
    for (int b = 0; b < 24; ++b)
        run (0.001f);

    h.tick();
    EXPECT_FLOAT_EQ (h.inputLed.level, 0.0f);
}

TEST_F (HeaderBarTest, TheEssLampFollowsTheSibilantFlag)
{
    Bar bar (*processor);
    auto& h = bar.header;
    test::RepaintProbe probe (h);

    processor->meters.sibilantActive = true;
    h.tick();
    EXPECT_FLOAT_EQ (h.sibilanceLed.level, 1.0f);
    // No tick comes between the probe's creation and the change, so equality shows two things: the
    // lamp repaints as a whole, and nothing else in the bar was waiting to be repainted.
    EXPECT_EQ (areaOf (probe), h.sibilanceLed.getBounds());

    processor->meters.sibilantActive = false;
    h.tick();
    EXPECT_FLOAT_EQ (h.sibilanceLed.level, 0.0f);
}

TEST_F (HeaderBarTest, TheHeartMarksTheCurrentPresetAsAFavourite)
{
    Bar bar (*processor);
    auto& h = bar.header;
    const auto settings = UiSettings::getShared();
    ASSERT_TRUE (manager().loadPreset (indexOf ("Rock Vocal")));
    h.tick();
    EXPECT_FALSE (h.favouriteButton.highlighted);

    h.favouriteButton.onClick();
    // The click stores the favourite at once; the heart itself is read after a tick.
    EXPECT_TRUE (settings->isFavourite ("Rock Vocal"));
    h.tick();
    EXPECT_TRUE (h.favouriteButton.highlighted);

    // Favourites compare case-sensitively.
    h.favouriteButton.onClick();
    // The click above took "Rock Vocal" off the list again, so the entry added here differs from
    // the current preset's name in case alone.
    settings->toggleFavourite ("rock vocal");
    h.tick();
    EXPECT_FALSE (h.favouriteButton.highlighted);
}

TEST_F (HeaderBarTest, TheHooksAreCalledWithTheirButtonsAndMayBeEmpty)
{
    Bar bar (*processor);
    auto& h = bar.header;

    // Empty hooks: the buttons do nothing.
    h.settingsButton.onClick();
    h.presetPanelButton.onClick();
    h.guideButton.onClick();

    juce::Component* settingsTarget = nullptr;
    int panelToggles = 0;
    int guides = 0;
    // The hooks are set after the buttons were built and already clicked, so the click handlers
    // must look them up at the time of the click.
    h.onShowSettings = [&] (juce::Component* target) { settingsTarget = target; };
    h.onTogglePresetPanel = [&] { ++panelToggles; };
    h.onShowGuide = [&] { ++guides; };

    h.settingsButton.onClick();
    h.presetPanelButton.onClick();
    h.guideButton.onClick();
    // The hook receives the settings button itself as its target.
    EXPECT_EQ (settingsTarget, &h.settingsButton);
    EXPECT_EQ (panelToggles, 1);
    EXPECT_EQ (guides, 1);
}

TEST_F (HeaderBarTest, InitResetsTheSettingsAndKeepsTheOutput)
{
    Bar bar (*processor);
    auto& h = bar.header;
    // Starts from a preset other than Init, so that the index check below cannot pass without a
    // reset.
    ASSERT_TRUE (manager().loadPreset (indexOf ("Rock Vocal")));
    setPlain (ParamIDs::output, -4.0f);

    h.initButton.onClick();
    EXPECT_EQ (manager().currentIndex.load(), 0);
    EXPECT_FLOAT_EQ (plain (ParamIDs::output), -4.0f);
    h.tick();
    EXPECT_EQ (h.presetButton.getButtonText(), manager().presets[0].name);
}

TEST_F (HeaderBarTest, PaintsOnlyThePillBehindThePresetGroup)
{
    Bar bar (*processor);
    auto& h = bar.header;

    juce::Image painted (juce::Image::ARGB, h.getWidth(), h.getHeight(), true);
    {
        juce::Graphics g (painted);
        // Calling paint() directly draws the bar's own content without its children, and the image
        // starts fully transparent, so any extra drawing shows up as a differing pixel.
        h.paint (g);
    }

    juce::Image reference (juce::Image::ARGB, h.getWidth(), h.getHeight(), true);
    {
        juce::Graphics g (reference);
        // This is presetArea (332, 13, 460, 36) drawn in by half a pixel on all sides. The corner
        // radius of 17.5 is half the height of 35, which makes the ends round.
        drawButtonBody (g, { 332.5f, 13.5f, 459.0f, 35.0f }, 17.5f, false);
    }

    // ASSERT stops at the first differing pixel; with EXPECT a shifted pill could report thousands
    // of the 86304 pixels.
    for (int y = 0; y < h.getHeight(); ++y)
        for (int x = 0; x < h.getWidth(); ++x)
            ASSERT_EQ (painted.getPixelAt (x, y).getARGB(), reference.getPixelAt (x, y).getARGB()) << x << ", " << y;

    // A point near the middle of the pill. Without it, two blank images would count as a match.
    EXPECT_GT (reference.getPixelAt (560, 31).getAlpha(), 0) << "the reference draws something";
}

TEST_F (HeaderBarTest, ASteadyTickAllocatesNothing)
{
    addUserPresets ({ "Mine" });
    Bar bar (*processor);
    auto& h = bar.header;
    setPlain (ParamIDs::threshold, -11.0f);
    processor->meters.inputPeak[0].raise (0.2f);
    // Takes up the new text and the lit lamp, where allocating is allowed.
    h.tick();

    // Created after the tick above, so that tick is left out of the count. The first counted tick
    // still has work to do: with no new peak, the input lamp falls from about 0.96 to 0, and this
    // must not allocate either.
    const test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        h.tick();
    EXPECT_EQ (counter.count(), 0);
}
} // namespace keldaro

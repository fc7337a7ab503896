/*
 * Drives a real preset browser through its own controls and checks the rows it lists. Text goes in
 * at the search box, filter buttons are clicked through the message loop, and rows are clicked by
 * calling the list's mouseUp at a computed point. A change made in the preset manager from outside
 * reaches the browser only when the test calls tick, so each such change is followed by one. The
 * fixture supplies the manager and the user presets, and favourites are read back from the shared
 * UI settings.
 */
#include "editor/browser/PresetBrowser.h"
#include "engine/presets/FactoryPresets.h"
#include "tests/editor/PresetFixture.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    using PresetBrowserTest = test::PresetFixture;

    // A browser at the size the editor gives it: 226 wide, and BY - 108 = 700 high with the
    // source strip shown.
    struct Panel
    {
        // The browser keeps using the manager it is given, so the manager has to outlive the
        // panel.
        explicit Panel (PresetManager& manager) : browser (manager)
        {
            browser.setBounds (24, 92, 226, 700);
            browser.setVisible (true);
        }

        PresetBrowser browser;
    };

    // The rows as "label" for a header (with "+" when open) and "name" for a preset.
    juce::StringArray describe (const PresetBrowser& browser)
    {
        // A closed header starts with "-", and the count follows the label in both states:
        // "-Female Vocal 5" is a closed category of five presets. The count is that of the
        // category, not of the rows showing.
        juce::StringArray lines;

        for (const auto& row : browser.rows)
            lines.add (row.isHeader() ? (row.open ? "+" : "-") + row.label + " " + juce::String (row.count)
                                      : browser.presetManager.presets[(size_t) row.presetIndex].name);

        return lines;
    }

    // Types into the search box: the box tells the browser on a later message, as it does for
    // the keyboard.
    void typeInSearch (PresetBrowser& browser, const juce::String& text)
    {
        browser.search.setText (text, true);
        test::runMessageLoop (20);
    }

    // Clicks a filter button as the mouse would: JUCE toggles it, then calls back.
    void clickFilter (juce::TextButton& button)
    {
        // triggerClick only posts a message, so without the loop below the button would not have
        // been clicked yet when the test looks at the rows.
        button.triggerClick();
        test::runMessageLoop (20);
    }
} // namespace

TEST_F (PresetBrowserTest, LaysItsPartsOutInItsOwnUnits)
{
    Panel panel (manager());
    auto& b = panel.browser;

    EXPECT_EQ (b.closeButton.getBounds(), juce::Rectangle<int> (193, 9, 24, 24));
    // A margin of 14 on both sides leaves 226 - 28 = 198, the width that the search box, the save
    // button and the viewport share.
    EXPECT_EQ (b.search.getBounds(), juce::Rectangle<int> (14, 42, 198, 32));
    // The row is 192 wide: (192 - 4) / 3 = 62, a gap of 2, 62, a gap of 2, the remaining 64.
    EXPECT_EQ (b.allButton.getBounds(), juce::Rectangle<int> (17, 87, 62, 24));
    EXPECT_EQ (b.favouritesButton.getBounds(), juce::Rectangle<int> (81, 87, 62, 24));
    EXPECT_EQ (b.userButton.getBounds(), juce::Rectangle<int> (145, 87, 64, 24));
    // The button ends at 654 + 32 = 686, which is 14 above the foot of the panel. The viewport
    // ends at 124 + 520 = 644, a gap of 10 above the button.
    EXPECT_EQ (b.saveAsButton.getBounds(), juce::Rectangle<int> (14, 654, 198, 32));
    EXPECT_EQ (b.viewport.getBounds(), juce::Rectangle<int> (14, 124, 198, 520));

    // Too small for anything: nothing has a negative size.
    b.setSize (20, 100);
    for (auto* child : b.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
    // In the full panel the viewport starts at 124, which is already more than the 100 units of
    // height here, so its height has to stop at zero.
    EXPECT_EQ (b.viewport.getHeight(), 0);
}

TEST_F (PresetBrowserTest, BuildsItsControls)
{
    Panel panel (manager());
    auto& b = panel.browser;

    const struct
    {
        juce::TextButton* button;
        const char* text;
        const char* tooltip;
    } filters[] = {
        { &b.allButton, "All", "Every preset, by category" },
        { &b.favouritesButton, "Favorites", "The presets you marked with the heart" },
        { &b.userButton, "User", "The presets you saved yourself" },
    };

    for (const auto& f : filters)
    {
        EXPECT_EQ (f.button->getButtonText(), f.text);
        EXPECT_EQ (f.button->getTooltip(), f.tooltip);
        // One shared radio group makes JUCE switch the other two off when one goes on, so exactly
        // one filter is lit.
        EXPECT_EQ (f.button->getRadioGroupId(), 1);
        EXPECT_TRUE (f.button->getClickingTogglesState());
        EXPECT_TRUE ((bool) f.button->getProperties()[properties::segment]);
        EXPECT_EQ (findAccentColour (f.button, juce::Colours::black), palette::sibilance);
        EXPECT_EQ (f.button->getToggleState(), f.button == &b.allButton);
    }

    EXPECT_EQ (b.filter, PresetBrowser::Filter::all);
    EXPECT_EQ (b.saveAsButton.getButtonText(), "+ Save as...");
    EXPECT_TRUE ((bool) b.saveAsButton.getProperties()[properties::plain]);
    EXPECT_DOUBLE_EQ ((double) b.saveAsButton.getProperties()[properties::size], 11.5);
    EXPECT_EQ (b.saveAsButton.getTooltip(), "Save the current settings as a user preset");

    EXPECT_EQ (b.closeButton.glyph, 13);
    EXPECT_TRUE (b.closeButton.flat);
    EXPECT_TRUE (b.closeButton.quiet);
    EXPECT_EQ (b.closeButton.getTooltip(), "Show or hide the preset panel");

    EXPECT_EQ (b.search.getTextToShowWhenEmpty(), "Search presets...");
    EXPECT_EQ (b.search.getTooltip(), "Find a preset by name");
    EXPECT_EQ (b.search.getTitle(), "Search presets");
    // The box draws no background or outline of its own, so that the well the browser paints
    // behind it shows through.
    EXPECT_EQ (b.search.findColour (juce::TextEditor::backgroundColourId).getAlpha(), 0);
    EXPECT_EQ (b.search.findColour (juce::TextEditor::outlineColourId).getAlpha(), 0);
    EXPECT_EQ (b.search.findColour (juce::TextEditor::focusedOutlineColourId).getAlpha(), 0);
    EXPECT_EQ (b.search.getLeftIndent(), 12);
    EXPECT_EQ (b.search.getTopIndent(), 8);
    EXPECT_EQ (b.list.getTitle(), "Presets");
    EXPECT_EQ (b.viewport.getViewedComponent(), &b.list);
    EXPECT_EQ (b.viewport.getScrollBarThickness(), 8);
}

TEST_F (PresetBrowserTest, TextsFollowTheInterfaceLanguage)
{
    // Set before the panel is built, so that the controls get their texts in Spanish from the
    // start.
    setLanguage ("es");
    Panel panel (manager());
    auto& b = panel.browser;

    for (const auto& [text, english] : { std::pair<juce::String, const char*> { b.allButton.getButtonText(), "All" },
                                         { b.favouritesButton.getButtonText(), "Favorites" },
                                         { b.saveAsButton.getButtonText(), "+ Save as..." },
                                         { b.search.getTextToShowWhenEmpty(), "Search presets..." },
                                         { b.search.getTooltip(), "Find a preset by name" } })
    {
        EXPECT_EQ (text, tr (english));
        // The comparison above would also hold if both sides were still English; this one proves
        // that a translation was found.
        EXPECT_NE (text, english);
    }
}

TEST_F (PresetBrowserTest, StartsWithEveryCategoryListedAndOnlyInitOpen)
{
    Panel panel (manager());
    auto& b = panel.browser;

    // The Init category holds only the first preset and is the one open category, because that
    // preset is current at the start.
    juce::StringArray expected { "+Init 1", manager().presets[0].name };
    for (const auto& category : getFactoryCategories())
        expected.add ("-" + juce::String (category.name) + " " + juce::String ((int) category.presets.size()));

    EXPECT_EQ (describe (b), expected);
    EXPECT_TRUE (b.rows[0].first);

    // The rows follow each other without gaps, 28 units for a header and 24 for a preset: the
    // first four start at 0, 28, 52 and 80.
    int y = 0;
    for (size_t i = 0; i < b.rows.size(); ++i)
    {
        EXPECT_EQ (b.rows[i].first, i == 0) << i;
        EXPECT_EQ (b.rows[i].y, y) << i;
        EXPECT_EQ (b.rows[i].height, b.rows[i].isHeader() ? 28 : 24) << i;
        y += b.rows[i].height;
    }

    // A fresh browser already knows the current preset and the number of presets, so its first
    // tick finds nothing new.
    EXPECT_EQ (b.lastIndex, 0);
    EXPECT_EQ (b.lastCount, (int) manager().presets.size());
    // Ten headers and one preset take 10 * 28 + 24 = 304 units of the 520 there are, so the list
    // is stretched to fill the viewport.
    EXPECT_EQ (b.list.getWidth(), b.viewport.getWidth()) << "the rows fit";
    EXPECT_EQ (b.list.getHeight(), b.viewport.getHeight());
}

TEST_F (PresetBrowserTest, APresetLoadedElsewhereOpensItsCategoryAtTheNextTick)
{
    // Without a user preset there is no User header at all, and the list would have 11 lines
    // instead of 12.
    addUserPresets ({ "Mine" });
    Panel panel (manager());
    auto& b = panel.browser;
    EXPECT_EQ (describe (b).size(), 12) << "Init open, the nine factory categories and User closed";

    ASSERT_TRUE (manager().loadPreset (indexOf ("Rock Vocal")));
    b.tick();

    const auto lines = describe (b);
    EXPECT_TRUE (lines.contains ("+Init 1")) << "the others keep their state";
    EXPECT_TRUE (lines.contains ("+Male Vocal 5"));
    EXPECT_TRUE (lines.contains ("Rock Vocal"));
    EXPECT_TRUE (lines.contains ("-Female Vocal 5"));
    EXPECT_TRUE (lines.contains ("-User 1"));

    // The category stays open after the next preset is loaded elsewhere.
    ASSERT_TRUE (manager().loadPreset (indexOf ("Mine")));
    b.tick();
    EXPECT_TRUE (describe (b).contains ("+Male Vocal 5"));
    EXPECT_TRUE (describe (b).contains ("+User 1"));
    EXPECT_TRUE (describe (b).contains ("Mine"));
}

TEST_F (PresetBrowserTest, ATickWithNothingNewDoesNotRebuild)
{
    Panel panel (manager());
    auto& b = panel.browser;
    // Placed after the browser is built, so that the repaints of the first build are not counted.
    test::RepaintProbe probe (b.list);

    b.tick();
    b.tick();
    EXPECT_EQ (probe.totalRepaints(), 0);

    ASSERT_TRUE (manager().loadPreset (3));
    b.tick();
    EXPECT_GT (probe.totalRepaints(), 0);

    // The counter starts after the tick that took in the new preset, since rebuilding the rows may
    // allocate. From then on a tick must cost no memory.
    const test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        b.tick();
    EXPECT_EQ (counter.count(), 0);
}

TEST_F (PresetBrowserTest, SearchingShowsAFlatListOfTheNamesHoldingTheTrimmedTextInAnyCase)
{
    Panel panel (manager());
    auto& b = panel.browser;

    for (const auto* typed : { "air", " air ", "AIR", "\tAiR\t" })
    {
        typeInSearch (b, typed);
        // The text may stand anywhere in a name, and the matches are not sorted by name: "Close
        // Mic Airy" comes before "Air Shine". No headers are listed during a search.
        EXPECT_EQ (describe (b), (juce::StringArray { "Close Mic Airy", "Air Shine" })) << typed;
    }

    typeInSearch (b, "no such preset");
    EXPECT_TRUE (b.rows.empty());

    // A search of white space only is no search.
    typeInSearch (b, "   ");
    EXPECT_EQ (describe (b)[0], "+Init 1");

    typeInSearch (b, "");
    EXPECT_EQ (describe (b).size(), 11) << "back to the categories, Init still open";
}

TEST_F (PresetBrowserTest, TheFavouritesFilterShowsTheMarkedPresetsOnly)
{
    Panel panel (manager());
    auto& b = panel.browser;

    clickFilter (b.favouritesButton);
    EXPECT_EQ (b.filter, PresetBrowser::Filter::favourites);
    EXPECT_TRUE (b.favouritesButton.getToggleState());
    EXPECT_FALSE (b.allButton.getToggleState());
    EXPECT_TRUE (b.rows.empty()) << "no favourites yet";

    clickFilter (b.allButton);
    EXPECT_EQ (b.filter, PresetBrowser::Filter::all);

    // The heart of Init's row, in the all view.
    const auto initRow = b.rows[1];
    ASSERT_FALSE (initRow.isHeader());
    // A point 10 units from the right edge lies on the heart, and 12 units down is the middle of a
    // row 24 high.
    b.list.mouseUp (test::mouseEvent (b.list, { (float) b.list.getWidth() - 10.0f, (float) initRow.y + 12.0f }));
    EXPECT_TRUE (UiSettings::getShared()->isFavourite (manager().presets[0].name));

    clickFilter (b.favouritesButton);
    EXPECT_EQ (describe (b), (juce::StringArray { manager().presets[0].name }));

    // The filter and a search together.
    typeInSearch (b, "ro");
    // Both conditions must hold. "Rock Vocal" has the text but is no favourite, and the one
    // favourite, Init, does not have it.
    EXPECT_TRUE (b.rows.empty());
}

TEST_F (PresetBrowserTest, TheUserFilterShowsTheSavedPresetsOnly)
{
    Panel panel (manager());
    auto& b = panel.browser;

    clickFilter (b.userButton);
    EXPECT_EQ (b.filter, PresetBrowser::Filter::user);
    EXPECT_TRUE (b.rows.empty());

    addUserPresets ({ "Zed", "Alpha" });
    // The browser was built before these two were saved, so it lists them only after a tick.
    b.tick();
    // Saved as Zed and then Alpha, they are listed by name, in a flat list without a User header.
    EXPECT_EQ (describe (b), (juce::StringArray { "Alpha", "Zed" }));

    // A click on the filter that is already on keeps it on.
    clickFilter (b.userButton);
    EXPECT_TRUE (b.userButton.getToggleState());
    EXPECT_EQ (b.filter, PresetBrowser::Filter::user);
}

TEST_F (PresetBrowserTest, AHeaderClickedTwiceClosesAndReopensIt)
{
    Panel panel (manager());
    auto& b = panel.browser;
    // A row acts on the release alone, so no mouseDown is sent first. 40 units from the left is
    // well clear of the heart at the right end. The dragged form passes a second point 30 units
    // away and marks the event as a drag.
    auto clickRow = [&] (int index, bool dragged)
    {
        const auto row = b.rows[(size_t) index];
        const juce::Point<float> at (40.0f, (float) row.y + 5.0f);
        b.list.mouseUp (dragged ? test::mouseEvent (b.list, at, at.translated (0.0f, 30.0f), {}, 1, true)
                                : test::mouseEvent (b.list, at));
    };

    clickRow (0, false);
    EXPECT_EQ (describe (b)[0], "-Init 1");
    // The ten headers are left once Init's only preset is hidden.
    EXPECT_EQ (describe (b).size(), 10);

    clickRow (0, false);
    EXPECT_EQ (describe (b)[0], "+Init 1");
    EXPECT_EQ (describe (b).size(), 11);

    // Dragged before the release: nothing.
    clickRow (0, true);
    EXPECT_EQ (describe (b)[0], "+Init 1");
    // Rows 0 and 1 are Init's header and preset, so row 2 is the first factory category.
    clickRow (2, true);
    EXPECT_EQ (describe (b)[2], "-Female Vocal 5");

    clickRow (2, false);
    EXPECT_EQ (describe (b)[2], "+Female Vocal 5");
    EXPECT_EQ (describe (b)[3], "Female Pop Lead");
}

TEST_F (PresetBrowserTest, AClickOnARowLoadsItsPresetAndOneOnItsHeartOnlyMarksIt)
{
    Panel panel (manager());
    auto& b = panel.browser;
    b.list.mouseUp (test::mouseEvent (b.list, { 40.0f, (float) b.rows[2].y + 5.0f })); // open Female Vocal
    ASSERT_EQ (describe (b)[4], "Breathy R&B");
    // A copy, as a click may rebuild the rows and leave a reference into them dangling.
    const auto row = b.rows[4];
    const auto w = (float) b.list.getWidth();
    const auto settings = UiSettings::getShared();

    // The heart: the rightmost 28 units.
    b.list.mouseUp (test::mouseEvent (b.list, { w - 28.0f, (float) row.y + 12.0f }));
    EXPECT_TRUE (settings->isFavourite ("Breathy R&B"));
    EXPECT_EQ (manager().currentIndex.load(), 0) << "not loaded";
    b.list.mouseUp (test::mouseEvent (b.list, { w - 1.0f, (float) row.y + 12.0f }));
    EXPECT_FALSE (settings->isFavourite ("Breathy R&B"));

    // A dragged click on the heart does nothing either.
    b.list.mouseUp (test::mouseEvent (b.list, { w - 5.0f, (float) row.y + 2.0f }, { w - 5.0f, 0.0f }, {}, 1, true));
    EXPECT_FALSE (settings->isFavourite ("Breathy R&B"));

    // Just left of the heart, the row loads.
    b.list.mouseUp (test::mouseEvent (b.list, { w - 29.0f, (float) row.y + 12.0f }));
    // At 169, one unit left of the heart, the same row loads its preset and leaves the favourites
    // alone.
    EXPECT_EQ (manager().currentIndex.load(), row.presetIndex);
    EXPECT_FALSE (settings->isFavourite ("Breathy R&B"));
}

TEST_F (PresetBrowserTest, AListTallerThanItsViewportLeavesRoomForTheScrollBar)
{
    Panel panel (manager());
    // The loop below reads the number of rows afresh on each round, because opening a header
    // inserts its presets right after it. Those are then passed over, as they are no headers.
    auto& b = panel.browser;

    // Open every category: 10 headers and 32 presets, 1048 units, in a viewport 520 high.
    for (size_t i = 0; i < b.rows.size(); ++i)
        if (b.rows[i].isHeader() && ! b.rows[i].open)
            b.list.mouseUp (test::mouseEvent (b.list, { 40.0f, (float) b.rows[i].y + 5.0f }));

    EXPECT_EQ (describe (b).size(), 42);
    // The scroll bar takes 8 of the 10 units, which leaves a gap of 2 beside the rows.
    EXPECT_EQ (b.list.getWidth(), b.viewport.getWidth() - 10);
    EXPECT_EQ (b.list.getHeight(), 10 * 28 + 32 * 24);

    // The list keeps its scrolled position when it is rebuilt.
    b.viewport.setViewPosition (0, 200);
    b.rebuildList();
    // 200 is a valid position, as the list can scroll as far as 1048 - 520 = 528.
    EXPECT_EQ (b.viewport.getViewPositionY(), 200);

    typeInSearch (b, "vocal");
    // The few matches fit again, so the room for the scroll bar is given back to the rows.
    EXPECT_EQ (b.list.getWidth(), b.viewport.getWidth());
    EXPECT_EQ (b.list.getHeight(), b.viewport.getHeight());
}

TEST_F (PresetBrowserTest, ANewlySavedPresetAndOneLoadedElsewhereAreScrolledIntoView)
{
    // With this preset the User category exists before the loop below, which therefore opens it
    // too. The preset saved later then lands in an open category.
    addUserPresets ({ "Mine" });
    Panel panel (manager());
    auto& b = panel.browser;

    // Every category open: the list is about twice the viewport's height.
    for (size_t i = 0; i < b.rows.size(); ++i)
        if (b.rows[i].isHeader() && ! b.rows[i].open)
            b.list.mouseUp (test::mouseEvent (b.list, { 40.0f, (float) b.rows[i].y + 5.0f }));

    // Eleven headers and 33 presets make 11 * 28 + 33 * 24 = 1100 units, against a limit of 2 *
    // 520 - 100 = 940.
    ASSERT_GT (b.list.getHeight(), 2 * b.viewport.getViewHeight() - 100);

    // Returns a copy, since a tick may replace the rows. A name that is not listed is recorded as
    // a failure, and an empty row is returned so that the test can go on.
    const auto rowOf = [&b] (const juce::String& name)
    {
        for (const auto& row : b.rows)
            if (! row.isHeader() && b.presetManager.presets[(size_t) row.presetIndex].name == name)
                return row;

        ADD_FAILURE() << name << " is not listed";
        return PresetBrowser::Row {};
    };
    const auto inView = [&b] (const PresetBrowser::Row& row)
    {
        const auto top = b.viewport.getViewPositionY();
        // The whole row has to show; one cut off at either edge does not count as in view.
        return row.y >= top && row.y + row.height <= top + b.viewport.getViewHeight();
    };

    // Saved as the header's dialog saves: the new preset is current; at the next tick its row,
    // at the foot of the list, is in view.
    ASSERT_FALSE (inView (rowOf ("Mine")));
    ASSERT_TRUE (manager().saveUserPreset ("Zest"));
    b.tick();
    EXPECT_TRUE (inView (rowOf ("Zest")));
    // The new row makes the list 1124 high and is its last, so the view moves to 1124 - 520 = 604
    // and no further.
    EXPECT_EQ (b.viewport.getViewPositionY() + b.viewport.getViewHeight(), rowOf ("Zest").y + rowOf ("Zest").height)
        << "scrolled only as far as it takes";

    // Loaded from the header: "Init", near the top, comes into view at the top.
    ASSERT_TRUE (manager().loadPreset (0));
    b.tick();
    // The view stops at 28, not at 0: Init's preset is at the top edge and its header stays just
    // above, out of sight.
    EXPECT_EQ (b.viewport.getViewPositionY(), rowOf ("Init").y);

    // A row already in view stays where it is.
    b.viewport.setViewPosition (0, 100);
    // This row covers 252 to 276, well inside the view from 100 to 620. Loading it gives the tick
    // a new current preset but no reason to scroll.
    const auto visible = b.rows[10];
    ASSERT_FALSE (visible.isHeader());
    ASSERT_TRUE (inView (visible));
    ASSERT_TRUE (manager().loadPreset (visible.presetIndex));
    b.tick();
    EXPECT_EQ (b.viewport.getViewPositionY(), 100);
}

TEST_F (PresetBrowserTest, TheHooksRunWhenSetAndNothingHappensWhenNot)
{
    Panel panel (manager());
    auto& b = panel.browser;
    // No hook is set yet, so each button has to check for one before it calls it.
    b.saveAsButton.onClick();
    b.closeButton.onClick();

    int saves = 0, closes = 0;
    // The hooks are set after the browser was built, so the buttons must look them up at the click
    // and not keep a copy from the start.
    b.onSaveAs = [&] { ++saves; };
    b.onClose = [&] { ++closes; };
    b.saveAsButton.onClick();
    b.closeButton.onClick();
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (closes, 1);
}

TEST_F (PresetBrowserTest, PaintsTheSearchWellAndTheFilterTrackAndNoBackground)
{
    Panel panel (manager());
    auto& b = panel.browser;
    const auto image = test::renderComponent (b);

    // The point is at half the box's height and 2 units in from its left edge, while the text
    // starts only after an indent of 12.
    const auto well = test::pixelAt (image, 16, 58); // inside the search box, left of its text
    EXPECT_TRUE (test::coloursClose (well, palette::well, 3)) << well.toDisplayString (true);
    // The track starts left of the first button, which begins at 17, so x = 15 shows the track and
    // not the button.
    const auto track = test::pixelAt (image, 15, 99); // left of "All", inside the track
    EXPECT_TRUE (test::coloursClose (track, palette::well, 3)) << track.toDisplayString (true);

    // Fully transparent pixels in the margin let whatever lies behind the panel show through. The
    // second point is level with the search box, so it also proves that the well does not spill
    // over its left edge.
    EXPECT_EQ (test::pixelAt (image, 5, 300).getAlpha(), 0) << "no background of its own";
    EXPECT_EQ (test::pixelAt (image, 5, 58).getAlpha(), 0);
}
} // namespace keldaro

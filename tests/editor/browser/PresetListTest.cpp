/*
 * Checks how the preset list paints its rows and answers the mouse, by rendering it to an image
 * and reading pixels at places worked out from the row geometry. The rows belong to the
 * PresetBrowser and change when it rebuilds them, for example at tick, while the list draws and
 * hit-tests the rows it finds there. A test that needs a closed category open loads a preset from
 * it and ticks before it looks up rows by preset index. Mouse events and images share the list's
 * own coordinates.
 */
#include "editor/browser/PresetBrowser.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/editor/PresetFixture.h"
#include "tests/support/PixelCounts.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    using PresetListTest = test::PresetFixture;

    struct Panel
    {
        explicit Panel (PresetManager& manager) : browser (manager)
        {
            // At this size the viewport is 198 by 520, and the rows opened in these tests fit, so
            // the list is 198 wide with nothing taken off for a scroll bar.
            browser.setBounds (24, 92, 226, 700);
            browser.setVisible (true);
        }

        PresetBrowser browser;
    };

    const PresetBrowser::Row* rowOf (const PresetBrowser& browser, int presetIndex)
    {
        // The pointer leads into browser.rows, so take it after a tick and do not keep it across a
        // rebuild. Null means that the preset has no row, as when its category is closed.
        for (const auto& row : browser.rows)
            if (row.presetIndex == presetIndex)
                return &row;

        return nullptr;
    }

    // A point of a row left of its name, where only the row's own fill is drawn.
    juce::Colour rowFill (const juce::Image& image, const PresetBrowser::Row& row)
    {
        return test::pixelAt (image, 3, row.y + row.height / 2);
    }

    // The middle of a row's heart: the heart's path spans 1..14 by 3..12 before it is scaled
    // by 0.8 and moved to (W - 20, cy - 5.2).
    juce::Point<int> heartMiddle (const PresetList& list, const PresetBrowser::Row& row)
    {
        // Across, the path's middle 7.5 * 0.8 = 6 is added to W - 20, giving 184 in a list 198
        // wide. Down, the two 5s cancel and leave the row's own middle: 40 for a row at 28 that is
        // 24 high.
        return { list.getWidth() - 20 + 6, row.y + row.height / 2 - 5 + 5 };
    }

    bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        // Compares exactly, without a tolerance: the same text drawn twice by the same code has to
        // give the same pixels.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }
} // namespace

TEST_F (PresetListTest, HighlightsTheCurrentRowAndTheRowUnderTheMouse)
{
    Panel panel (manager());
    auto& b = panel.browser;
    auto& list = b.list;
    const auto* init = rowOf (b, 0);
    ASSERT_NE (init, nullptr);

    auto image = test::renderComponent (list);
    EXPECT_TRUE (test::coloursClose (rowFill (image, *init), palette::sibilance.withAlpha (0.16f), 3))
        << rowFill (image, *init).toDisplayString (true);

    // The Female Vocal header under the mouse.
    const auto& header = b.rows[2];
    list.mouseMove (test::mouseEvent (list, { 60.0f, (float) header.y + 3.0f }));
    EXPECT_EQ (list.hoverRow, 2);
    image = test::renderComponent (list);
    EXPECT_TRUE (test::coloursClose (rowFill (image, header), juce::Colours::white.withAlpha (0.05f), 3))
        << rowFill (image, header).toDisplayString (true);
    EXPECT_EQ (rowFill (image, b.rows[3]).getAlpha(), 0) << "the row below it";

    list.mouseExit (test::mouseEvent (list, { -5.0f, -5.0f }));
    EXPECT_EQ (list.hoverRow, -1);
    image = test::renderComponent (list);
    EXPECT_EQ (rowFill (image, header).getAlpha(), 0);
}

TEST_F (PresetListTest, MovingTheMouseRepaintsOnlyWhenItEntersAnotherRow)
{
    Panel panel (manager());
    auto& list = panel.browser.list;
    test::RepaintProbe probe (list);

    // The first row runs from 0 to 28, so y 3 and y 20 are in it and y 30 is in the second. Moving
    // on adds one to the count, not one each for the row left and the row entered.
    list.mouseMove (test::mouseEvent (list, { 60.0f, 3.0f }));
    EXPECT_EQ (probe.totalRepaints(), 1);
    list.mouseMove (test::mouseEvent (list, { 80.0f, 20.0f }));
    EXPECT_EQ (probe.totalRepaints(), 1) << "the same row";
    list.mouseMove (test::mouseEvent (list, { 80.0f, 30.0f }));
    EXPECT_EQ (probe.totalRepaints(), 2);
    EXPECT_EQ (list.hoverRow, 1);
}

TEST_F (PresetListTest, DrawsTheHeartOfFavouritesFilledAndOfOtherRowsOnlyWhenCurrentOrUnderTheMouse)
{
    Panel panel (manager());
    auto& b = panel.browser;
    auto& list = b.list;
    ASSERT_TRUE (manager().loadPreset (indexOf ("Rock Vocal")));
    b.tick(); // opens Male Vocal

    const auto* current = rowOf (b, indexOf ("Rock Vocal"));
    const auto* favourite = rowOf (b, indexOf ("Crooner"));
    const auto* plainRow = rowOf (b, indexOf ("Warm Baritone"));
    ASSERT_TRUE (current != nullptr && favourite != nullptr && plainRow != nullptr);
    UiSettings::getShared()->toggleFavourite ("Crooner");

    // With a width of 198 the area covers x 177 to 192, a little more than the scaled path's 178.8
    // to 189.2, so the softened edges of the outline are counted too.
    const auto heartArea = [&] (const PresetBrowser::Row& row)
    { return juce::Rectangle<int> (list.getWidth() - 21, row.y + row.height / 2 - 7, 15, 14); };

    const auto image = test::renderComponent (list);
    const auto filled = test::pixelAt (image, heartMiddle (list, *favourite).x, heartMiddle (list, *favourite).y);
    EXPECT_TRUE (test::coloursClose (filled, palette::sibilanceBright, 8)) << filled.toDisplayString (true);
    EXPECT_GT (test::pixelsNear (image, heartArea (*current), palette::sibilanceBright), 8) << "outlined when current";
    EXPECT_EQ (test::paintedPixels (image, heartArea (*plainRow)), 0);

    // Under the mouse: an outline in the secondary text colour, hollow.
    list.mouseMove (test::mouseEvent (list, { 50.0f, (float) plainRow->y + 12.0f }));
    const auto hovered = test::renderComponent (list);
    EXPECT_GT (test::pixelsNear (hovered, heartArea (*plainRow), palette::textSecondary), 8);
    const auto middle = heartMiddle (list, *plainRow);
    EXPECT_FALSE (test::coloursClose (test::pixelAt (hovered, middle.x, middle.y), palette::textSecondary, 8));
}

TEST_F (PresetListTest, CategoryHeadersAreTranslatedAndPresetNamesAreNot)
{
    const auto renderInit = [this] (const char* language)
    {
        setLanguage (language);
        Panel panel (manager());
        // The image and a copy of the rows are returned, as the panel and its own rows are gone
        // when the lambda ends.
        return std::make_pair (test::renderComponent (panel.browser.list), panel.browser.rows);
    };

    const auto [english, rows] = renderInit ("en");
    const auto [russian, rowsAgain] = renderInit ("ru");
    ASSERT_EQ (rows.size(), rowsAgain.size());

    ASSERT_TRUE (rows[0].isHeader());
    ASSERT_FALSE (rows[1].isHeader());
    const auto width = english.getWidth();

    // The text of the Init header differs; its count, the Init preset's row and the factory
    // category without a translation draw the same.
    EXPECT_FALSE (sameArea (english, russian, { 22, rows[0].y, width - 62, rows[0].height }));
    EXPECT_TRUE (sameArea (english, russian, { width - 40, rows[0].y, 40, rows[0].height }));
    EXPECT_TRUE (sameArea (english, russian, { 0, rows[1].y, width, rows[1].height }));

    // "Podcast & Speech" has a translation; "Female Vocal" has none and stays as it is.
    int checked = 0;

    for (const auto& row : rows)
    {
        if (row.label == "Podcast & Speech")
        {
            EXPECT_FALSE (sameArea (english, russian, { 22, row.y, width - 62, row.height }));
            ++checked;
        }

        if (row.label == "Female Vocal")
        {
            EXPECT_TRUE (sameArea (english, russian, { 0, row.y, width, row.height }));
            ++checked;
        }
    }

    // Makes sure that both labels were found; with neither in the list, the loop would check
    // nothing and pass.
    EXPECT_EQ (checked, 2);
}

TEST_F (PresetListTest, RowsLeftOverFromAShrunkenListAreNeitherDrawnNorClicked)
{
    addUserPresets ({ "Alpha", "Beta" });
    Panel panel (manager());
    auto& b = panel.browser;
    auto& list = b.list;
    ASSERT_TRUE (manager().loadPreset (indexOf ("Beta")));
    b.tick(); // opens User

    const auto beta = indexOf ("Beta");
    const auto* stale = rowOf (b, beta);
    ASSERT_NE (stale, nullptr);
    // A copy, so that the geometry used below does not depend on what happens to the browser's
    // rows.
    const auto staleRow = *stale;

    // Beta deleted and the list rescanned; the browser has not ticked since.
    ASSERT_TRUE (PresetManager::getUserPresetFile ("Beta").deleteFile());
    manager().rescanUserPresets();
    // After the 32 built-in presets, Alpha has index 32 and Beta 33. Deleting Beta leaves 33
    // presets, so the index in the stale row is now one past the end.
    ASSERT_EQ ((int) manager().presets.size(), beta);

    list.mouseMove (test::mouseEvent (list, { 50.0f, (float) staleRow.y + 12.0f }));
    const auto image = test::renderComponent (list);
    EXPECT_EQ (test::paintedPixels (image, { 0, staleRow.y, list.getWidth(), staleRow.height }), 0);

    // A click on its name, and on its heart: nothing.
    setPlain (ParamIDs::threshold, -4.0f);
    // The threshold was changed just before as a marker: loading a preset would replace it. The
    // second click, 5 from the right edge, lands on the heart and must not mark a name either.
    list.mouseUp (test::mouseEvent (list, { 50.0f, (float) staleRow.y + 12.0f }));
    list.mouseUp (test::mouseEvent (list, { (float) list.getWidth() - 5.0f, (float) staleRow.y + 12.0f }));
    EXPECT_TRUE (manager().dirty.load()) << "nothing loaded";
    EXPECT_FLOAT_EQ (plain (ParamIDs::threshold), -4.0f);
    EXPECT_TRUE (UiSettings::getShared()->favourites.isEmpty());

    // The next tick rebuilds the rows from the new list.
    b.tick();
    EXPECT_EQ (rowOf (b, beta), nullptr);
    EXPECT_NE (rowOf (b, indexOf ("Alpha")), nullptr);
}
} // namespace keldaro

/*
 * Drives a ModuleCard by calling its mouse handlers directly, then checks its state flags, the
 * hooks it fires, the areas it repaints and the pixels it draws. The Card fixture's hooks just
 * record calls, so a toggle request leaves the card's collapsed state alone and a test changes
 * that state through setCollapsed. A gesture runs press, dragTo, release, with the press position
 * handed in again each time because drag distances are measured from it. The interface language is
 * global to the process, so a test that switches it has to put English back before it ends.
 */
#include "editor/rack/ModuleCard.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    // A card with counting hooks, open at 300 x 174.
    struct Card
    {
        // The hooks capture this, so they record into the same Card that owns the card. The size
        // gives a header band 40 high with body below it, which the position tests rely on.
        explicit Card (bool plusMinus = true)
            : card ("deess", "De-ess", palette::sibilance, 640, plusMinus)
        {
            card.onToggle = [this] { ++toggles; };
            card.onDragEnd = [this] { ++dragEnds; };
            card.onDrag = [this] (int dx) { drags.push_back (dx); };
            card.setBounds (0, 0, 300, 174);
            card.setVisible (true);
        }

        void press (juce::Point<float> at) { card.mouseDown (test::mouseEvent (card, at)); }

        // The current position comes first and the press position second. The left button is
        // passed as held, as it would be in the middle of a drag.
        void dragTo (juce::Point<float> at, juce::Point<float> from)
        {
            card.mouseDrag (test::mouseEvent (card, at, from, juce::ModifierKeys::leftButtonModifier));
        }

        // No modifiers are passed, because the button is already up when a release arrives.
        void release (juce::Point<float> at, juce::Point<float> from)
        {
            card.mouseUp (test::mouseEvent (card, at, from, juce::ModifierKeys()));
        }

        ModuleCard card;
        int toggles = 0;
        int dragEnds = 0;
        std::vector<int> drags;
    };

    // Tells whether at least one pixel of the area passes the test. The area is clipped to the
    // image first, so a caller may give a generous height: 300 rows starting near the middle of a
    // 300-high image simply stop at its last row. An area wholly outside the image yields false.
    bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> test)
    {
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    return true;

        return false;
    }
} // namespace

TEST (ModuleCard, IsBuiltOpenWithItsBodyBelowAQuietFlatCollapseButton)
{
    // Russian is active only while the card is built. The tooltip checked at the end must still be
    // Russian after the switch back to English, so its text is settled at construction, while the
    // title is kept as passed in.
    setLanguage ("ru");
    ModuleCard card ("advanced", "Advanced", palette::accent, 494, false);
    setLanguage ("en");

    EXPECT_EQ (card.id, "advanced");
    EXPECT_EQ (card.getTitle(), "Advanced");
    EXPECT_EQ (card.nominalWidth, 494);
    EXPECT_FALSE (card.collapsed || card.dragging || card.dragArmed || card.headerHover);
    EXPECT_TRUE (card.summary.isEmpty());
    // An empty std::function converts to false, so this shows that a new card has no hooks until
    // its owner sets them.
    EXPECT_FALSE (card.onToggle || card.onDrag || card.onDragEnd || card.onLayoutBody || card.paintBackground);

    // Child order is also stacking order: the button comes after the body and therefore lies above
    // it. That matters because the body covers the whole card, the button's corner included.
    ASSERT_EQ (card.getNumChildComponents(), 2);
    EXPECT_EQ (card.getChildComponent (0), &card.body);
    EXPECT_EQ (card.getChildComponent (1), &card.collapseButton);
    EXPECT_TRUE (card.body.isVisible() && card.collapseButton.isVisible());

    // Both flags start as the opposite of what is expected, so the call has to write them. The
    // body lets clicks on itself through to the card, which needs them for header presses, while
    // controls inside the body still receive theirs.
    bool self = true, children = false;
    card.body.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    EXPECT_EQ (card.collapseButton.glyph, 11);
    EXPECT_TRUE (card.collapseButton.flat);
    EXPECT_TRUE (card.collapseButton.quiet);
    EXPECT_EQ (card.collapseButton.getTooltip(),
               juce::String (juce::CharPointer_UTF8 ("Свернуть или развернуть этот модуль")));
}

TEST (ModuleCard, SetCollapsedSwitchesBodyAndGlyphAndLaysTheCardOutAgain)
{
    struct Case
    {
        bool plusMinus;
        bool collapsed;
        int glyph;
        juce::Rectangle<int> button;
    };

    // The plusMinus flag selects the glyph pair: 9 and 10 with it, 11 and 12 without, the open
    // glyph first. An open card has the button near its right edge, 265 + 24 = 289 of 300; a
    // collapsed one centres it, (300 - 24) / 2 = 138.
    const Case cases[] = {
        { true, false, 9, { 265, 9, 24, 24 } },
        { true, true, 10, { 138, 9, 24, 24 } },
        { false, false, 11, { 265, 9, 24, 24 } },
        { false, true, 12, { 138, 9, 24, 24 } },
    };

    for (const auto& c : cases)
    {
        Card t (c.plusMinus);
        int bodyLayouts = 0;
        juce::Rectangle<int> laidOut;
        // Set after the fixture has sized the card, so the count covers just the layout caused by
        // setCollapsed. The open cases expect one layout even though the card was already open:
        // setting the same state is not skipped.
        t.card.onLayoutBody = [&] (juce::Rectangle<int> area)
        {
            ++bodyLayouts;
            laidOut = area;
        };

        t.card.setCollapsed (c.collapsed);
        EXPECT_EQ (t.card.collapsed, c.collapsed);
        EXPECT_EQ (t.card.body.isVisible(), ! c.collapsed);
        EXPECT_EQ (t.card.collapseButton.glyph, c.glyph);
        EXPECT_EQ (t.card.collapseButton.getBounds(), c.button);
        // Collapsing hides the body but leaves its bounds at the full card.
        EXPECT_EQ (t.card.body.getBounds(), juce::Rectangle<int> (0, 0, 300, 174));
        EXPECT_EQ (bodyLayouts, c.collapsed ? 0 : 1) << "the body is laid out only while open";

        if (! c.collapsed)
        {
            EXPECT_EQ (laidOut, juce::Rectangle<int> (0, 0, 300, 174));
        }
    }
}

TEST (ModuleCard, SetCollapsedRepaintsTheCardAlwaysAndTheButtonOnlyForANewGlyph)
{
    Card t;
    test::RepaintProbe card (t.card);
    test::RepaintProbe button (t.card.collapseButton);

    // The card is already open, so its glyph stays the same and the button has nothing new to
    // show, yet the card itself must still repaint.
    t.card.setCollapsed (false);
    EXPECT_GE (card.wholeRepaints(), 1);
    EXPECT_EQ (button.wholeRepaints(), 0);

    card.clear();
    t.card.setCollapsed (true);
    EXPECT_GE (card.wholeRepaints(), 1);
    EXPECT_GE (button.wholeRepaints(), 1); // also moved to the middle of the strip
}

TEST (ModuleCard, ASummaryRepaintsOnlyACollapsedCardAndOnlyWhenItChanged)
{
    Card t;
    test::RepaintProbe probe (t.card);

    t.card.setSummary ("6.0 dB");
    EXPECT_EQ (t.card.summary, "6.0 dB");
    EXPECT_EQ (probe.totalRepaints(), 0) << "open: stored, not shown";

    // Collapsing repaints the card, so the probe is cleared before the summary is set again. The
    // same text must then cause no repaint, and a different one exactly one.
    t.card.setCollapsed (true);
    probe.clear();
    t.card.setSummary ("6.0 dB");
    EXPECT_EQ (probe.totalRepaints(), 0);

    t.card.setSummary ("7.5 dB");
    EXPECT_EQ (probe.wholeRepaints(), 1);
}

TEST (ModuleCard, APressMustMoveMoreThanFourPixelsToStartADrag)
{
    struct Case
    {
        juce::Point<float> to;
        bool drags;
    };

    const juce::Point<float> down (100.0f, 20.0f);
    // The straight-line distance from the press decides, rounded to a whole number, and it has to
    // exceed 4. Both axes count: (103, 23) is sqrt(9 + 9) = 4.24 away and stays a press, while
    // (104, 23) is sqrt(16 + 9) = 5 away and drags.
    const Case cases[] = {
        { { 104.0f, 20.0f }, false },
        { { 96.0f, 20.0f }, false },
        { { 100.0f, 24.0f }, false },
        { { 103.0f, 23.0f }, false }, // 4.24, rounded to 4
        { { 105.0f, 20.0f }, true },
        { { 100.0f, 25.0f }, true },
        { { 104.0f, 23.0f }, true },  // 5
    };

    for (const auto& c : cases)
    {
        Card t;
        t.press (down);
        EXPECT_TRUE (t.card.dragArmed);
        t.dragTo (c.to, down);

        EXPECT_EQ (t.card.dragging, c.drags) << c.to.toString();
        ASSERT_EQ (t.drags.size(), c.drags ? 1u : 0u) << c.to.toString();

        if (c.drags)
        {
            // The hook receives the horizontal distance alone. The purely vertical move to (100,
            // 25) does start a drag, but reports 0.
            EXPECT_EQ (t.drags[0], juce::roundToInt (c.to.x - down.x));
        }
    }
}

TEST (ModuleCard, OnlyAPressOnTheHeaderBandOfAnOpenCardArmsADrag)
{
    struct Case
    {
        bool collapsed;
        float y;
        bool armed;
    };

    // The header band of an open card covers y below 40, so 39 arms a drag and 40 does not. A
    // collapsed card can be grabbed at any of the heights tried here.
    for (const auto& c : { Case { false, 39.0f, true }, Case { false, 40.0f, false }, Case { false, 120.0f, false },
                           Case { true, 120.0f, true }, Case { true, 170.0f, true } })
    {
        Card t;
        t.card.setCollapsed (c.collapsed);
        const juce::Point<float> down (20.0f, c.y);
        t.press (down);
        // Both moves are given relative to the same press, so the hook must report -30 and then
        // -60, the total distance, and not -30 twice.
        t.dragTo (down.translated (-30.0f, 0.0f), down);
        t.dragTo (down.translated (-60.0f, 0.0f), down);

        EXPECT_EQ (t.card.dragArmed, c.armed) << c.collapsed << " " << c.y;
        EXPECT_EQ (t.card.dragging, c.armed) << c.collapsed << " " << c.y;
        const auto expected = c.armed ? std::vector<int> { -30, -60 } : std::vector<int>();
        EXPECT_EQ (t.drags, expected);
    }
}

TEST (ModuleCard, AReleaseEndsADragOrOpensACollapsedCardThatWasClicked)
{
    struct Case
    {
        bool collapsed;
        float y;
        float moveBy;
        int toggles, dragEnds;
    };

    const Case cases[] = {
        { true, 100.0f, 0.0f, 1, 0 },   // a click on a collapsed card opens it
        { true, 100.0f, 3.0f, 1, 0 },   // a little movement is still a click
        { true, 100.0f, 30.0f, 0, 1 },  // a drag is not
        { false, 20.0f, 0.0f, 0, 0 },   // a single click on an open header does nothing
        { false, 20.0f, 30.0f, 0, 1 },
        { false, 100.0f, 30.0f, 0, 0 }, // a press on the body moves nothing
    };

    for (const auto& c : cases)
    {
        Card t;
        t.card.setCollapsed (c.collapsed);
        const juce::Point<float> down (20.0f, c.y);
        t.press (down);

        // With no movement there is no drag event at all, as in a plain click. A movement of 3
        // does send one, but it stays under the drag threshold, so the release still counts as a
        // click.
        if (c.moveBy != 0.0f)
            t.dragTo (down.translated (c.moveBy, 0.0f), down);

        // Attached after the press and the drag, so it sees the repaints of the release alone. A
        // click adds none here, since the fixture's toggle hook only counts.
        test::RepaintProbe probe (t.card);
        t.release (down.translated (c.moveBy, 0.0f), down);

        EXPECT_EQ (t.toggles, c.toggles) << c.collapsed << " " << c.y << " " << c.moveBy;
        EXPECT_EQ (t.dragEnds, c.dragEnds) << c.collapsed << " " << c.y << " " << c.moveBy;
        EXPECT_FALSE (t.card.dragging);
        EXPECT_EQ (probe.wholeRepaints() > 0, c.dragEnds > 0) << "the end of a drag repaints";
    }
}

TEST (ModuleCard, ADoubleClickOnTheHeaderBandCollapsesAnOpenCard)
{
    struct Case
    {
        bool collapsed;
        float y;
        int toggles;
    };

    // 39.5 lies inside the band and 40.0 outside, so the position must not be rounded to the
    // nearest unit before the comparison. A collapsed card ignores the double click because it
    // already asks to toggle when a click on it is released; answering both would toggle it twice.
    for (const auto& c : { Case { false, 10.0f, 1 }, Case { false, 39.5f, 1 }, Case { false, 40.0f, 0 },
                           Case { false, 100.0f, 0 }, Case { true, 10.0f, 0 } })
    {
        Card t;
        t.card.setCollapsed (c.collapsed);
        t.card.mouseDoubleClick (test::mouseEvent (t.card, { 50.0f, c.y }, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_EQ (t.toggles, c.toggles) << c.collapsed << " " << c.y;
    }
}

TEST (ModuleCard, TheCollapseButtonAsksToToggle)
{
    Card t;
    // triggerClick posts a message instead of calling the handler at once, so the message loop has
    // to run before the hook can fire. The wait gives up after two seconds.
    t.card.collapseButton.triggerClick();
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return t.toggles == 1; }, 2000));
}

TEST (ModuleCard, HoverOverTheHeaderShowsAGrabHandAndRepaintsTheBandOnlyWhenItChanges)
{
    Card t;
    test::RepaintProbe probe (t.card);
    const auto band = juce::Rectangle<int> (0, 0, 300, 40);
    const auto move = [&t] (float y) { t.card.mouseMove (test::mouseEvent (t.card, { 150.0f, y }, juce::ModifierKeys())); };

    // Entering the band repaints just the band, and moving on inside it repaints nothing. Leaving
    // costs one more repaint, so the running total counts the changes of hover state: 1, 1, 2, 2
    // and finally 4 after another entry and exit.
    move (20.0f);
    EXPECT_TRUE (t.card.headerHover);
    EXPECT_EQ (t.card.getMouseCursor(), t.card.handCursor);
    ASSERT_EQ (probe.areaRepaints().size(), 1u);
    EXPECT_EQ (probe.areaRepaints()[0], band);

    move (30.0f);
    EXPECT_EQ (probe.totalRepaints(), 1);

    move (90.0f);
    EXPECT_FALSE (t.card.headerHover);
    EXPECT_EQ (t.card.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (probe.totalRepaints(), 2);

    t.card.mouseExit (test::mouseEvent (t.card, { 150.0f, 200.0f }, juce::ModifierKeys()));
    EXPECT_EQ (probe.totalRepaints(), 2) << "nothing to clear";

    move (10.0f);
    t.card.mouseExit (test::mouseEvent (t.card, { 150.0f, -5.0f }, juce::ModifierKeys()));
    EXPECT_FALSE (t.card.headerHover);
    EXPECT_EQ (probe.totalRepaints(), 4);

    // A collapsed card is header all over; a short one repaints only its own height.
    t.card.setCollapsed (true);
    t.card.setSize (46, 30);
    // Collapsing and resizing cause repaints of their own, which are dropped here so that the
    // hover's repaint is the first in the list.
    probe.clear();
    move (25.0f);
    EXPECT_TRUE (t.card.headerHover);
    ASSERT_EQ (probe.areaRepaints().size(), 1u);
    EXPECT_EQ (probe.areaRepaints()[0], juce::Rectangle<int> (0, 0, 46, 30));
}

TEST (ModuleCard, TheGripBrightensWhileHoveredAndTheOwnerCanPaintTheFace)
{
    Card t;

    // The first grip dot fills the 3 x 3 box at (16, 17), on the plain surface face.
    const auto grip = [&t] { return test::pixelAt (test::renderComponent (t.card), 17, 18); };
    EXPECT_TRUE (test::coloursClose (grip(), palette::surface.overlaidWith (palette::scaleText), 3));
    EXPECT_TRUE (test::coloursClose (test::pixelAt (test::renderComponent (t.card), 150, 100), palette::surface, 1));

    t.card.headerHover = true;
    EXPECT_TRUE (test::coloursClose (grip(), palette::surface.overlaidWith (palette::textSecondary), 3));

    // Starts as true, so the false expected below can only have come from the call to the hook.
    bool draggedFlag = true;
    t.card.paintBackground = [&] (juce::Graphics& g, ModuleCard& card, bool dragged)
    {
        EXPECT_EQ (&card, &t.card);
        draggedFlag = dragged;
        g.fillAll (juce::Colours::black);
    };
    t.card.headerHover = false;
    EXPECT_TRUE (test::coloursClose (test::pixelAt (test::renderComponent (t.card), 150, 100), juce::Colours::black, 0));
    EXPECT_FALSE (draggedFlag);

    // Dragging alone brightens the grip, as headerHover is false again. The expected colour is
    // mixed over black, because the grip is drawn on top of whatever the owner painted.
    t.card.dragging = true;
    EXPECT_TRUE (test::coloursClose (grip(), juce::Colours::black.overlaidWith (palette::textSecondary), 3));
    EXPECT_TRUE (draggedFlag);
}

TEST (ModuleCard, TheCollapsedStripReadsUpwardsFromItsDotToTheSummaryNearTheTop)
{
    Card t;
    t.card.setSize (46, 300);
    t.card.setCollapsed (true);
    t.card.setSummary ("6.0 dB");
    // Positions along the strip are measured upwards from y = 300 - 38 = 262. The dot's centre,
    // 3.5 further on, falls in row 258, and the title starts at 262 - 16 = 246.
    const auto image = test::renderComponent (t.card);

    // The dot: 3.5 along the strip from 38 above the bottom, on its centre line.
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 23, 258), palette::sibilance, 3));

    // The title starts 16 along the strip (at y 246) and runs upwards.
    const auto isTitle = [] (juce::Colour c) { return test::coloursClose (c, palette::text, 30); };
    const auto titleWidth = juce::roundToInt (textWidth (cachedFont (11.0f, 600, 0.22f), tr ("DE-ESS")));
    EXPECT_TRUE (anyPixel (image, { 14, 246 - titleWidth, 18, titleWidth }, isTitle));
    EXPECT_FALSE (anyPixel (image, { 0, 248, 46, 52 }, isTitle));

    // The summary ends 42 below the top of the card.
    const auto isSummary = [] (juce::Colour c) { return test::coloursClose (c, palette::sibilanceBright, 30); };
    const auto summaryWidth = juce::roundToInt (textWidth (cachedFont (10.0f, 600, 0.0f), "6.0 dB"));
    // The text runs upwards, so its end is at the top: it fills the rows from 42 down to 42 +
    // summaryWidth. The two checks after this one leave a margin of one or two rows for soft glyph
    // edges.
    EXPECT_TRUE (anyPixel (image, { 14, 42, 18, summaryWidth }, isSummary));
    EXPECT_FALSE (anyPixel (image, { 0, 0, 46, 41 }, isSummary));
    EXPECT_FALSE (anyPixel (image, { 0, 44 + summaryWidth, 46, 300 }, isSummary));

    // The grip sits low on the strip, at (w / 2 - 4, h - 26).
    EXPECT_TRUE (test::coloursClose (test::pixelAt (image, 20, 275), palette::surface.overlaidWith (palette::scaleText), 3));
}
TEST (ModuleCard, ACollapsedTitleIsShortenedWithAnEllipsisBeforeTheSummaryInEveryLanguage)
{
    // Restores English in a destructor, because the ASSERT in the loop returns from the test early
    // on failure and would otherwise leave another language set for the tests that follow.
    struct LanguageGuard
    {
        ~LanguageGuard() { setLanguage ("en"); }
    } guard;

    struct Case
    {
        const char* id;
        const char* title;
        const char* summary;
    };

    // The window's two cards at the rack's height, with summaries as the editor writes them.
    const Case cases[] = { { "deess", "De-ess", "12.0 dB" }, { "advanced", "Advanced", "20.0 : 1" } };
    const auto titleFont = cachedFont (11.0f, 600, 0.22f);
    const auto summaryFont = cachedFont (10.0f, 600, 0.0f);
    constexpr int height = 174;

    for (const auto* language : { "en", "ru", "es" })
    {
        setLanguage (language);

        for (const auto& c : cases)
        {
            ModuleCard card (c.id, c.title, palette::accent, 494, false);
            card.setBounds (0, 0, 46, height);
            card.setCollapsed (true);
            card.setSummary (c.summary);
            const auto image = test::renderComponent (card);

            // The strip reads upwards: the rows (y) that carry title or summary pixels.
            int titleTop = height, titleBottom = -1, summaryTop = height, summaryBottom = -1;

            for (int y = 0; y < height; ++y)
                for (int x = 14; x < 32; ++x)
                {
                    const auto pixel = test::pixelAt (image, x, y);

                    if (test::coloursClose (pixel, palette::text, 40))
                        titleTop = std::min (titleTop, y), titleBottom = std::max (titleBottom, y);
                    else if (test::coloursClose (pixel, palette::sibilanceBright, 40))
                        summaryTop = std::min (summaryTop, y), summaryBottom = std::max (summaryBottom, y);
                }

            const auto what = juce::String (language) + " " + c.title;
            const auto summaryWidth = (int) textWidth (summaryFont, c.summary);
            const auto fullTitle = (int) textWidth (titleFont, tr (juce::String (c.title).toUpperCase()));
            // The room left for a title: 80 is the 38 below the strip's start plus the 42 above
            // the summary, 8 is the gap before the summary and 16 the title's offset. At a height
            // of 174 that leaves 70 less the summary's width, so a summary 40 wide leaves 30.
            const auto fits = fullTitle <= height - 80 - summaryWidth - 8 - 16;

            // The summary keeps its place, ending 42 units below the top ...
            EXPECT_GE (summaryTop, 41) << what;
            EXPECT_LE (summaryBottom, 44 + summaryWidth) << what;

            // ... and the title starts where it always does and stops short of the summary.
            ASSERT_GE (titleBottom, 0) << what << ": no title drawn";
            EXPECT_GE (titleBottom, height - 38 - 18) << what;
            EXPECT_GT (titleTop, summaryBottom + 4) << what;

            // A title that fits is drawn whole (less the tracking after its last letter).
            if (fits)
            {
                EXPECT_GE (titleBottom - titleTop + 1, fullTitle - 6) << what;
                continue;
            }

            // A longer one is shortened, not cut: it ends in an ellipsis, whose dots sit on the
            // baseline (the right of the upright strip), where a cut letter would reach across.
            int left = 46, right = -1, endLeft = 46;

            for (int y = titleTop; y <= titleBottom; ++y)
                for (int x = 14; x < 32; ++x)
                    if (test::coloursClose (test::pixelAt (image, x, y), palette::text, 40))
                    {
                        left = std::min (left, x);
                        right = std::max (right, x);

                        // The text reads upwards, so the two topmost rows of the title belong to
                        // its last character.
                        if (y < titleTop + 2)
                            endLeft = std::min (endLeft, x);
                    }

            // The end of the title must keep to the right-hand 40 percent of the title's own
            // extent. With title pixels from x = 18 to 26, the last character may not reach left
            // of 18 + 0.6 * 8 = 22.8.
            EXPECT_GE ((float) endLeft, (float) left + 0.6f * (float) (right - left)) << what;

        }
    }
}
} // namespace keldaro

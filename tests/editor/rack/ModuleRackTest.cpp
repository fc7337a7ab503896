/*
 * Checks how a ModuleRack divides its width among cards, which cards it collapses when room runs
 * out, and how it reorders them during a drag. Tests reach the rack through the hooks that add
 * installs on a card, through setLayout and through resizing, and read the outcome from getLayout,
 * whose string holds the rack order and the open state of the cards. The rack also keeps a
 * separate open order, oldest first, which decides who gives way. Resizing and setLayout place
 * cards at once, whereas toggles and drags slide them with the desktop's shared animator, so final
 * bounds can be read only after finishSlides. Cards stand 16 apart, and a collapsed one is 46
 * wide.
 */
#include "editor/rack/ModuleRack.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace keldaro
{
namespace
{
    // The two cards of the program in a rack of the given width.
    struct TwoCards
    {
        explicit TwoCards (int width)
        {
            rack.add (deess);
            rack.add (advanced);
            // Set after the cards are added and before the first bounds, so a test that expects no
            // changes also covers the initial layout.
            rack.onLayoutChanged = [this] { ++layoutChanges; };
            rack.setBounds (0, 0, width, 174);
        }

        ModuleCard deess { "deess", "De-ess", palette::sibilance, 640, true };
        ModuleCard advanced { "advanced", "Advanced", palette::accent, 494, false };
        // Declared after the cards and therefore destroyed before them, so the card pointers it
        // holds stay valid for as long as it exists.
        ModuleRack rack;
        int layoutChanges = 0;
    };

    // Cards a, b and c of nominal widths 300, 200 and 100.
    struct ThreeCards
    {
        explicit ThreeCards (int width)
        {
            for (auto* card : { &a, &b, &c })
                rack.add (*card);

            // The nominal widths add up to 600 and the two gaps to 32, so a width of 632 shows the
            // cards at exactly their nominal sizes.
            rack.setBounds (0, 0, width, 100);
        }

        ModuleCard a { "a", "A", palette::accent, 300, true };
        ModuleCard b { "b", "B", palette::accent, 200, true };
        ModuleCard c { "c", "C", palette::accent, 100, true };
        ModuleRack rack;
    };

    // Every open card is in the open order and every card there is open.
    void expectOpenOrderMatchesCards (const ModuleRack& rack)
    {
        // The open order and the collapsed flags describe the same fact in two places and must
        // agree after each operation. The size bound below also keeps entries from piling up, for
        // example when a layout string repeats an id thousands of times.
        for (const auto* card : rack.cards)
        {
            const bool listed = std::find (rack.openOrder.begin(), rack.openOrder.end(), card) != rack.openOrder.end();
            EXPECT_EQ (listed, ! card->collapsed) << card->id;
        }

        EXPECT_LE (rack.openOrder.size(), rack.cards.size());
    }

    // The animator advances on a timer, so the cards move only while the message loop runs. A
    // slide that has not ended within two seconds is not reported here; it shows up in the bounds
    // the caller checks next.
    void finishSlides()
    {
        test::runMessageLoopUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 2000);
    }

    juce::Rectangle<int> destination (ModuleCard& card)
    {
        // For a card that is sliding this is the slot it is heading for, and for one at rest its
        // current bounds.
        return juce::Desktop::getInstance().getAnimator().getComponentDestination (&card);
    }
} // namespace

TEST (ModuleRack, OpenCardsShareTheFreeWidthAndTheLastTakesWhatIsLeft)
{
    struct Case
    {
        const char* layout;
        int width;
        const char* result;
        juce::Rectangle<int> deess, advanced;
    };

    // At 1300 the gap leaves 1284 to share in the ratio 640 : 494. De-ess gets 1284 * 640 / 1134 =
    // 724.7, rounded to 725, and Advanced the remaining 559. At 1150 the shares are exactly the
    // nominal widths, 640 + 16 + 494, which is the narrowest rack that keeps both open.
    const Case cases[] = {
        { "deess:1,advanced:1", 1300, "deess:1,advanced:1", { 0, 0, 725, 174 }, { 741, 0, 559, 174 } },
        { "deess:1,advanced:1", 1150, "deess:1,advanced:1", { 0, 0, 640, 174 }, { 656, 0, 494, 174 } },
        // One unit short: the card opened first gives way.
        { "deess:1,advanced:1", 1149, "deess:0,advanced:1", { 0, 0, 46, 174 }, { 62, 0, 1087, 174 } },
        { "advanced:1,deess:1", 1149, "advanced:0,deess:1", { 62, 0, 1087, 174 }, { 0, 0, 46, 174 } },
        // A single open card gets the remaining width, even below its nominal width.
        { "deess:0,advanced:1", 500, "deess:0,advanced:1", { 0, 0, 46, 174 }, { 62, 0, 438, 174 } },
        { "deess:1,advanced:0", 300, "deess:1,advanced:0", { 0, 0, 238, 174 }, { 254, 0, 46, 174 } },
    };

    for (const auto& c : cases)
    {
        TwoCards t (c.width);
        t.rack.setLayout (c.layout);

        EXPECT_EQ (t.rack.getLayout(), juce::String (c.result)) << c.layout << " in " << c.width;
        EXPECT_EQ (t.deess.getBounds(), c.deess) << c.layout << " in " << c.width;
        EXPECT_EQ (t.advanced.getBounds(), c.advanced) << c.layout << " in " << c.width;
        expectOpenOrderMatchesCards (t.rack);

        // The slots come in rack order, not in the order of the fixture's members, which is why
        // they are compared through rack.cards. For "advanced:1,deess:1" the first slot belongs to
        // Advanced.
        const auto slots = t.rack.computeCardBounds();
        ASSERT_EQ (slots.size(), 2u);
        EXPECT_EQ (slots[0], t.rack.cards[0]->getBounds());
        EXPECT_EQ (slots[1], t.rack.cards[1]->getBounds());
    }
}

TEST (ModuleRack, SharesAreProportionalToTheNominalWidthsRoundedWithTheRemainderLast)
{
    struct Case
    {
        const char* layout;
        int width;
        juce::Rectangle<int> a, b, c;
    };

    // Gaps and collapsed cards come off the width first. In the fourth case 633 - 32 - 46 leaves
    // 555: a gets 555 * 300 / 400 = 416.25, rounded to 416, and c the remaining 139. Giving the
    // remainder to the last open card in rack order keeps rounding from leaving a gap or an
    // overlap at the right edge, as in the third case, where 334 + 223 + 111 = 668.
    const Case cases[] = {
        { "a:1,b:1,c:1", 632, { 0, 0, 300, 100 }, { 316, 0, 200, 100 }, { 532, 0, 100, 100 } },
        { "a:1,b:1,c:1", 932, { 0, 0, 450, 100 }, { 466, 0, 300, 100 }, { 782, 0, 150, 100 } },
        { "a:1,b:1,c:1", 700, { 0, 0, 334, 100 }, { 350, 0, 223, 100 }, { 589, 0, 111, 100 } },
        { "a:1,b:0,c:1", 633, { 0, 0, 416, 100 }, { 432, 0, 46, 100 }, { 494, 0, 139, 100 } },
        { "c:1,a:0,b:1", 400, { 123, 0, 46, 100 }, { 185, 0, 215, 100 }, { 0, 0, 107, 100 } },
    };

    for (const auto& c : cases)
    {
        ThreeCards t (c.width);
        t.rack.setLayout (c.layout);
        EXPECT_EQ (t.rack.getLayout(), c.layout);
        EXPECT_EQ (t.a.getBounds(), c.a) << c.layout << " in " << c.width;
        EXPECT_EQ (t.b.getBounds(), c.b) << c.layout << " in " << c.width;
        EXPECT_EQ (t.c.getBounds(), c.c) << c.layout << " in " << c.width;
    }
}

TEST (ModuleRack, ToggleOpensTheNewestAndCollapsesTheOldestButNeverTheLastOpenCard)
{
    struct Case
    {
        const char* start; // null: the rack as built, never given a layout
        int width;
        const char* toggled;
        const char* result;
    };

    // The start string also sets the rack order, so "the first card" in the last group differs
    // from case to case. With "advanced:0,deess:1", collapsing De-ess opens Advanced, whereas with
    // "deess:1,advanced:0" De-ess is itself the first card and opens again.
    const Case cases[] = {
        // Both cards open as built: either can be collapsed.
        { nullptr, 1300, "deess", "deess:0,advanced:1" },
        { nullptr, 1300, "advanced", "deess:1,advanced:0" },
        { "deess:1,advanced:1", 1300, "advanced", "deess:1,advanced:0" },
        { "deess:0,advanced:1", 1300, "deess", "deess:1,advanced:1" },
        // Opening a card that does not fit beside the open one collapses the older.
        { "deess:0,advanced:1", 1149, "deess", "deess:1,advanced:0" },
        { "deess:1,advanced:0", 1149, "advanced", "deess:0,advanced:1" },
        // Collapsing the only open card opens the first card of the rack.
        { "deess:1,advanced:0", 1300, "deess", "deess:1,advanced:0" },
        { "deess:0,advanced:1", 1300, "advanced", "deess:1,advanced:0" },
        { "advanced:0,deess:1", 1300, "deess", "advanced:1,deess:0" },
    };

    for (const auto& c : cases)
    {
        TwoCards t (c.width);

        if (c.start != nullptr)
            t.rack.setLayout (c.start);

        auto& card = juce::String (c.toggled) == "deess" ? t.deess : t.advanced;
        // The hook was installed by the rack when the card was added. Calling an empty
        // std::function would throw, so the test stops here if it is missing.
        ASSERT_TRUE (card.onToggle);
        card.onToggle();

        const auto label = juce::String (c.start == nullptr ? "(as built)" : c.start) + " toggle " + c.toggled;
        EXPECT_EQ (t.rack.getLayout(), juce::String (c.result)) << label;
        // One change is reported per toggle, even where the layout ends up as it began, and none
        // for the setLayout call that prepared the case.
        EXPECT_EQ (t.layoutChanges, 1) << label;
        expectOpenOrderMatchesCards (t.rack);
    }
}

TEST (ModuleRack, TheNewestOpenCardIsTheOneThatStaysWhenRoomRunsOut)
{
    // The cards are opened in the order a, c, b, which differs from the rack order a, b, c. The
    // collapses below can therefore come out right only if the rack follows the open order.
    ThreeCards t (700);
    t.rack.setLayout ("a:1,b:0,c:0");
    t.c.onToggle();
    t.b.onToggle();
    EXPECT_EQ (t.rack.getLayout(), "a:1,b:1,c:1");
    ASSERT_EQ (t.rack.openOrder.size(), 3u);

    // Narrower: a (opened first) goes, then c; b, opened last, stays.
    t.rack.setSize (500, 100);
    EXPECT_EQ (t.rack.getLayout(), "a:0,b:1,c:1");
    // With a collapsed, b and c need 46 + 200 + 100 + 32 = 378, which fitted in 500 but not in
    // 300. Once c has gone, b is left with 176, less than its nominal 200, but the last open card
    // is not collapsed.
    t.rack.setSize (300, 100);
    EXPECT_EQ (t.rack.getLayout(), "a:0,b:1,c:0");
    EXPECT_EQ (t.b.getWidth(), 300 - 2 * 46 - 2 * 16);
}

TEST (ModuleRack, AToggleSlidesTheCardsToTheirNewSlots)
{
    TwoCards t (1300);
    t.advanced.onToggle();

    // Collapsed at once, in its final slot only after the slide.
    EXPECT_TRUE (t.advanced.collapsed);
    EXPECT_EQ (destination (t.deess), juce::Rectangle<int> (0, 0, 1238, 174));
    EXPECT_EQ (destination (t.advanced), juce::Rectangle<int> (1254, 0, 46, 174));
    // The message loop has not run since the toggle, so the card still has its old width. With
    // Advanced collapsed it is heading for 1300 - 16 - 46 = 1238.
    EXPECT_EQ (t.deess.getWidth(), 725);

    finishSlides();
    EXPECT_EQ (t.deess.getBounds(), juce::Rectangle<int> (0, 0, 1238, 174));
    EXPECT_EQ (t.advanced.getBounds(), juce::Rectangle<int> (1254, 0, 46, 174));
}

TEST (ModuleRack, AResizeDuringASlidePlacesTheCardsForTheNewWidth)
{
    TwoCards t (1300);
    t.advanced.onToggle();
    // The slide towards the slots of the 1300 rack is still pending here. It must not outlive the
    // resize, or it would carry De-ess on to a width of 1238 instead of 1000 - 62 = 938.
    t.rack.setSize (1000, 174);

    finishSlides();
    EXPECT_EQ (t.deess.getBounds(), juce::Rectangle<int> (0, 0, 938, 174));
    EXPECT_EQ (t.advanced.getBounds(), juce::Rectangle<int> (954, 0, 46, 174));
}

TEST (ModuleRack, LayoutStringsFromTheSettingsFileAreReadDefensively)
{
    struct Case
    {
        juce::String layout;
        const char* result;
    };

    // An id runs up to the first colon of its token, and the state is read from the token's end.
    // So "advanced:0:1" opens its card, "advanced:1:0" does not, and "advanced:01" does not
    // either, as it ends in "01" after the colon. Cards that the string does not name follow the
    // named ones, collapsed.
    const Case cases[] = {
        { "deess:1,advanced:1", "deess:1,advanced:1" },
        { "advanced:1,deess:0", "advanced:1,deess:0" },
        // Nothing named: every card collapses, then the first opens.
        { "", "deess:1,advanced:0" },
        { "garbage", "deess:1,advanced:0" },
        { ",,,:1::", "deess:1,advanced:0" },
        // No trimming and exact case: " advanced" and "DEESS" name no card.
        { "deess:1, advanced:1", "deess:1,advanced:0" },
        { "DEESS:1,advanced:1", "advanced:1,deess:0" },
        // Unknown and repeated ids are skipped; the first token of an id decides.
        { "reverb:1,advanced:1", "advanced:1,deess:0" },
        { "advanced:1,advanced:0,deess:1", "advanced:1,deess:1" },
        { "deess,deess:1,advanced:1", "deess:0,advanced:1" },
        // A bare id collapses its card; with nothing open the first card opens again.
        { "deess,deess:1", "deess:1,advanced:0" },
        // Only ":1" at the end opens a card.
        { "deess:yes,advanced:0:1", "deess:0,advanced:1" },
        { "deess:2,advanced:01", "deess:1,advanced:0" },
        { "advanced:1:0,deess:1", "advanced:0,deess:1" },
        { juce::String::repeatedString (",", 100000) + "advanced:1", "advanced:1,deess:0" },
        { juce::String::repeatedString ("deess:1,", 5000), "deess:1,advanced:0" },
    };

    for (const auto& c : cases)
    {
        // Both cards fit at this width, so a collapsed card in the result comes from the string
        // and not from a lack of room.
        TwoCards t (1300);
        t.rack.setLayout (c.layout);
        // The label is cut to 60 characters, since two of the strings are tens of thousands of
        // characters long.
        EXPECT_EQ (t.rack.getLayout(), juce::String (c.result)) << c.layout.substring (0, 60);
        EXPECT_EQ (t.rack.cards.size(), 2u);
        EXPECT_EQ (t.layoutChanges, 0) << "setLayout is not a user change";
        expectOpenOrderMatchesCards (t.rack);
    }
}

TEST (ModuleRack, WithoutCardsOrWidthLayoutRequestsAreIgnored)
{
    ModuleRack empty;
    empty.setBounds (0, 0, 500, 100);
    empty.setLayout ("deess:1");
    EXPECT_EQ (empty.getLayout(), "");
    EXPECT_TRUE (empty.openOrder.empty());

    // With no width there is nothing to share out, so the rule that one card stays open is put off
    // and both cards remain collapsed. The first resize to a real width applies it, and that does
    // not count as a user change either.
    TwoCards t (0);
    t.rack.setLayout ("deess:0,advanced:0");
    EXPECT_EQ (t.rack.getLayout(), "deess:0,advanced:0") << "no first card opened without width";
    EXPECT_TRUE (t.deess.getBounds().isEmpty());

    // The first layout with a width opens the first card.
    t.rack.setSize (1300, 174);
    EXPECT_EQ (t.rack.getLayout(), "deess:1,advanced:0");
    EXPECT_EQ (t.layoutChanges, 0);
}

TEST (ModuleRack, AddShowsTheCardAndTakesOverItsHooksWithoutLayingOut)
{
    ModuleRack rack;
    rack.setBounds (0, 0, 1300, 174);
    ModuleCard card ("deess", "De-ess", palette::sibilance, 640, true);
    rack.add (card);

    EXPECT_EQ (card.getParentComponent(), &rack);
    EXPECT_TRUE (card.isVisible());
    EXPECT_TRUE (card.onToggle && card.onDrag && card.onDragEnd);
    // The rack already has a width, yet the card gets no bounds. An owner has to resize the rack
    // or give it a layout after adding cards, as the fixtures do with setBounds.
    EXPECT_TRUE (card.getBounds().isEmpty());
    ASSERT_EQ (rack.cards.size(), 1u);
}

TEST (ModuleRack, ADraggedCardFollowsTheMouseWithinTheRackAndSwapsOnceItsLeadingEdgePassesTheOthersMiddle)
{
    struct Case
    {
        const char* dragged;
        int dx;
        int x;
        const char* order;
    };

    // De-ess at (0, 725), its middle at 362; Advanced at (741, 559), its middle at 1020.
    const Case cases[] = {
        { "deess", -50, 0, "deess:1,advanced:1" },
        { "deess", 295, 295, "deess:1,advanced:1" },      // right edge 1020: level, not past
        { "deess", 296, 296, "advanced:1,deess:1" },      // right edge 1021: swapped
        { "deess", 2000, 575, "advanced:1,deess:1" },     // stopped at the rack's right edge
        { "advanced", 500, 741, "deess:1,advanced:1" },
        { "advanced", -379, 362, "deess:1,advanced:1" },  // left edge 362: level, not past
        { "advanced", -380, 361, "advanced:1,deess:1" },  // left edge 361: swapped
        { "advanced", -5000, 0, "advanced:1,deess:1" },
    };

    for (const auto& c : cases)
    {
        TwoCards t (1300);
        auto& card = juce::String (c.dragged) == "deess" ? t.deess : t.advanced;
        // No drag end follows, so the checks see the state in the middle of a drag: draggedCard is
        // still set, the order may already have changed, and no layout change has been reported.
        card.onDrag (c.dx);

        EXPECT_EQ (t.rack.draggedCard, &card);
        // Compares the bounds with themselves at the expected x, so in effect it checks the x
        // position alone.
        EXPECT_EQ (card.getBounds(), card.getBounds().withX (c.x)) << c.dragged << " " << c.dx;
        EXPECT_EQ (card.getX(), c.x) << c.dragged << " " << c.dx;
        EXPECT_EQ (t.rack.getLayout(), c.order) << c.dragged << " " << c.dx;
        EXPECT_EQ (t.layoutChanges, 0);
    }
}

// The rack of the window (1150 wide): De-ess can only move to 510, where its middle is at 830,
// still left of Advanced's at 903; its right edge passes that at once.
TEST (ModuleRack, EitherCardOfTheWindowsRackReachesTheOtherPlace)
{
    struct Case
    {
        const char* layout;
        const char* dragged;
        int dx;
        const char* order;
    };

    const Case cases[] = {
        { "deess:1,advanced:1", "deess", 5000, "advanced:1,deess:1" },
        { "deess:1,advanced:1", "advanced", -5000, "advanced:1,deess:1" },
        { "advanced:1,deess:1", "advanced", 5000, "deess:1,advanced:1" },
        { "advanced:1,deess:1", "deess", -5000, "deess:1,advanced:1" },
        // A collapsed card beside an open one, which fills nearly the whole rack.
        { "deess:0,advanced:1", "advanced", -5000, "advanced:1,deess:0" },
        { "deess:0,advanced:1", "deess", 5000, "advanced:1,deess:0" },
        { "advanced:0,deess:1", "deess", -5000, "deess:1,advanced:0" },
        { "advanced:0,deess:1", "advanced", 5000, "deess:1,advanced:0" },
    };

    for (const auto& c : cases)
    {
        // Even a short way to go is enough. With De-ess collapsed, Advanced starts at 62 and can
        // move left by no more than that, but its left edge then reaches 0 and passes the middle
        // of the 46-wide strip at 23. De-ess, dragged right, stops at 1104 with its right edge at
        // 1150, well past Advanced's middle at 606.
        TwoCards t (1150);
        t.rack.setLayout (c.layout);
        auto& card = juce::String (c.dragged) == "deess" ? t.deess : t.advanced;
        card.onDrag (c.dx);
        card.onDragEnd();
        EXPECT_EQ (t.rack.getLayout(), c.order) << c.layout << ", " << c.dragged << " by " << c.dx;
    }
}

TEST (ModuleRack, ASwapWaitsForTheLeadingEdgeToPassTheSlotNotTheSlidingCard)
{
    TwoCards t (1300);
    // The message loop does not run before the next two drags, so Advanced is still drawn at 741
    // with its middle at 1020. Measured against that, De-ess with its left edge at 300 would
    // already count as past it on the way back, and the two would swap to and fro with each mouse
    // move.
    t.deess.onDrag (296);
    ASSERT_EQ (t.rack.getLayout(), "advanced:1,deess:1");

    // Advanced is still sliding from 741 towards its new slot (0, 559), whose middle is 279.
    t.deess.onDrag (300);
    EXPECT_EQ (t.rack.getLayout(), "advanced:1,deess:1");
    t.deess.onDrag (279);
    EXPECT_EQ (t.rack.getLayout(), "advanced:1,deess:1") << "level with the middle of the slot";

    finishSlides();
    t.deess.onDrag (278);
    EXPECT_EQ (t.rack.getLayout(), "deess:1,advanced:1") << "back past the middle";
}

TEST (ModuleRack, TheOtherCardsSlideAsideWhileTheDraggedOneStaysUnderTheMouse)
{
    TwoCards t (1300);
    // Takes Advanced to 741 - 700 = 41, left of De-ess's middle at 362, so the order changes at
    // once. De-ess then slides to 559 + 16 = 575, while the slot at 0 stays reserved for the
    // dragged card, which does not jump into it.
    t.advanced.onDrag (-700);
    finishSlides();

    EXPECT_EQ (t.advanced.getX(), 41) << "excluded from the layout while dragged";
    EXPECT_EQ (t.deess.getBounds(), juce::Rectangle<int> (575, 0, 725, 174));

    // Distances are from where the drag began, not from the last step.
    t.advanced.onDrag (-720);
    EXPECT_EQ (t.advanced.getX(), 21);

    t.advanced.onDragEnd();
    EXPECT_EQ (t.rack.draggedCard, nullptr);
    EXPECT_EQ (t.layoutChanges, 1);
    // Letting go starts the dragged card's own slide into its slot, and only then is the change
    // reported, once for the whole drag.
    EXPECT_EQ (destination (t.advanced), juce::Rectangle<int> (0, 0, 559, 174));
    finishSlides();
    EXPECT_EQ (t.advanced.getBounds(), juce::Rectangle<int> (0, 0, 559, 174));
    EXPECT_EQ (t.rack.getLayout(), "advanced:1,deess:1");
}

TEST (ModuleRack, ACardDraggedRightSwapsOnceItsRightEdgePassesTheMiddleOfTheNextSlot)
{
    // a (0, 300) ends at 300 + dx; b (316, 200) has its middle at 416.
    for (auto [dx, order] : { std::pair { 116, "a:1,b:1,c:1" }, std::pair { 117, "b:1,a:1,c:1" } })
    {
        ThreeCards t (632);
        t.a.onDrag (dx);
        EXPECT_EQ (t.rack.getLayout(), juce::String (order)) << dx;
        EXPECT_EQ (t.a.getX(), dx);
    }
}

TEST (ModuleRack, OneLongMovePassesSeveralCards)
{
    ThreeCards t (632); // a (0, 300), b (316, 200), c (532, 100)
    // One call has to carry c past two middles, b's at 416 and then a's at 150, because a fast
    // mouse may deliver no position in between. The way back to 0 undoes both swaps in one call as
    // well.
    t.c.onDrag (-532);
    EXPECT_EQ (t.rack.getLayout(), "c:1,a:1,b:1");
    EXPECT_EQ (t.c.getX(), 0);

    t.c.onDrag (0);
    EXPECT_EQ (t.rack.getLayout(), "a:1,b:1,c:1") << "dragged back to where it began";
}

TEST (ModuleRack, GrabbingACardThatIsStillSlidingTakesItFromTheAnimator)
{
    TwoCards t (1300);
    t.advanced.onDrag (-700);
    t.advanced.onDragEnd(); // Advanced slides from 41 towards 0

    t.advanced.onDrag (300);
    finishSlides();
    // The new drag starts from wherever the slide had brought the card, so the expectation uses
    // the recorded start rather than a fixed number. If the animator still held the card,
    // finishSlides would have taken it to its slot.
    EXPECT_EQ (t.advanced.getX(), t.rack.dragStartX + 300);
    EXPECT_EQ (t.advanced.getY(), 0);
}

TEST (ModuleRack, AMouseDragOnAHeaderMovesEitherCardThroughTheRack)
{
    struct Case
    {
        const char* dragged;
        float dx;
        int xWhileDragged;
        juce::Rectangle<int> settled;
    };

    // In a rack of 1300: De-ess (0, 725) and Advanced (741, 559) before; after the swap
    // Advanced (0, 559) and De-ess (575, 725).
    const Case cases[] = {
        { "advanced", -700.0f, 41, { 0, 0, 559, 174 } },
        { "deess", 700.0f, 575, { 575, 0, 725, 174 } },
    };

    for (const auto& c : cases)
    {
        TwoCards t (1300);
        juce::StringArray stored;
        // Replaces the fixture's counter and records the layout as it stands when the hook fires,
        // so the new order must be in place before the rack reports it.
        t.rack.onLayoutChanged = [&] { stored.add (t.rack.getLayout()); };
        auto& card = juce::String (c.dragged) == "deess" ? t.deess : t.advanced;

        const juce::Point<float> down (100.0f, 20.0f);
        card.mouseDown (test::mouseEvent (card, down));

        // The first step moves 2.1 across and 3 down, about 3.7 in all, and is too short to start
        // a drag. The second, 280 across, moves the card without a swap: De-ess's right edge is at
        // 1005, short of 1020, and Advanced's left edge at 461, short of 362. The full distance
        // swaps them.
        for (float step : { 0.003f, 0.4f, 1.0f })
            card.mouseDrag (test::mouseEvent (card, down.translated (c.dx * step, 3.0f), down,
                                              juce::ModifierKeys::leftButtonModifier));

        EXPECT_TRUE (card.dragging) << c.dragged;
        EXPECT_EQ (card.getX(), c.xWhileDragged) << c.dragged;
        EXPECT_EQ (t.rack.getLayout(), "advanced:1,deess:1") << c.dragged;
        EXPECT_TRUE (stored.isEmpty()) << "stored only when the card is let go";

        card.mouseUp (test::mouseEvent (card, down.translated (c.dx, 3.0f), down, juce::ModifierKeys()));
        EXPECT_FALSE (card.dragging);
        EXPECT_EQ (t.rack.draggedCard, nullptr);
        // A whole gesture leaves exactly one entry, so a settings writer on this hook would run
        // once per drag and not on each mouse move.
        EXPECT_EQ (stored, juce::StringArray ("advanced:1,deess:1")) << c.dragged;
        finishSlides();
        EXPECT_EQ (card.getBounds(), c.settled) << c.dragged;
    }
}
} // namespace keldaro

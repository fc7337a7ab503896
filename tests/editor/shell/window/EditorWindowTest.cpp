// The window on a real display: keys through the top-level window and the focus, a click
// anywhere ending the focus frames, the settings menu, files dragged onto the window, and the
// clock while the window is hidden.
#include "editor/browser/PresetBrowser.h"
#include "editor/header/HeaderBar.h"
#include "editor/overlays/AboutOverlay.h"
#include "editor/overlays/HelpOverlay.h"
#include "editor/rack/ModuleCard.h"
#include "editor/source/SourceBar.h"
#include "ui/displays/DetectorPanel.h"
#include "engine/files/FilePlayer.h"
#include "engine/files/Recorder.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/editor/shell/EditorFixture.h"
#include "tests/support/window/WindowTestSupport.h"
#include "ui/controls/RotaryControl.h"
#include "ui/kit/ComponentProperties.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    using EditorWindowTest = test::EditorTest;

    // Something outside the editor that can hold the keyboard focus, as the wrapper's own
    // controls do.
    struct Focusable : juce::Component
    {
        Focusable() { setWantsKeyboardFocus (true); }
    };

    // A top-level window as the standalone wrapper makes one: the editor below a strip of the
    // window's own.
    struct Window : juce::Component
    {
        // Borrows the editor, which the fixture owns. The editor must have its size already, since
        // the window's is taken from it: 1296 x 810 gives a window of 1296 x 840, with the editor
        // starting at y = 30.
        explicit Window (KeldaroAudioProcessorEditor& e) : editor (e)
        {
            // The pointer stays off the window: over a card's grip, JUCE would decode its
            // dragging-hand cursor, whose GIF reader reads before its buffer.
            test::movePointerTo ({ 2, 2 });
            addAndMakeVisible (outside);
            outside.setBounds (0, 0, 100, 30);
            addAndMakeVisible (editor);
            editor.setTopLeftPosition (0, 30);
            setBounds (20, 20, editor.getWidth(), editor.getHeight() + 30);
            setVisible (true);
            // Creates the peer through which press(), click() and the drag tests send their
            // events.
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        }

        ~Window() override
        {
            // Detaches the editor before the window goes, as it may live on. If it has already
            // left, it is not among the children and the call changes nothing.
            removeChildComponent (&editor);
            removeFromDesktop();
        }

        // A point of component c (in its own coordinates) in the window's peer.
        juce::Point<float> inPeer (juce::Component& c, juce::Point<int> point) const
        {
            // The window is the top-level component, so its coordinates are the peer's. The
            // conversion passes through each parent, including the canvas's scale: the editor's
            // (0, 0) becomes (0, 30).
            return getLocalPoint (&c, point).toFloat();
        }

        bool press (int keyCode, juce::juce_wchar character, juce::ModifierKeys modifiers = {})
        {
            // Enters where the system's key events do: the peer offers the key to the focused
            // component, then to its parents and their key listeners. The result tells whether one
            // of them used it. KeyPress takes the modifiers before the character, unlike press().
            return getPeer()->handleKeyPress (juce::KeyPress (keyCode, modifiers, character));
        }

        void click (juce::Component& c, juce::Point<int> point)
        {
            // Worked out once, before the press, so the release lands on the same point even if
            // the press moves the component.
            const auto at = inPeer (c, point);
            const auto time = juce::Time::currentTimeMillis();
            auto* peer = getPeer();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                    juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, time);
            // Empty modifiers mean that no button is down any more, which makes this event the
            // release, 50 ms after the press.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 1.0f, 0.0f, time + 50);
        }

        KeldaroAudioProcessorEditor& editor;
        Focusable outside;
    };

    // Asks for the focus and runs the message loop until it arrives, for at most three seconds.
    // The component itself must hold it, not a child; false means it never came, so callers assert
    // the result.
    bool focusIn (juce::Component& c)
    {
        c.grabKeyboardFocus();
        return test::runMessageLoopUntil ([&c] { return c.hasKeyboardFocus (false); }, 3000);
    }

    // The flag is global and outlives a test. Clearing it at both ends gives a known start and
    // leaves nothing for the next test, even when an assertion returns early.
    struct FocusFramesOff
    {
        FocusFramesOff() { showFocusFrames = false; }
        ~FocusFramesOff() { showFocusFrames = false; }
    };
} // namespace

TEST_F (EditorWindowTest, KeysReachTheWindowWhereverTheFocusIs)
{
    auto& e = build();
    Window window (e);
    // Being added to the window is enough for the editor to register itself as its key listener.
    EXPECT_EQ (e.getKeyListenerWindow(), &window);

    // The focus outside the editor: Space still reaches it, through the window's key listener.
    ASSERT_TRUE (focusIn (window.outside));
    EXPECT_TRUE (window.press (' ', ' '));
    EXPECT_EQ (world.choosers.size(), 1u) << "no file yet: Space opens one";

    // The focus on a knob deep in a card: R records.
    auto& knob = static_cast<RotaryControl*> (e.getControl (ParamIDs::threshold))->getKnob();
    ASSERT_TRUE (focusIn (knob));
    // Reports every key as up, so the key-state event below ends the record latch. Without that
    // release, the second R would count as the same press still held and would not stop the
    // recording.
    e.isKeyDown = [] (int) { return false; };
    EXPECT_TRUE (window.press ('r', 'r'));
    EXPECT_TRUE (processor->recorder->isRecording());
    window.getPeer()->handleKeyUpOrDown (false);
    EXPECT_FALSE (e.isRecordKeyHeld());
    EXPECT_TRUE (window.press ('r', 'r'));
    EXPECT_FALSE (processor->recorder->isRecording());
    // Still the one chooser from Space: a key handled both by the editor and by the window's
    // listener would act twice.
    EXPECT_EQ (world.choosers.size(), 1u) << "each key reached the editor once";
}

TEST_F (EditorWindowTest, TypingInTheSearchFieldIsNeverAShortcut)
{
    auto& e = build();
    Window window (e);
    auto& search = e.getPresetBrowser()->search;
    ASSERT_TRUE (focusIn (search));

    // The results of the presses are not checked; what counts is that the text arrives complete,
    // while R starts no recording and Space opens no file chooser.
    window.press ('r', 'r');
    window.press (' ', ' ');
    window.press ('R', 'R', juce::ModifierKeys::shiftModifier);

    EXPECT_EQ (search.getText(), "r R");
    EXPECT_FALSE (processor->recorder->isRecording());
    EXPECT_TRUE (world.choosers.empty());
}

TEST_F (EditorWindowTest, TheRecordLatchEndsWhenTheWindowLosesTheFocus)
{
    auto& e = build();
    Window window (e);
    window.toFront (true);
    // The system grants the focus asynchronously, so the test waits for it; the latch depends on
    // it.
    ASSERT_TRUE (test::runMessageLoopUntil ([&window] { return window.getPeer()->isFocused(); }, 3000));

    // The key stays down as far as this window can tell: its release goes to another window.
    e.isKeyDown = [] (int) { return true; };
    ASSERT_TRUE (window.press ('r', 'r'));
    ASSERT_TRUE (processor->recorder->isRecording());
    // The clock checks the latch: with the window focused and the key reported down, it has to
    // survive the tick.
    e.timerCallback();
    EXPECT_TRUE (e.isRecordKeyHeld()) << "focused, the latch holds";

    Focusable otherContent;
    otherContent.setBounds (200, 200, 200, 100);
    test::OnScreen other (otherContent, { 200, 200, 200, 100 });
    otherContent.toFront (true);
    ASSERT_TRUE (test::runMessageLoopUntil ([&window] { return ! window.getPeer()->isFocused(); }, 3000));

    // The key is still reported as down, so only the lost focus can end the latch here.
    e.timerCallback();
    EXPECT_FALSE (e.isRecordKeyHeld());

    window.toFront (true);
    ASSERT_TRUE (test::runMessageLoopUntil ([&window] { return window.getPeer()->isFocused(); }, 3000));
    // This R stops the recording started by the first one. With the latch still set, it would be
    // taken for a repeat and the recording would run on.
    EXPECT_TRUE (window.press ('r', 'r')) << "the next press is not swallowed";
    EXPECT_FALSE (processor->recorder->isRecording());
}

TEST_F (EditorWindowTest, TabShowsTheFocusFramesAndAClickAnywhereHidesThem)
{
    // Declared before the window, so it clears the flag after the window is gone.
    FocusFramesOff scope;
    auto& e = build();
    Window window (e);
    ASSERT_TRUE (focusIn (window.outside));

    window.press (juce::KeyPress::tabKey, '\t');
    EXPECT_TRUE (showFocusFrames);

    // A click on an empty part of a card, three levels down (below its header band, where the
    // pointer is the plain arrow).
    window.click (*e.getCard (0), { 420, 166 });
    EXPECT_FALSE (showFocusFrames);

    // The click must only hide the frames, not switch them off for good.
    window.press (juce::KeyPress::tabKey, '\t');
    EXPECT_TRUE (showFocusFrames) << "the next Tab shows them again";
    window.click (window.outside, { 5, 5 });
    EXPECT_TRUE (showFocusFrames) << "a click outside the editor is not in the window's content";
}

TEST_F (EditorWindowTest, EscapeClosesTheOverlaysAndOnlyThem)
{
    auto& e = build();
    Window window (e);

    e.handleSettingsMenuResult (3);
    ASSERT_TRUE (e.getAboutOverlay()->isVisible());
    // Escape goes to whatever holds the focus, so the overlay, or a child of it, must have
    // received it before the key is sent.
    ASSERT_TRUE (test::runMessageLoopUntil ([&e] { return e.getAboutOverlay()->hasKeyboardFocus (true); }, 3000));
    window.press (juce::KeyPress::escapeKey, 0);
    EXPECT_FALSE (e.getAboutOverlay()->isVisible());

    e.getHeaderBar()->onShowGuide();
    // Opened through the header's own callback, so the link from the header to the overlay is
    // covered too.
    ASSERT_TRUE (e.getHelpOverlay()->isVisible());
    window.press (juce::KeyPress::escapeKey, 0);
    EXPECT_FALSE (e.getHelpOverlay()->isVisible());
}

TEST_F (EditorWindowTest, EscapeClosesTheOverlaysWhereverTheFocusIs)
{
    auto& e = build();
    Window window (e);
    auto& knob = static_cast<RotaryControl*> (e.getControl (ParamIDs::threshold))->getKnob();

    // Focus that the overlay did not take, or that moved on: on a control under the overlay,
    // on the window's own strip outside the editor.
    const std::function<juce::Component*()> holders[] = {
        [&] { return static_cast<juce::Component*> (&knob); },
        [&] { return static_cast<juce::Component*> (&window.outside); },
    };

    for (const auto& holder : holders)
    {
        for (auto* overlay : { static_cast<juce::Component*> (e.getHelpOverlay()), static_cast<juce::Component*> (e.getAboutOverlay()) })
        {
            if (overlay == e.getHelpOverlay())
                e.getHeaderBar()->onShowGuide();
            else
                e.handleSettingsMenuResult (3);

            ASSERT_TRUE (overlay->isVisible());
            auto* c = holder();
            ASSERT_TRUE (focusIn (*c)) << c->getName();

            window.press (juce::KeyPress::escapeKey, 0);
            EXPECT_FALSE (overlay->isVisible()) << "focus on " << c->getTitle() << c->getName();
            overlay->setVisible (false);
        }
    }

    // Focus sent to a control under an open overlay goes to the overlay: from the preset search
    // field, which keeps Escape for itself, Escape would otherwise never arrive.
    e.getHeaderBar()->onShowGuide();
    auto& search = e.getPresetBrowser()->search;
    search.grabKeyboardFocus();
    ASSERT_TRUE (test::runMessageLoopUntil ([&e] { return e.getHelpOverlay()->hasKeyboardFocus (true); }, 3000));
    EXPECT_FALSE (search.hasKeyboardFocus (false));
    window.press (juce::KeyPress::escapeKey, 0);
    EXPECT_FALSE (e.getHelpOverlay()->isVisible());
    ASSERT_TRUE (focusIn (search)) << "closed, the overlay keeps nothing";

    // With no overlay, Escape is nobody's key.
    ASSERT_TRUE (focusIn (knob));
    EXPECT_FALSE (window.press (juce::KeyPress::escapeKey, 0));
}

TEST_F (EditorWindowTest, ThePointerOverACardsTitleShowsTheProgramsOwnHand)
{
    auto& e = build();
    Window window (e);

    for (int index : { 0, 1 })
    {
        auto& card = *e.getCard (index);
        ASSERT_TRUE (test::movePointerTo (card.localPointToGlobal (juce::Point<int> (card.getWidth() / 2, card.getHeight() - 12))));
        ASSERT_TRUE (test::runMessageLoopUntil ([&card] { return card.isMouseOver (true) && ! card.headerHover; }, 3000));

        // Onto the title band: the hand, drawn by the program (JUCE's own would be decoded from
        // a GIF with a read before the decoder's buffer).
        ASSERT_TRUE (test::movePointerTo (card.localPointToGlobal (juce::Point<int> (card.getWidth() / 2, 12))));
        ASSERT_TRUE (test::runMessageLoopUntil ([&card] { return card.headerHover; }, 3000)) << index;
        EXPECT_TRUE (card.getMouseCursor() == card.handCursor) << index;
        test::runMessageLoop (100);
    }

    ASSERT_TRUE (test::movePointerTo ({ 2, 2 }));
    test::runMessageLoop (100);
}

TEST_F (EditorWindowTest, TheSettingsMenuOpensAtTheSettingsButton)
{
    auto& e = build();
    Window window (e);
    auto& button = e.getHeaderBar()->settingsButton;

    button.onClick();
    // The menu opens asynchronously; it exists only once the message loop has run.
    ASSERT_TRUE (test::waitForModal());
    auto* menu = test::topModal();
    const auto buttonOnScreen = button.getScreenBounds();
    // The distance between the two centres may be up to one menu width, which leaves room for a
    // menu pushed aside by the screen's edge.
    EXPECT_LE (std::abs (menu->getScreenBounds().getCentreX() - buttonOnScreen.getCentreX()), menu->getWidth())
        << "beside the button it was opened at";
    EXPECT_EQ (&menu->getLookAndFeel(), &e.getLookAndFeel()) << "drawn in the window's look";

    // Language, Interface Size, Show Tooltips.
    test::pickMenuItem (3);
    ASSERT_TRUE (test::waitUntilNoModal());
    // The item is picked by its place in the menu, the third, which is not its result number:
    // handleSettingsMenuResult (3) opens the About overlay instead.
    ASSERT_TRUE (test::runMessageLoopUntil ([&e] { return e.getTooltipWindow() == nullptr; }, 3000));

    // Dismissed: nothing.
    button.onClick();
    ASSERT_TRUE (test::waitForModal());
    test::pressKey (*test::topModal(), juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::waitUntilNoModal());
    // Gives a late menu callback time to arrive. A second toggle would bring the tooltip window
    // back, and a size choice would change the width.
    test::runMessageLoop (50);
    EXPECT_EQ (e.getTooltipWindow(), nullptr);
    EXPECT_EQ (e.getWidth(), 1296);
}

TEST_F (EditorWindowTest, AMenuOutlivingTheWindowDoesNothing)
{
    auto& e = build();
    // Held by pointer so that it can be destroyed before the editor, in the middle of the test.
    auto window = std::make_unique<Window> (e);
    e.getHeaderBar()->settingsButton.onClick();
    ASSERT_TRUE (test::waitForModal());

    // The order makes the case: window and editor go while the menu is still open, and only then
    // is it dismissed, so its callback runs with no editor left. There is nothing to compare; the
    // test passes if the callback touches nothing that was destroyed.
    window.reset();
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (test::waitUntilNoModal());
    test::runMessageLoop (50);
}

TEST_F (EditorWindowTest, AFileDraggedOntoTheWindowShowsTheOutlineAndOpensOnDrop)
{
    auto& e = build();
    Window window (e);
    test::TempFolder folder;
    const auto wav = folder.file ("take.wav");
    ASSERT_TRUE (test::writeToneFile (wav, 48000.0, 2, 0.5, 1000.0, 0.25f));
    processor->filePlayer->useReadAhead = false;

    // Over the detector, away from the spectrum's band.
    juce::ComponentPeer::DragInfo info;
    // Drag positions are in the peer's coordinates, so the panel's point is converted as for a
    // click.
    info.position = window.inPeer (*e.getDetectorPanel(), { 200, 40 }).roundToInt();
    auto* peer = window.getPeer();

    info.files = { folder.file ("notes.txt").getFullPathName() };
    EXPECT_FALSE (peer->handleDragMove (info));
    EXPECT_FALSE (e.isDropHighlighted());
    // Ends the first drag. The peer remembers the component under the pointer, so without this the
    // next move over the same spot would not ask again whether the files are wanted.
    peer->handleDragExit (info);

    // One file that can be opened is enough, even beside one that cannot.
    info.files = { folder.file ("notes.txt").getFullPathName(), wav.getFullPathName() };
    EXPECT_TRUE (peer->handleDragMove (info));
    EXPECT_TRUE (e.isDropHighlighted());
    peer->handleDragExit (info);
    EXPECT_FALSE (e.isDropHighlighted());

    // The exit above ended the drag, so it has to enter again before the drop.
    EXPECT_TRUE (peer->handleDragMove (info));
    EXPECT_TRUE (peer->handleDragDrop (info));
    // The drop is delivered through the message loop, so the file is not loaded yet when
    // handleDragDrop returns.
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return processor->filePlayer->loadedFile.exists(); }, 3000));
    EXPECT_EQ (processor->filePlayer->loadedFile, wav);
    EXPECT_FALSE (e.isDropHighlighted());

    test::ProcessorPump pump (*processor);
    // Destroys the editor while it is still in the window; it removes itself from its parent, and
    // the window's destructor then finds no such child.
    editor.reset();
}

TEST_F (EditorWindowTest, HiddenTheClockDrainsTheAnalysisButDrawsNothing)
{
    auto& e = build();
    Window window (e);
    window.setVisible (false);
    // A peer without being on screen is what makes the window count as hidden, in contrast to an
    // editor that has no peer yet.
    ASSERT_NE (e.getPeer(), nullptr);
    ASSERT_FALSE (e.isShowing());

    auto* listen = processor->apvts.getParameter (ParamIDs::listen);
    listen->setValueNotifyingHost (listen->convertTo0to1 (1.0f));
    std::vector<float> samples (2048, 0.25f);
    processor->dryFifo.push (samples.data(), (int) samples.size());
    processor->processedFifo.push (samples.data(), (int) samples.size());
    // The count before the tick: the check needs growth, not a particular number of spectra.
    const auto spectra = e.getSpectrumAnalyser().spectrumCount;

    e.timerCallback();
    EXPECT_GT (e.getSpectrumAnalyser().spectrumCount, spectra) << "drained while hidden";
    // An undrained fifo would fill up while the window is hidden and show old sound when it
    // returns.
    EXPECT_EQ (processor->dryFifo.getNumReady(), 0);

    for (const auto& s : e.getCanvas().sections)
    {
        // Listening is on, so a banner is due, but it must wait until the window shows.
        EXPECT_TRUE (s.banner.isEmpty()) << "nothing shown changes while hidden";
    }

    window.setVisible (true);
    ASSERT_TRUE (e.isShowing());
    e.timerCallback();
    // The first visible tick catches up on the change made while hidden, with no new parameter
    // change to trigger it.
    EXPECT_EQ (e.getCanvas().sections[0].banner, "LISTENING TO THE BAND");
}

TEST_F (EditorWindowTest, TheKeyListenerFollowsTheEditorToAnotherWindowAndLeavesWithIt)
{
    auto& e = build();
    auto first = std::make_unique<Window> (e);
    // The first window stays alive without the editor, so any listener left on it would still
    // receive keys.
    first->removeChildComponent (&e);

    Window second (e);
    EXPECT_EQ (e.getKeyListenerWindow(), &second);
    // The focus goes back to the first window, so its peer has a target for the key and a refusal
    // means that no listener took it.
    ASSERT_TRUE (focusIn (first->outside));
    EXPECT_FALSE (first->press (' ', ' ')) << "the first window no longer hands keys over";
    EXPECT_TRUE (world.choosers.empty());
    ASSERT_TRUE (focusIn (second.outside));
    EXPECT_TRUE (second.press (' ', ' '));
    EXPECT_EQ (world.choosers.size(), 1u);

    // The editor goes before its window: the window's keys then reach nothing that is gone.
    second.removeChildComponent (&e);
    // Removed first, then destroyed, while the window lives on. The press below would reach a
    // deleted editor if its listener were still registered.
    editor.reset();
    EXPECT_FALSE (second.press (' ', ' '));
}
} // namespace keldaro

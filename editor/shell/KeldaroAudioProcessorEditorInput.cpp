// The window's direct dealings with the user beyond its controls: the settings menu, the
// interface sizes and the preset panel, the keys, and audio files dropped on the window.
#include "editor/shell/KeldaroAudioProcessorEditor.h"

#include "editor/overlays/AboutOverlay.h"
#include "editor/overlays/HelpOverlay.h"
#include "editor/rack/ModuleRack.h"
#include "editor/source/SourceBar.h"
#include "engine/presets/PresetManager.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "platform/DesktopOpener.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

namespace keldaro
{
//==============================================================================
shell::SettingsMenuState KeldaroAudioProcessorEditor::getSettingsMenuState() const
{
    // Built afresh for each opening of the menu, so its ticks show the present state. No separate
    // tooltip flag exists: the tooltip window's existence is the flag.
    shell::SettingsMenuState state;
    state.editorWidth = getWidth();
    state.languageCode = getLanguage();
    state.tooltipsOn = tooltipWindow != nullptr;
    state.hasFilePlayer = processor.filePlayer != nullptr;
    state.recordFormat = settings->getRecordFormat();
    return state;
}

void KeldaroAudioProcessorEditor::showSettingsMenu (juce::Component* target)
{
    auto menu = shell::buildSettingsMenu (getSettingsMenuState());
    // A menu draws with JUCE's default look unless it is given one: this is the window's.
    menu.setLookAndFeel (&lookAndFeel);
    // The call returns at once and the result arrives later on the message thread. The editor may
    // be closed while the menu is open, so the callback holds a safe pointer, which turns null
    // with it, rather than a bare this.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                       [safe = juce::Component::SafePointer<KeldaroAudioProcessorEditor> (this)] (int result)
                       {
                           if (safe != nullptr)
                               safe->handleSettingsMenuResult (result);
                       });
}

void KeldaroAudioProcessorEditor::handleSettingsMenuResult (int itemId)
{
    using Kind = shell::SettingsChoice::Kind;
    // Turns the menu's item number into a kind plus its payload: scale is read for the interface
    // size, index for the record format and the language.
    const auto choice = shell::settingsChoiceFor (itemId);

    switch (choice.kind)
    {
        case Kind::toggleTooltips:
            toggleTooltips();
            break;

        case Kind::openUserPresetFolder:
            openFolder (PresetManager::getUserPresetFolder());
            break;

        case Kind::showAbout:
            if (aboutOverlay != nullptr)
                aboutOverlay->show();
            break;

        case Kind::resetModuleLayout:
            resetModuleLayout();
            break;

        case Kind::openRecordingsFolder:
        {
            const auto folder = SourceBar::getRecordingsFolder();

            // An empty File means there is no recordings folder to open, so it must not reach
            // openFolder, which would try to create it.
            if (folder == juce::File())
                showRecordingsFolderMessage();
            else
                openFolder (folder);

            break;
        }

        case Kind::setInterfaceScale:
            setInterfaceScale (choice.scale);
            break;

        case Kind::setRecordFormat:
            settings->setRecordFormat (choice.index);
            break;

        case Kind::setLanguage:
        {
            // The clock sees the language change and rebuilds the interface at its next tick.
            const auto code = languages()[(size_t) choice.index].code;
            // Storing keeps the choice in the settings; setLanguage changes the texts in use.
            // Rebuilding is left to the clock, which compares languageChangeCounter with the last
            // value it saw.
            settings->setLanguage (code);
            setLanguage (code);
            break;
        }

        case Kind::none:
            break;
    }
}

void KeldaroAudioProcessorEditor::toggleTooltips()
{
    // Not stored: every new window starts with tooltips on.
    if (tooltipWindow != nullptr)
        tooltipWindow.reset();
    else
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, shell::tooltipDelayMilliseconds);
}

void KeldaroAudioProcessorEditor::openFolder (const juce::File& folder)
{
    // A folder that cannot be made is still handed to the file browser, which then says so.
    folder.createDirectory();
    platform::openFolder (folder);
}

void KeldaroAudioProcessorEditor::showRecordingsFolderMessage()
{
    // The source bar's message box: the same look, and the same seam for tests.
    if (sourceBar != nullptr)
        sourceBar->showMessage (tr ("Open Recordings Folder"),
                                tr ("There is no Music folder to record into, and none can be made in the home folder."));
}

void KeldaroAudioProcessorEditor::resetModuleLayout()
{
    if (moduleRack == nullptr)
        return;

    // The layout is set before the callback runs, so a handler that reads the rack finds the
    // default layout there. The callback may be unset, hence the check.
    moduleRack->setLayout (UiSettings::defaultModuleLayout);

    if (moduleRack->onLayoutChanged != nullptr)
        moduleRack->onLayoutChanged();
}

void KeldaroAudioProcessorEditor::setInterfaceScale (float scale)
{
    // The top left corner stays where it is. A scale of 0.75 gives 1080 x 675; resized() then sets
    // the canvas transform to 1080 / 1440 = 0.75 and starts the countdown to a new backdrop.
    const auto size = shell::interfaceSizeFor (scale);
    setBounds (getX(), getY(), size.x, size.y);
}

void KeldaroAudioProcessorEditor::togglePresetPanel()
{
    presetPanelOpen = ! presetPanelOpen;
    settings->setPresetPanelOpen (presetPanelOpen);
    // The window's width has not changed, so the clock's check for a moved pixel scale would not
    // render the backdrop again. It is rendered directly instead, and only after the new layout is
    // in place.
    layoutSections();
    // The backdrop's glass panels changed with the layout.
    canvas.setRenderScale (getRenderScale());
}

//==============================================================================
bool KeldaroAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The method collects what the decision depends on, lets decideKey choose, and then carries
    // the choice out. Rules about keys belong in decideKey, effects here.
    shell::KeyFacts facts;
    facts.keyCode = key.getKeyCode();
    facts.character = key.getTextCharacter();
    facts.modifiers = key.getModifiers();
    // Both parts are required because the playback and recording actions below use sourceBar
    // without a null check: decideKey must choose them only when this is true.
    facts.hasFilePlayer = processor.filePlayer != nullptr && sourceBar != nullptr;
    facts.typingInTextEditor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    facts.focusFramesShown = showFocusFrames;
    // While R is held, its automatic repeat arrives as further presses; the latch lets decideKey
    // tell them from a new one.
    facts.recordKeyHeld = recordKeyHeld;
    facts.overlayShown = shownOverlay() != nullptr;

    const auto decision = shell::decideKey (facts);

    if (decision.showFocusFrames)
    {
        showFocusFrames = true;
        repaint();
    }

    if (decision.latchRecordKey)
    {
        recordKeyHeld = true;
        recordKeyCode = key.getKeyCode();
        auto* peer = getPeer();
        // Read before the action runs, so it describes the moment of the press. If the window had
        // no focus then, losing focus cannot end the latch and only keyStateChanged clears it.
        recordLatchedWithFocus = peer != nullptr && peer->isFocused();
    }

    switch (decision.action)
    {
        case shell::KeyDecision::Action::togglePlayback:  sourceBar->togglePlayback(); break;
        case shell::KeyDecision::Action::toggleRecording: sourceBar->toggleRecording(); break;
        case shell::KeyDecision::Action::closeOverlay:    closeOverlays(); break;
        case shell::KeyDecision::Action::none:            break;
    }

    // False lets JUCE offer the key to the parents. At the top-level window windowKeys may hand it
    // back here, so an unused key can be decided twice.
    return decision.used;
}

std::array<juce::Component*, 2> KeldaroAudioProcessorEditor::overlays() const noexcept
{
    // Either pointer is null until its overlay is built and while a rebuild is replacing it, so
    // callers check each one.
    return { aboutOverlay.get(), helpOverlay.get() };
}

juce::Component* KeldaroAudioProcessorEditor::shownOverlay() const noexcept
{
    for (auto* overlay : overlays())
        if (overlay != nullptr && overlay->isVisible())
            return overlay;

    return nullptr;
}

void KeldaroAudioProcessorEditor::closeOverlays()
{
    for (auto* overlay : overlays())
        if (overlay != nullptr && overlay->isVisible())
            overlay->setVisible (false);
}

void KeldaroAudioProcessorEditor::OverlaysKeepTheFocus::globalFocusChanged (juce::Component* focused)
{
    // Focus that lands on a control under an open overlay (handed back by the window when it
    // regains the focus, or moved by Tab) goes to the overlay, so that Escape closes it even
    // from a text field, which would keep Escape for itself.
    if (focused == nullptr || ! owner->isParentOf (focused))
        return;

    // Focus on the overlay or inside it is left alone. That also ends the recursion: grabbing the
    // focus calls this listener again, this time with the overlay's own component.
    if (auto* overlay = owner->shownOverlay(); overlay != nullptr && focused != overlay && ! overlay->isParentOf (focused))
        overlay->grabKeyboardFocus();
}

bool KeldaroAudioProcessorEditor::keyStateChanged (bool)
{
    if (recordKeyHeld && shell::recordKeyReleased (recordKeyCode, isKeyDown, isKeyMissing))
        recordKeyHeld = false;

    // The key change is only observed, never consumed, so other components still hear of it.
    return false;
}

void KeldaroAudioProcessorEditor::parentHierarchyChanged()
{
    // Runs at every change of parent, also while the editor has none. The window keys are needed
    // only for playback and recording, so without a file player nothing is registered.
    if (sourceBar == nullptr || processor.filePlayer == nullptr || getParentComponent() == nullptr)
        return;

    auto* top = getTopLevelComponent();

    if (top == this || top == keyListenerWindow.get())
        return;

    // The editor can move to another window, and the old one must stop sending it keys. The weak
    // reference is null if that window is already gone; the destructor uses the same reference to
    // unregister.
    if (auto* previous = keyListenerWindow.get())
        previous->removeKeyListener (&windowKeys);

    keyListenerWindow = top;
    top->addKeyListener (&windowKeys);
}

bool KeldaroAudioProcessorEditor::WindowKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return owner->keyPressed (key);
}

bool KeldaroAudioProcessorEditor::WindowKeys::keyStateChanged (bool isKeyDown, juce::Component*)
{
    return owner->keyStateChanged (isKeyDown);
}

void KeldaroAudioProcessorEditor::MouseEndsFocusFrames::mouseDown (const juce::MouseEvent&)
{
    // The listener hears clicks on nested children too, so this early return spares a full repaint
    // at each ordinary click.
    if (! showFocusFrames)
        return;

    showFocusFrames = false;
    owner->repaint();
}

//==============================================================================
bool KeldaroAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (sourceBar == nullptr)
        return false;

    // One supported file is enough to accept the whole drag; filesDropped sorts out the rest.
    for (const auto& path : files)
        if (juce::File::isAbsolutePath (path) && sourceBar->isSupportedFile (juce::File (path)))
            return true;

    return false;
}

void KeldaroAudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    // paintOverChildren draws the outline from this flag, which takes precedence over the bypass
    // outline.
    dropHighlight = true;
    repaint();
}

void KeldaroAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    dropHighlight = false;
    repaint();
}

void KeldaroAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag without a fileDragExit, so the outline is cleared here, before any
    // early return.
    dropHighlight = false;
    repaint();

    if (sourceBar == nullptr)
        return;

    for (const auto& path : files)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        if (sourceBar->isSupportedFile (file))
        {
            // Only the first supported file is opened. With an unsupported file followed by two
            // supported ones, the second entry opens and the third is ignored.
            sourceBar->openFile (file);
            return;
        }
    }
}
} // namespace keldaro

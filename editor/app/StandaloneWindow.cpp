#include "editor/app/StandaloneWindow.h"

#include "editor/app/DeviceWatch.h"
#include "editor/app/StateFile.h"
#include "ui/translation/Translation.h"

namespace keldaro
{
namespace
{
// The menu items of JUCE's "Options" button, with its own numbers.
enum OptionsItem
{
    audioSettingsItem = 1,
    saveStateItem = 2,
    loadStateItem = 3,
    resetItem = 4
};
} // namespace

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title, background, settings, false)
{
    detachContentFromMute();

    if (pluginHolder != nullptr)
        deviceWatch = std::make_unique<DeviceWatch> (pluginHolder->deviceManager);

    // JUCE's button (a child of the window named "Options") gives way to ours.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == "Options")
            button->setVisible (false);

    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };
    resized();
}

void StandaloneWindow::resized()
{
    juce::StandaloneFilterWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::showOptionsMenu()
{
    // The wrapper's own menu, texts and all.
    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateItem, TRANS ("Save current state..."));
    menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetItem, TRANS ("Reset to default state"));

    menu.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (int result)
    {
        if (safe == nullptr || result == 0)
            return;

        if (result == loadStateItem)
            safe->chooseStateFile();
        else
            safe->handleMenuResult (result);
    });
}

void StandaloneWindow::chooseStateFile()
{
    if (pluginHolder == nullptr)
        return;

    stateChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), pluginHolder->getLastFile());

    stateChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                               [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (const juce::FileChooser& chooser)
    {
        if (safe == nullptr || safe->pluginHolder == nullptr || chooser.getResult() == juce::File())
            return;

        safe->pluginHolder->setLastFile (chooser);
        safe->loadStateFile (chooser.getResult());
    });
}

bool StandaloneWindow::loadStateFile (const juce::File& file)
{
    auto* processor = getAudioProcessor();

    if (processor == nullptr)
        return false;

    juce::MemoryBlock bytes;
    const auto whyNot = StateFile::read (file, bytes);

    if (whyNot.isEmpty())
    {
        processor->setStateInformation (bytes.getData(), (int) bytes.getSize());
        return true;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (tr ("Load a Saved State"))
                                      .withMessage (tr ("{file} could not be loaded.", { { "file", file.getFileName() } })
                                                    + "\n" + whyNot)
                                      .withButton (TRANS ("OK"))
                                      // The editor's: its look, and its place in the window.
                                      .withAssociatedComponent (processor->getActiveEditor() != nullptr
                                                                    ? static_cast<juce::Component*> (processor->getActiveEditor())
                                                                    : this),
                                  std::function<void (int)> {});
    return false;
}

StandaloneWindow::~StandaloneWindow() = default;

void StandaloneWindow::childrenChanged()
{
    juce::StandaloneFilterWindow::childrenChanged();

    // "Reset to default state" builds a new content component, which listens to the mute
    // again: it is detached before the window fits itself to it.
    if (pluginHolder != nullptr && getContentComponent() != nullptr && getContentComponent() != detachedContent.getComponent())
        detachContentFromMute();
}

void StandaloneWindow::detachContentFromMute()
{
    auto* content = getContentComponent();

    if (pluginHolder == nullptr || content == nullptr)
        return;

    detachedContent = content;

    // The source the content (and so far the holder) refers to.
    juce::Value shared;
    shared.referTo (pluginHolder->getMuteInputValue());

    // The holder's own value, with the same state; its listener (the audio callback's mute)
    // moves with it.
    juce::Value own (shared.getValue());
    pluginHolder->getMuteInputValue().referTo (own);

    // What is left on the shared source is the content alone: "not muted" hides its bar and
    // gives it the editor's own size, at once.
    shared = false;
    shared.getValueSource().sendChangeMessage (true);
}
} // namespace keldaro

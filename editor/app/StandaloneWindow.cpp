#include "editor/app/StandaloneWindow.h"

#include "editor/app/DeviceWatch.h"

namespace keldaro
{
StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title, background, settings, false)
{
    detachContentFromMute();

    if (pluginHolder != nullptr)
        deviceWatch = std::make_unique<DeviceWatch> (pluginHolder->deviceManager);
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

/*
 * Readies a dialog's text field for typing, and after the answer posts a message that restores the
 * owner window's focus and hover state.
 */
#include "ui/kit/DialogField.h"

namespace keldaro
{
void focusDialogField (juce::AlertWindow& dialog, const juce::String& fieldName)
{
    auto* field = dialog.getTextEditor (fieldName);

    if (field == nullptr)
        return;

    // The buttons' order: ties go to the component nearer the top, which the field is.
    field->setExplicitFocusOrder (1);
    field->setSelectAllWhenFocused (true);

    if (dialog.isShowing())
        field->grabKeyboardFocus();

    field->selectAll();
}

void restoreWindowAfterDialog (juce::Component& owner)
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&owner)]
    {
        // The owner may have been deleted before this message runs, which leaves the pointer null;
        // and if another modal component has opened by then, the focus is not taken from it.
        if (safe == nullptr || juce::Component::getCurrentlyModalComponent() != nullptr)
            return;

        if (auto* peer = safe->getPeer(); peer != nullptr && ! peer->isFocused() && safe->isShowing())
            peer->grabFocus();

        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            if (source.isMouse())
                source.triggerFakeMove();
    });
}
} // namespace keldaro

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
} // namespace keldaro

#include "ui/controls/Knob.h"

#include "ui/kit/DialogField.h"
#include "ui/translation/Translation.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
constexpr int resetItem = 1;
constexpr int enterValueItem = 2;
} // namespace

Knob::Knob (juce::RangedAudioParameter& parameterToUse, juce::UndoManager* undoManagerToUse)
    : parameter (parameterToUse),
      undoManager (undoManagerToUse)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    setVelocityBasedMode (false);
    setMouseDragSensitivity (220);
    setScrollWheelEnabled (true);
    setPopupMenuEnabled (false);
    setWantsKeyboardFocus (true);
    setTitle (parameter.getName (64));
}

double Knob::defaultValue() const
{
    return (double) parameter.convertFrom0to1 (parameter.getDefaultValue());
}

void Knob::beginTransaction (const juce::String& name)
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction (name);
}

void Knob::setValueAsOneStep (double newValue)
{
    beginTransaction();
    setValue (newValue, juce::sendNotificationSync);
}

void Knob::mouseDown (const juce::MouseEvent& event)
{
    // JUCE's slider keeps the drag start of its last mouse-down, so a press that opens the menu
    // has to keep the slider out of its drag and release as well (see mouseDrag and mouseUp).
    menuPress = event.mods.isRightButtonDown();

    if (menuPress)
    {
        showContextMenu();
        return;
    }

    beginTransaction (parameter.getName (64));
    juce::Slider::mouseDown (event);
}

void Knob::mouseDrag (const juce::MouseEvent& event)
{
    if (! menuPress)
        juce::Slider::mouseDrag (event);
}

void Knob::mouseUp (const juce::MouseEvent& event)
{
    if (! menuPress)
        juce::Slider::mouseUp (event);
}

void Knob::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! menuPress)
        juce::Slider::mouseDoubleClick (event);
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto lowest = getMinimum();
    const auto highest = std::max (getMaximum(), lowest);
    const auto fine = (highest - lowest) / (key.getModifiers().isShiftDown() ? 500.0 : 50.0);
    const auto interval = getInterval();
    const auto step = interval > 0.0 && interval > fine ? interval : fine;

    double target = 0.0;

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey || code == juce::KeyPress::homeKey)
        target = defaultValue();
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        target = std::clamp (getValue() - step, lowest, highest);
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = std::clamp (getValue() + step, lowest, highest);
    else
        return false; // travels on to the editor's shortcuts

    setValueAsOneStep (target);
    return true;
}

void Knob::showContextMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader (parameter.getName (64) + ": " + getTextFromValue (getValue()));
    menu.addItem (resetItem, tr ("Reset to Default"));
    menu.addItem (enterValueItem, tr ("Enter Value..."));

    // Drawn in the window's look, not JUCE's default one.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<Knob> (this)] (int result)
                        {
                            if (safe == nullptr)
                                return;

                            if (result == resetItem)
                                safe->setValueAsOneStep (safe->defaultValue());
                            else if (result == enterValueItem)
                                safe->promptForValue();
                        });
}

void Knob::promptForValue()
{
    auto* window = new juce::AlertWindow (parameter.getName (64), tr ("Enter a new value:"),
                                          juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("value", getTextFromValue (getValue()), {});
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (tr ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window is deleted only after its callback has run, so the callback can read it.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = juce::Component::SafePointer<Knob> (this), window] (int result)
                                 {
                                     if (safe == nullptr)
                                         return;

                                     restoreWindowAfterDialog (*safe);

                                     if (result == 1)
                                         safe->applyTypedText (window->getTextEditorContents ("value"));
                                 }),
                             true);
    focusDialogField (*window, "value");
}

bool Knob::textHoldsANumber (const juce::String& text)
{
    // The parameter's own reading of a text without a digit is 0 ("garbage" would set Threshold
    // to 0 dB), which no one typing such a text asked for. An infinity ("inf", "-inf") is a
    // number too, which the range then clamps.
    const auto magnitude = text.trimStart().trimCharactersAtStart ("+-").trimStart();
    return text.containsAnyOf ("0123456789") || magnitude.startsWithIgnoreCase ("inf");
}

void Knob::applyTypedText (const juce::String& text)
{
    if (! textHoldsANumber (text))
        return;

    const auto parsed = getValueFromText (text);

    // JUCE reads "nan" as a number; it would pass the clamp and reach the parameter and every
    // preset saved after it. A text that gives no finite value leaves the knob as it is.
    if (! std::isfinite (parsed))
        return;

    const auto lowest = getMinimum();
    setValueAsOneStep (std::clamp (parsed, lowest, std::max (getMaximum(), lowest)));
}
} // namespace keldaro

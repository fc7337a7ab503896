#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace keldaro
{
class UiSettings;

// The interface's look and feel: JUCE's V4 look with the palette as its colour scheme, and
// tooltips, labels, scrollbars, popup menus, combo boxes, buttons, toggle buttons and rotary
// sliders drawn in the program's style. Buttons choose their variant through the component
// properties of ComponentProperties.h ("size", "plain", "segment", "bright", "pill", "flat")
// and their accent through "accent". Keyboard-focus frames are drawn only while
// showFocusFrames is set.
//
// Building one settles the interface's theme and language from the settings ("skin",
// "language"), and makes sure the program's faces are the ones JUCE draws and measures text
// with (the embedded faces stand in for the interface's typeface names), before any text of
// the window is measured. The editor owns one and sets it on itself. Message thread only.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    // Sets JUCE's colour IDs from the palette. The constructor calls it; the editor calls it
    // again whenever it rebuilds its interface.
    void applyColourScheme();

    // The interface's typeface names resolve to the embedded faces: the answer of JUCE's
    // default look and feel, which the constructor installs.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    // Scrollbars: the thumb only.
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    // Buttons.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    // Popup menus.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Combo boxes.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Labels.
    juce::Font getLabelFont (juce::Label&) override;

    // Rotary sliders: track, amber rest of the range, value arc with its glow, cap and pointer.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Message boxes: JUCE's, kept inside the window of the component they belong to.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    // Tooltips.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    std::shared_ptr<UiSettings> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
} // namespace keldaro

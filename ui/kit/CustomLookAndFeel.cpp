/*
 * Draws the interface's widgets in answer to JUCE's paint and layout callbacks, after the
 * constructor has settled fonts, theme and language in that order. Colours come from the palette,
 * either read directly while painting or copied beforehand into JUCE's colour IDs. Button variants
 * and accents are read from component properties at each paint, so a changed property shows at the
 * next repaint. Some callbacks share numbers and must change together: the scrollbar's width and
 * its thumb inset, the combo box's label and its arrow, the tooltip's size and the font and line
 * limit it is drawn with.
 */
#include "ui/kit/CustomLookAndFeel.h"

#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TypefaceLookAndFeel.h"
#include "ui/kit/UiSettings.h"
#include "ui/kit/WindowPlacement.h"
#include "ui/translation/Translation.h"

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
    const juce::Colour white = juce::Colours::white;

    // The rectangle of a component of this size moved in by half a unit, so that a 1-unit line
    // along it falls on whole pixels.
    juce::Rectangle<float> insetOf (int width, int height)
    {
        // A stroke is centred on its path: for a width of 20 the edges lie at 0.5 and 19.5, and
        // the line covers 0 to 1 and 19 to 20. A component of zero size gives an empty rectangle,
        // not a negative one.
        return { 0.5f, 0.5f, (float) std::max (width - 1, 0), (float) std::max (height - 1, 0) };
    }

    // A property that was never set reads as false, so a plain JUCE button needs no setup.
    bool flag (const juce::Component& component, const juce::Identifier& name)
    {
        return (bool) component.getProperties().getWithDefault (name, false);
    }

    juce::Colour accentOf (const juce::Component& component)
    {
        return findAccentColour (&component, palette::accent);
    }

    juce::Colour withScaledAlpha (juce::Colour colour, float factor)
    {
        // The cap comes before the narrowing to 8 bits, which would otherwise wrap: alpha 200
        // times 1.8 is 360 and becomes 255, where a bare cast would give 104.
        return colour.withAlpha ((juce::uint8) std::min (juce::roundToInt ((float) colour.getAlpha() * factor), 255));
    }

    // An arc along the circle of radius about centre from one angle to another (0 up,
    // clockwise), stroked with round ends.
    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
    {
        juce::Path arc;
        // The final true starts the path at the arc's first point; without it a line from the
        // origin would lead into the arc.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        // Uses the angle convention of strokeArc, so a pointer and an arc given the same angle
        // line up. As y grows downwards, angle 0 is straight above the centre and a quarter turn
        // lies to its right.
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
    : settings (UiSettings::getShared())
{
    // Every text of the window is measured through JUCE's default look and feel: it must be the
    // one that knows the embedded faces before the first text is measured.
    TypefaceLookAndFeel::installAsDefault();

    // The stored skin number is forced into the range of existing themes before use: -1 becomes 0,
    // and themeCount becomes themeCount - 1. The colour scheme comes last because it copies
    // palette values.
    applyTheme (juce::jlimit (0, themeCount - 1, settings->getSkin()));
    setLanguage (settings->getLanguage());
    applyColourScheme();
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

juce::AlertWindow* CustomLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    // The base class builds and places the box, so its position can only be corrected afterwards.
    auto* box = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                   associatedComponent);

    // JUCE has centred the box on its component (and lays it out no more once it shows).
    if (box != nullptr)
        keepInsideWindow (*box, associatedComponent);

    return box;
}

void CustomLookAndFeel::applyColourScheme()
{
    // The table is built anew on each call and must not become static: it would then keep the
    // palette values of the first call, and calling again would change nothing.
    const struct
    {
        int id;
        juce::Colour colour;
    } scheme[] = {
        { juce::ResizableWindow::backgroundColourId, palette::background },
        { juce::PopupMenu::backgroundColourId, palette::surface },
        { juce::PopupMenu::textColourId, palette::text },
        { juce::PopupMenu::headerTextColourId, palette::textSecondary },
        { juce::PopupMenu::highlightedBackgroundColourId, palette::selection.withAlpha ((juce::uint8) 0x73) },
        { juce::PopupMenu::highlightedTextColourId, palette::text },
        { juce::ComboBox::textColourId, palette::text },
        { juce::ComboBox::arrowColourId, palette::textSecondary },
        { juce::Label::textColourId, palette::text },
        { juce::TextEditor::backgroundColourId, palette::surface },
        { juce::TextEditor::textColourId, palette::text },
        { juce::TextEditor::outlineColourId, palette::fieldOutline },
        { juce::TextEditor::focusedOutlineColourId, palette::accent },
        { juce::TextEditor::highlightColourId, palette::selection.withAlpha ((juce::uint8) 0x80) },
        { juce::CaretComponent::caretColourId, palette::accent },
        { juce::AlertWindow::backgroundColourId, palette::surface },
        { juce::AlertWindow::textColourId, palette::text },
        { juce::AlertWindow::outlineColourId, palette::fieldOutline },
        { juce::TextButton::buttonColourId, palette::surface },
        { juce::TextButton::textColourOffId, palette::text },
        { juce::TooltipWindow::backgroundColourId, palette::surface },
        { juce::TooltipWindow::textColourId, palette::text },
        { juce::Slider::textBoxTextColourId, palette::text },
        { juce::ScrollBar::thumbColourId, palette::textDisabled },
    };

    for (const auto& entry : scheme)
        setColour (entry.id, entry.colour);
}

juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Asks the same instance that JUCE measures text with, so that text drawn through this look
    // and feel has the widths it was measured at.
    return TypefaceLookAndFeel::getInstance()->getTypefaceForFont (font);
}

//==============================================================================
void CustomLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                       bool isMouseOver, bool)
{
    auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                     : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    // Two units are left free on each side: the default bar of 8 units shows a thumb 4 units wide,
    // whose ends the corner radius of 2 makes fully round.
    const auto area = juce::Rectangle<float> ((float) thumb.getX() + 2.0f, (float) thumb.getY() + 2.0f,
                                              (float) std::max (thumb.getWidth() - 4, 0),
                                              (float) std::max (thumb.getHeight() - 4, 0));

    g.setColour (palette::scaleText.withAlpha ((juce::uint8) (isMouseOver ? 0xE6 : 0x80)));
    g.fillRoundedRectangle (area, 2.0f);
}

int CustomLookAndFeel::getDefaultScrollbarWidth() { return 8; }

//==============================================================================
juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    const auto size = (float) (double) button.getProperties().getWithDefault (properties::size, 12.0);
    return cachedFont (size, flag (button, properties::plain) ? 400 : 600, 0.0f);
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const auto height = (float) std::max (button.getHeight() - 1, 0);
    const auto inset = insetOf (button.getWidth(), button.getHeight());
    const auto halfHeight = height / 2.0f;
    // The corner grows with the height up to 12 units: a button 24 high gets 0.34 * 23 = 7.82, one
    // 41 high would get 13.6 and stays at 12. The variants below are tested in order, so "segment"
    // wins over "flat" when both are set.
    auto radius = flag (button, properties::pill) ? halfHeight : std::min (0.34f * height, 12.0f);

    if (flag (button, properties::segment))
    {
        if (button.getToggleState())
        {
            // A lit segment looks the same with or without the mouse over it; an unlit one draws
            // nothing until hovered.
            drawLitPill (g, inset, accentOf (button));
        }
        else if (highlighted)
        {
            g.setColour (white.withAlpha ((juce::uint8) 13));
            g.fillRoundedRectangle (inset, halfHeight);
        }

        // Only the focus frame below still uses this, and it has to follow the pill's shape.
        radius = halfHeight;
    }
    else if (flag (button, properties::flat))
    {
        if (highlighted)
        {
            g.setColour (white.withAlpha ((juce::uint8) 10));
            g.fillRoundedRectangle (inset, radius);
        }
    }
    else
    {
        drawButtonBody (g, inset, radius, highlighted || down);
    }

    if (showFocusFrames && button.hasKeyboardFocus (false))
        drawFocusFrame (g, inset, radius);
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Later choices override earlier ones: a segment replaces both colour and font, so "size" and
    // "plain" have no effect on it, and the disabled colour then replaces even a lit segment's.
    auto colour = button.findColour (juce::TextButton::textColourOffId);
    auto font = getTextButtonFont (button, button.getHeight());

    if (flag (button, properties::segment))
    {
        if (button.getToggleState())
        {
            colour = litTextColour (accentOf (button));
            font = cachedFont (11.5f, 600, 0.0f);
        }
        else
        {
            colour = flag (button, properties::bright) ? palette::text : palette::textSecondary;
            font = cachedFont (11.5f, 400, 0.0f);
        }
    }

    // isEnabled is false also while a parent is disabled.
    if (! button.isEnabled())
        colour = palette::textDisabled;

    const auto text = button.getButtonText();
    const auto room = (float) (button.getWidth() - 8);

    // Shrinks long text by half a point at a time until it fits with 4 units free on each side.
    // The floor of 8 points also ends the loop when nothing can fit, as on a button narrower than
    // 8 units. Text still too wide at the floor is drawn without an ellipsis.
    while (textWidth (font, text) > room && font.getHeightInPoints() > 8.0f)
        font = font.withPointHeight (font.getHeightInPoints() - 0.5f);

    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, button.getLocalBounds(), juce::Justification::centred, false);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const auto accent = accentOf (button);
    const auto on = button.getToggleState();
    const juce::Rectangle<float> box (1.0f, 1.0f, (float) std::max (w - 2, 0), (float) std::max (h - 2, 0));

    if (on)
        drawLitPill (g, box, accent);
    else
        drawButtonBody (g, box, box.getHeight() / 2.0f, highlighted);

    // Disabled takes precedence over lit, so a disabled button that is on keeps its pill but loses
    // the contrasting text.
    g.setColour (! button.isEnabled() ? palette::textDisabled : on ? litTextColour (accent) : palette::textSecondary);
    g.setFont (cachedFont (11.5f, on ? 600 : 400, 0.0f));
    g.drawText (button.getButtonText(), juce::Rectangle<int> (5, 1, std::max (w - 10, 0), std::max (h - 2, 0)),
                juce::Justification::centred, false);

    // The frame runs half a unit outside the box drawn above, so it stays visible around a lit
    // pill.
    if (showFocusFrames && button.hasKeyboardFocus (false))
        drawFocusFrame (g, insetOf (w, h), (float) (h - 2) / 2.0f);
}

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (palette::surface);
    // The outline lies inside the menu's bounds, so it has to follow the fill.
    g.setColour (palette::popupOutline);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font CustomLookAndFeel::getPopupMenuFont() { return uiFont (13.0f, false); }

//==============================================================================
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto inset = insetOf (width, height);
    const auto radius = (float) std::max (height - 1, 0) / 2.0f;

    g.setColour (palette::well);
    g.fillRoundedRectangle (inset, radius);

    // Passing true counts the child label too: it covers most of the box, and hovering the text
    // would otherwise not brighten the outline. The focus test below includes children for the
    // same reason.
    g.setColour (box.isMouseOver (true) ? withScaledAlpha (palette::outline, 1.8f) : palette::outline);
    g.drawRoundedRectangle (inset, radius, 1.0f);

    if (showFocusFrames && box.hasKeyboardFocus (true))
        drawFocusFrame (g, inset, radius);

    const auto right = (float) width, middle = (float) height / 2.0f;
    juce::Path arrow;
    // The arrow is placed from the right edge, not from the button rectangle JUCE passes in. In a
    // box 100 wide it runs from 78.5 to 86.5 with its tip at 82.5.
    arrow.startNewSubPath (right - 21.5f, middle - 2.0f);
    arrow.lineTo (right - 17.5f, middle + 2.0f);
    arrow.lineTo (right - 13.5f, middle - 2.0f);

    g.setColour (box.isEnabled() ? palette::textSecondary : palette::textDisabled);
    g.strokePath (arrow, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox&) { return cachedFont (11.5f, 400, 0.0f); }

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 24 units before the right edge, at 76 in a box 100 wide, which keeps the text
    // clear of the arrow in drawComboBox.
    label.setBounds (12, 0, std::max (box.getWidth() - 36, 0), box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}

//==============================================================================
juce::Font CustomLookAndFeel::getLabelFont (juce::Label& label)
{
    // A combo box shows its text in a child label; without this test that text would get the
    // height-based font below instead of the box's own.
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        return getComboBoxFont (*box);

    // A label 16 high gets a font of 11.2; from about 19 upwards the limit of 13 applies.
    return uiFont (std::min (0.7f * (float) label.getHeight(), 13.0f), false);
}

//==============================================================================
void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto enabled = slider.isEnabled();
    const auto hot = slider.isMouseOverOrDragging();

    const auto diameter = (float) std::min (width, height) - 4.0f;
    const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    // A 60 by 60 slider has diameter 56, arc radius 26, thickness 3.4 and, further down, a cap of
    // radius 18.6. Very small sizes make these negative, hence the tests before the arcs, the cap
    // and the focus ring.
    const auto arcRadius = diameter / 2.0f - 2.0f;
    const auto thickness = diameter < 64.0f ? 3.4f : 4.2f;
    const auto range = endAngle - startAngle;
    const auto pointerAngle = startAngle + range * position;

    if (arcRadius > 0.0f)
    {
        g.setColour (white.withAlpha ((juce::uint8) 0x0F));
        strokeArc (g, centre, arcRadius, startAngle, endAngle, thickness);

        // Both arcs stop 0.035 of the range short of the pointer, leaving a gap around it: at
        // position 0.5 the value arc ends at 0.465 and the rest begins at 0.535. Near either end
        // the shorter arc is left out, as its round ends would show as a mere dot.
        if (position < 0.955f)
        {
            g.setColour ((enabled ? palette::sibilance : palette::textDisabled).withAlpha ((juce::uint8) 0xCC));
            strokeArc (g, centre, arcRadius, startAngle + range * std::min (position + 0.035f, 1.0f), endAngle,
                       thickness);
        }

        if (position > 0.045f)
        {
            const auto value = enabled ? palette::accent : palette::textDisabled;
            const auto end = startAngle + range * (position - 0.035f);

            // The glow is the value arc at 2.3 times its thickness, at 20 percent opacity or about
            // 30 when hot. It goes first so that the sharp arc lies on top.
            g.setColour (value.withAlpha ((juce::uint8) (hot ? 76 : 51)));
            strokeArc (g, centre, arcRadius, startAngle, end, 2.3f * thickness);

            g.setColour (value);
            strokeArc (g, centre, arcRadius, startAngle, end, thickness);
        }
    }

    // A knob of about 22 units or less has no room for its cap.
    const auto cap = arcRadius - thickness - 4.0f;

    if (cap > 0.0f)
    {
        // The shadow is one unit larger all round than the cap and 1.5 units lower, so most of
        // what the cap leaves uncovered shows below it.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        g.fillEllipse (centre.x - cap - 1.0f, centre.y + 1.5f - cap - 1.0f, 2.0f * cap + 2.0f, 2.0f * cap + 2.0f);

        // A radial gradient whose centre sits up and to the left, as if lit from there. The second
        // point only sets the radius, 1.7 times the cap; the cap's farthest edge is about 1.5
        // away, so the rim colour is approached but not fully reached.
        juce::ColourGradient body (hot ? palette::knobFace.brighter (0.12f) : palette::knobFace,
                                   centre.x - 0.24f * cap, centre.y - 0.44f * cap, palette::knobRim,
                                   centre.x - 0.24f * cap + 1.7f * cap, centre.y - 0.44f * cap, true);
        body.addColour (0.55, juce::Colour (0xFF0D1730));
        g.setGradientFill (body);
        g.fillEllipse (centre.x - cap, centre.y - cap, 2.0f * cap, 2.0f * cap);

        g.setColour (juce::Colour (0x33AAC8FF));
        g.drawEllipse (centre.x - cap, centre.y - cap, 2.0f * cap, 2.0f * cap, 1.0f);

        // The pointer leaves the middle of the cap free and stops 5 units before its edge: with a
        // cap of 18.6 it runs from about 7.8 to 13.6.
        const auto from = onCircle (centre, 0.42f * cap, pointerAngle);
        const auto to = onCircle (centre, cap - 5.0f, pointerAngle);
        juce::Path pointer;
        pointer.startNewSubPath (from);
        pointer.lineTo (to);
        g.setColour (enabled ? palette::text : palette::textDisabled);
        g.strokePath (pointer, juce::PathStrokeType (diameter < 64.0f ? 2.2f : 2.8f, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    // The ring depends on the diameter alone, so a knob too small for a cap still shows its focus.
    if (showFocusFrames && slider.hasKeyboardFocus (false) && diameter + 2.0f > 0.0f)
    {
        const auto frame = diameter + 2.0f;
        g.setColour (palette::accentBright.withAlpha ((juce::uint8) 0xCC));
        g.drawEllipse (centre.x - frame / 2.0f, centre.y - frame / 2.0f, frame, frame, 1.0f);
    }
}

//==============================================================================
juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // Must measure with the font drawTooltip uses. The 18 units added cover the side margins, and
    // the division rounds up: text 500 wide gives 518, hence 2 lines, width 360 and height 42.
    // Counting 330 a line in a box of up to 360 allows for what margins and word breaks take.
    const auto total = (int) textWidth (uiFont (12.5f, false), tipText) + 18;
    const auto lines = juce::jlimit (1, 4, (total + 329) / 330);
    const auto width = std::min (total, 360);
    const auto height = 16 * lines + 10;

    // The tip opens towards the roomier side: right of the pointer in the left half, left of it in
    // the right half, and likewise below or above. Above, its bottom edge is 6 units from the
    // pointer, as its top edge is when below.
    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - width - 12
                                                                               : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - 16 * lines - 16
                                                                                : screenPos.y + 6;

    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parentArea);
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (palette::surface);
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) std::max (width, 0), (float) std::max (height, 0)), 4.0f);

    g.setColour (palette::popupOutline);
    g.drawRoundedRectangle (insetOf (width, height), 4.0f, 1.0f);

    g.setColour (palette::text);
    g.setFont (uiFont (12.5f, false));
    // The limit of 4 lines matches the one in getTooltipBounds; two lines leave 34 of the 42 units
    // of height for text.
    g.drawFittedText (text, juce::Rectangle<int> (8, 4, std::max (width - 16, 0), std::max (height - 8, 0)),
                      juce::Justification::centredLeft, 4);
}
} // namespace keldaro

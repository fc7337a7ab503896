#pragma once

#include "ui/kit/BackdropPanel.h"
#include "ui/kit/BackgroundImages.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace keldaro
{
// The shared painting functions of the interface. Each draws into the caller's coordinates
// and keeps no state. Message thread only.

// The design space every window coordinate is given in.
inline constexpr int designWidth = 1440;
inline constexpr int designHeight = 900;

// A rounded pill (corner radius half its height) with centred text; the outline is drawn only
// when its alpha is above 0.
void drawPill (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, const juce::Font& font,
               juce::Colour fill, juce::Colour outline, juce::Colour textColour);

// A dot of the given diameter; when glow is above 0, a soft halo 2.6 times as wide behind it.
void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour colour, float glow);

// One line of text in the rectangle (x, y, width, font height), without ellipsis.
void drawTextRow (juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y,
                  float width, juce::Justification justification);

// The body of an ordinary button: fill, top sheen and outline.
void drawButtonBody (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool highlighted);

// A lit pill in a colour: the body of an active segment or toggle.
void drawLitPill (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

// The outline of a panel with its faint inner highlight along the top.
void drawPanelOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool highlighted);

// The keyboard-focus frame: a 1-unit rounded rectangle in the bright accent along area.
void drawFocusFrame (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius);

// Frosted glass inside shape: the blurred backdrop lined up with the window, the glass tint and
// a sheen over the top 46 units. windowPosition is where area's top-left lies in the window.
void drawGlassFill (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> area,
                    juce::Point<float> windowPosition, const juce::Image& blurred, float scale);

// The same from a rendered backdrop: through its prepared glass image when it has one (the
// same picture, drawn much faster), else through its blurred image.
void drawGlassFill (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> area,
                    juce::Point<float> windowPosition, const BackgroundImages& background);

// A rounded glass panel with its outline; a plain surface fill when there is no blurred backdrop.
void drawGlassPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> windowPosition,
                     float cornerRadius, const BackgroundImages& background, bool highlighted);

// The backdrop at the given scale with its panels and wells painted in, and the blurred copy
// of the bare backdrop taken before them.
BackgroundImages renderBackgroundImages (float scale, const std::vector<BackdropPanel>& panels,
                                         const std::vector<juce::Rectangle<int>>& wells);

// The same over the given picture (an invalid image leaves it out).
BackgroundImages renderBackgroundImages (float scale, const std::vector<BackdropPanel>& panels,
                                         const std::vector<juce::Rectangle<int>>& wells,
                                         const juce::Image& picture);

// The bare backdrop at the given scale: the background colour, the picture, two soft glows
// (round (1440 x scale) by round (900 x scale) pixels; invalid for a scale that is not above 0).
juce::Image renderBackground (float scale);

// The same with the picture given (an invalid image leaves it out).
juce::Image renderBackground (float scale, const juce::Image& picture);

// The built-in backdrop picture, decoded through JUCE's image cache; invalid when it does not
// decode.
juce::Image backgroundPicture();

// A quarter-size copy of source (at least 1 x 1 pixel), blurred.
juce::Image quarterImage (const juce::Image& source);

// Three horizontal and vertical passes of a 9-pixel box blur, in place.
void blurImage (juce::Image& image);

// Draws shadow behind path, pixel for pixel as juce::DropShadow::drawForPath does, with the
// same repeated three-pixel blur done many lines at a time.
void drawShadowForPath (juce::Graphics& g, const juce::Path& path, const juce::DropShadow& shadow);

// The shadow under every panel of the backdrop: black at alpha 0x61, 34 units soft, 12 units down.
juce::DropShadow panelShadow();

// Fills area with an elliptical radial glow about (centreX, centreY): colour at the centre,
// nothing at 0.7 of the radii. The backdrop lays the same glow straight onto its pixels
// (addSoftGlow, BackdropPixels.h), with a grain that keeps its slow fade from banding.
void drawSoftGlow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float centreX,
                   float centreY, float radiusX, float radiusY);

// The text colour on a lit segment or button of this accent.
juce::Colour litTextColour (juce::Colour accent);
} // namespace keldaro

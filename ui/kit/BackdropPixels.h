#pragma once

#include <juce_graphics/juce_graphics.h>

namespace keldaro
{
// The backdrop's heavy pixel work, done straight on the images it renders into (software ARGB
// images; JUCE's native images are that on Linux), with the arithmetic of JUCE's own software
// renderer: its bilinear filtering and its premultiplied "over" blend. Rendering the backdrop
// through juce::Graphics gives the same picture, several times slower. Destinations are in the
// target's pixels; pixels that a destination's fractional edge only partly covers get their
// share. Message thread only.

// source (RGB, ARGB or single-channel) drawn over target, scaled into destination with
// bilinear filtering, pixel centres lined up as JUCE lines them up.
void drawScaledOver (juce::Image& target, const juce::Image& source, juce::Rectangle<double> destination);

// colour laid over target through a single-channel mask scaled into destination with bilinear
// filtering: each pixel gets colour with its alpha times the mask's value there.
void fillThroughMask (juce::Image& target, const juce::Image& mask, juce::Rectangle<double> destination,
                      juce::Colour colour);

// colour laid over every pixel of target.
void fillOver (juce::Image& target, juce::Colour colour);

// The soft glow of the backdrop on an image of the design space at scale pixels per unit:
// colour (at its own alpha) at (centreX, centreY) fading linearly to nothing at 0.7 of the
// radii, an ellipse. A grain of half a level keeps its slow fade from showing steps.
void addSoftGlow (juce::Image& target, float scale, juce::Colour colour, float centreX, float centreY,
                  float radiusX, float radiusY);
} // namespace keldaro

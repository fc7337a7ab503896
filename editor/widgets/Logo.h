#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// The product mark and name at the left of the header bar: the small logo picture in a 62 x 62
// square with a soft gradient halo, the name in two colours and the tagline. Fixed colours; it
// ignores the mouse.
class Logo : public juce::Component
{
public:
    Logo();

    void paint (juce::Graphics& g) override;

    // The logo picture, made from the built-in SVG on first use and kept until shutdown; null
    // when it cannot be made.
    static const juce::Drawable* picture();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Logo)
};
} // namespace keldaro

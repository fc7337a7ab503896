#include "ui/kit/TypefaceLookAndFeel.h"

namespace keldaro
{
JUCE_IMPLEMENT_SINGLETON (TypefaceLookAndFeel)

TypefaceLookAndFeel::~TypefaceLookAndFeel()
{
    // The desktop was created before this object, so it is deleted after it and still here.
    auto& desktop = juce::Desktop::getInstance();

    if (&desktop.getDefaultLookAndFeel() == this)
        desktop.setDefaultLookAndFeel (nullptr);

    // JUCE's typeface and glyph caches still hold the embedded typefaces; they are reference
    // counted and go with those caches, which must not be touched (and so recreated) here.
    clearSingletonInstance();
}

void TypefaceLookAndFeel::installAsDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (getInstanceWithoutCreating() != nullptr)
        return;

    // Shutdown objects go in the reverse order of their creation: making sure the desktop exists
    // first lets the destructor above take this object off it.
    auto& desktop = juce::Desktop::getInstance();
    desktop.setDefaultLookAndFeel (getInstance());
    juce::Typeface::clearTypefaceCache();
}

juce::Typeface::Ptr TypefaceLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto typeface = fonts.findTypeface (font))
        return typeface;

    return LookAndFeel_V4::getTypefaceForFont (font);
}
} // namespace keldaro

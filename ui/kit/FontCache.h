#pragma once

#include "ui/kit/Fonts.h"

#include <juce_events/juce_events.h>

#include <map>

namespace keldaro
{
// The process-wide caches behind cachedFont and textWidth. They hold fonts (and through them
// typefaces), so they are emptied with JUCE's other shutdown objects, before the leak checks at
// exit run. Message thread only.
class FontCache : private juce::DeletedAtShutdown
{
public:
    FontCache() = default;
    ~FontCache() override;

    JUCE_DECLARE_SINGLETON (FontCache, false)

    // The widest the text-width cache grows before it is emptied whole.
    static constexpr size_t maxWidthEntries = 4000;

    std::map<FontKey, juce::Font> fonts;
    std::map<juce::String, float> widths;

private:
    JUCE_DECLARE_NON_COPYABLE (FontCache)
};
} // namespace keldaro

#pragma once

#include "ui/kit/EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
// JUCE asks the process-wide default look and feel, not a component's own, for the typeface of
// every font it draws or measures. This one is JUCE's plain V4 look and feel that only answers
// that question differently: the interface's typeface names resolve to the embedded faces.
// It is installed once as the default and removed again with JUCE's other shutdown objects.
class TypefaceLookAndFeel : public juce::LookAndFeel_V4,
                            private juce::DeletedAtShutdown
{
public:
    TypefaceLookAndFeel() = default;
    ~TypefaceLookAndFeel() override;

    // Makes this the default look and feel (once; later calls do nothing) and drops the
    // typefaces JUCE resolved before it. Message thread.
    static void installAsDefault();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (TypefaceLookAndFeel)

private:
    EmbeddedFonts fonts;

    JUCE_DECLARE_NON_COPYABLE (TypefaceLookAndFeel)
};
} // namespace keldaro

// The program's entry point for JUCE's standalone wrapper: the live processor.
#include "engine/processor/KeldaroAudioProcessor.h"
#include "ui/kit/TypefaceLookAndFeel.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // From here on JUCE draws and measures every text with the embedded faces, before the
    // window's first text is measured.
    keldaro::TypefaceLookAndFeel::installAsDefault();
    return new keldaro::KeldaroAudioProcessor (true);
}

// The program's entry point for JUCE's standalone wrapper: the live processor, and the window
// it shows.
#include "editor/shell/KeldaroAudioProcessorEditor.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "ui/kit/TypefaceLookAndFeel.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // From here on JUCE draws and measures every text with the embedded faces, before the
    // window's first text is measured.
    keldaro::TypefaceLookAndFeel::installAsDefault();
    return new keldaro::KeldaroAudioProcessor (true);
}

// Defined with the editor, so that the engine never includes the interface.
juce::AudioProcessorEditor* keldaro::KeldaroAudioProcessor::createEditor()
{
    return new KeldaroAudioProcessorEditor (*this);
}

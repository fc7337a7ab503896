#pragma once

#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/support/BlockPump.h"

#include <memory>

namespace keldaro::test
{
// While it lives, new processors are made as the standalone wrapper makes its live one.
struct StandaloneTypeScope
{
    StandaloneTypeScope() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone); }
    ~StandaloneTypeScope() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};

// The standalone program's live processor (with its file player and recorder), prepared as
// JUCE's player prepares it when rate is above 0, not prepared at all otherwise.
std::unique_ptr<KeldaroAudioProcessor> makeLiveProcessor (double rate = 48000.0, int blockSize = 512);

// A processor as any other host makes it: no file player, no recorder; prepared as above.
std::unique_ptr<KeldaroAudioProcessor> makeProcessorWithoutFiles (double rate = 48000.0, int blockSize = 512);

// Stands in for the audio device: runs the processor's processBlock on its own thread, one
// block of silence about every millisecond, until destroyed.
class ProcessorPump : public BlockPump
{
public:
    explicit ProcessorPump (KeldaroAudioProcessor& processor, int blockSize = 512);
};
} // namespace keldaro::test

/*
 * Builds processors for tests and drives them as an audio device would. Both make functions end in
 * prepared, which leaves the processor unprepared at a rate of 0 or below. ProcessorPump runs
 * processBlock on BlockPump's thread and keeps only a reference, so the processor must outlive it.
 */
#include "tests/support/ProcessorFixtures.h"

namespace keldaro::test
{
namespace
{
    std::unique_ptr<KeldaroAudioProcessor> prepared (std::unique_ptr<KeldaroAudioProcessor> processor, double rate,
                                                     int blockSize)
    {
        if (rate > 0.0)
        {
            processor->setRateAndBufferSizeDetails (rate, blockSize);
            processor->prepareToPlay (rate, blockSize);
        }

        return processor;
    }
} // namespace

std::unique_ptr<KeldaroAudioProcessor> makeLiveProcessor (double rate, int blockSize)
{
    std::unique_ptr<KeldaroAudioProcessor> processor;
    {
        // JUCE reads the type during construction; the inner block resets it straight after.
        StandaloneTypeScope scope;
        processor = std::make_unique<KeldaroAudioProcessor> (true);
    }

    return prepared (std::move (processor), rate, blockSize);
}

std::unique_ptr<KeldaroAudioProcessor> makeProcessorWithoutFiles (double rate, int blockSize)
{
    return prepared (std::make_unique<KeldaroAudioProcessor> (false), rate, blockSize);
}

ProcessorPump::ProcessorPump (KeldaroAudioProcessor& processor, int blockSize)
    : BlockPump (blockSize, [&processor, midi = juce::MidiBuffer()] (juce::AudioBuffer<float>& buffer) mutable
                 {
                     // The buffer is reused, so the last block's output would otherwise become
                     // input.
                     buffer.clear();
                     processor.processBlock (buffer, midi);
                 })
{
}
} // namespace keldaro::test

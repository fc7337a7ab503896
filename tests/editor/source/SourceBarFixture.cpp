#include "tests/editor/source/SourceBarFixture.h"

#include "engine/files/AudioFormats.h"
#include "engine/files/FilePlayer.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <chrono>
#include <cmath>

namespace keldaro::test
{
namespace
{
    struct StandaloneTypeScope
    {
        StandaloneTypeScope() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone); }
        ~StandaloneTypeScope() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
    };
} // namespace

std::unique_ptr<KeldaroAudioProcessor> makeLiveProcessor (double rate, int blockSize)
{
    std::unique_ptr<KeldaroAudioProcessor> processor;
    {
        StandaloneTypeScope scope;
        processor = std::make_unique<KeldaroAudioProcessor> (true);
    }

    if (rate > 0.0)
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    return processor;
}

std::unique_ptr<KeldaroAudioProcessor> makeProcessorWithoutFiles()
{
    return std::make_unique<KeldaroAudioProcessor> (false);
}

bool writeWav (const juce::File& file, double sampleRate, int numChannels, int numFrames,
               const std::function<float (int, int)>& level)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    juce::AudioBuffer<float> buffer (numChannels, numFrames);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (c, i, level (c, i));

    return writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
}

bool writeTone (const juce::File& file, double sampleRate, int numChannels, double seconds)
{
    return writeWav (file, sampleRate, numChannels, (int) std::lround (seconds * sampleRate), [sampleRate] (int, int i)
    {
        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate);
    });
}

ProcessorPump::ProcessorPump (KeldaroAudioProcessor& processor, int blockSize)
{
    thread = std::thread ([this, &processor, blockSize]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (running.load())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
}

ProcessorPump::~ProcessorPump()
{
    running.store (false);
    thread.join();
}

SourceBarServices ServiceLog::services()
{
    SourceBarServices s;
    s.chooseFile = [this] (const SourceBarServices::ChooserRequest& request, SourceBarServices::ChooserDone done)
    {
        choosers.push_back (request);
        chooserAnswers.push_back (std::move (done));
    };
    s.showMessage = [this] (const juce::String& title, const juce::String& text) { messages.push_back ({ title, text }); };
    s.askToConfirm = [this] (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                             std::function<void (bool)> done)
    {
        questions.push_back ({ title, text, confirmText, std::move (done) });
    };
    s.isStandalone = [this] { return standalone; };
    s.hasActiveAudioInput = [this] { return activeInput; };
    s.isAudioInputEnabled = [this] { return inputEnabled; };
    s.setAudioInputEnabled = [this] (bool enabled)
    {
        inputStatesSet.push_back (enabled);
        inputEnabled = enabled;
    };
    s.openAudioSettings = [this] { ++settingsOpened; };
    s.describeAudioDevice = [this] { return device; };
    s.now = [this] { return now; };
    return s;
}

void ServiceLog::choose (const juce::File& file)
{
    ASSERT_FALSE (chooserAnswers.empty());
    auto done = chooserAnswers.back();
    done (file);
}

SourceBarTest::SourceBarTest()
{
    setLanguage ("en");
    auto settings = UiSettings::getShared();
    settings->setMicrophoneOn (true);
    settings->file->setValue ("microphoneHintShown", true);
    settings->setRecordFormat (0);
    processor = makeLiveProcessor();
}

SourceBarTest::~SourceBarTest()
{
    bar.reset();
    renderer.stopThread (10000);
}

SourceBar& SourceBarTest::build()
{
    bar.reset();
    bar = std::make_unique<SourceBar> (*processor, scope, renderer, log.services());
    bar->setBounds (0, 0, 1392, 46);
    bar->setVisible (true);
    return *bar;
}

void SourceBarTest::destroyBar()
{
    bar.reset();
}

void SourceBarTest::ticks (int count)
{
    for (int i = 0; i < count; ++i)
        bar->tick();
}

void SourceBarTest::open (const juce::File& file)
{
    processor->filePlayer->useReadAhead = false;
    ASSERT_TRUE (bar->openFile (file));
}
} // namespace keldaro::test

// The window and the audio thread at once, as in the program: a thread standing in for the audio
// device runs processBlock in 256-sample blocks at 48 kHz, at the device's pace, while the
// message thread ticks the window's clock, paints the whole window now and then, and does what
// a user does meanwhile: a file plays, a recording starts and stops, knobs and bypass move, the
// file pauses and plays on. The folder is also built and run with ThreadSanitizer (the file
// THREAD_SANITIZER), where any data race between the threads fails the run.
#include "editor/shell/KeldaroAudioProcessorEditor.h"
#include "editor/source/SourceBar.h"
#include "engine/files/FilePlayer.h"
#include "engine/files/Recorder.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/editor/shell/EditorFixture.h"
#include "tests/support/Signals.h"
#include "ui/kit/UiSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <thread>

namespace keldaro
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    // No dialog or message box ever opens; the wrapper's services answer as the standalone
    // program's live device would.
    SourceBarServices quietServices (test::WorldLog& log)
    {
        auto s = log.services();
        s.isStandalone = [] { return true; };
        s.describeAudioDevice = [] { return juce::String ("Test Device - 48.0 kHz - 256 samples"); };
        return s;
    }

    // A stereo 16-bit file of a voice with sibilants.
    bool writeVoice (const juce::File& file, double seconds)
    {
        return test::writeTestFile (file, rate, 2, (int) (seconds * rate),
                                    [] (int c, int i) { return test::sineBurstVoice (c, i, rate); }, 16);
    }

    // Stands in for the audio device: one block every 256 / 48000 s on its own thread, the live
    // input a voice (used whenever the source is the live input).
    class AudioThread
    {
    public:
        explicit AudioThread (KeldaroAudioProcessor& p) : processor (p)
        {
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            running.store (false);

            if (thread.joinable())
                thread.join();
        }

        int64_t blocks() const { return blocksDone.load(); }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration<double> ((double) blockSize / rate);
            auto next = std::chrono::steady_clock::now();
            int64_t position = 0;

            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, test::sineBurstVoice (c, position + i, rate));

                position += blockSize;
                processor.processBlock (buffer, midi);
                blocksDone.fetch_add (1);

                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        }

        KeldaroAudioProcessor& processor;
        std::atomic<bool> running { true };
        std::atomic<int64_t> blocksDone { 0 };
        std::thread thread;
    };

    void setPlain (KeldaroAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
} // namespace

TEST (EditorThreads, TheWindowTicksAndPaintsWhileTheAudioThreadPlaysAFileAndRecords)
{
    UiSettings::getShared()->file->setValue ("microphoneHintShown", true);
    UiSettings::getShared()->setRecordFormat (0);

    auto processor = test::makeLiveProcessor (rate, blockSize);
    test::WorldLog log;
    auto editor = std::make_unique<KeldaroAudioProcessorEditor> (*processor, quietServices (log));
    editor->setSize (1296, 810);
    auto& bar = *editor->getSourceBar();

    const auto take = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("take.wav");
    ASSERT_TRUE (writeVoice (take, 8.0));

    juce::Image window (juce::Image::ARGB, 1296, 810, true);
    const auto recordings = SourceBar::getRecordingsFolder();
    const auto started = std::chrono::steady_clock::now();
    int64_t blocks = 0;
    int ticks = 0;
    std::chrono::steady_clock::time_point recordStarted, recordStopped;

    {
        AudioThread audio (*processor);

        // Ninety ticks of the clock, 33 ms apart (three seconds at full speed), a paint of the
        // whole window every fifteenth, and what a user does at given ticks. Under a sanitizer
        // the message thread runs slower and a paint takes long; what is done between which
        // ticks stays the same, and the audio thread keeps its own pace meanwhile.
        struct Action { int tick; std::function<void()> run; };
        const Action actions[] = {
            { 4, [&] { EXPECT_TRUE (bar.openFile (take)); } }, // and it plays
            { 15, [&] { bar.toggleRecording(); recordStarted = std::chrono::steady_clock::now(); } },
            { 24, [&] { setPlain (*processor, ParamIDs::threshold, -24.0f); } },
            { 30, [&] { setPlain (*processor, ParamIDs::mode, 1.0f); } },
            { 35, [&] { setPlain (*processor, ParamIDs::bypass, 1.0f); } },
            { 39, [&] { setPlain (*processor, ParamIDs::bypass, 0.0f); } },
            { 44, [&] { setPlain (*processor, ParamIDs::listen, 1.0f); } },
            { 48, [&] { setPlain (*processor, ParamIDs::listen, 0.0f); } },
            { 54, [&] { bar.togglePlayback(); } }, // pause
            { 60, [&] { bar.togglePlayback(); } }, // and on
            { 75, [&] { bar.toggleRecording(); recordStopped = std::chrono::steady_clock::now(); } },
        };

        size_t nextAction = 0;
        auto nextTick = std::chrono::steady_clock::now();

        for (; ticks < 90; ++ticks)
        {
            while (nextAction < std::size (actions) && ticks == actions[nextAction].tick)
                actions[nextAction++].run();

            editor->timerCallback();

            if (ticks % 15 == 7)
            {
                juce::Graphics g (window);
                editor->paintEntireComponent (g, true);
            }

            nextTick = std::max (nextTick + std::chrono::milliseconds (33), std::chrono::steady_clock::now());
            std::this_thread::sleep_until (nextTick);
        }

        audio.stop();
        blocks = audio.blocks();
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    // The two threads really ran side by side: the audio thread kept up with most of the time.
    EXPECT_GT ((double) blocks, 0.5 * seconds * rate / blockSize) << blocks << " blocks in " << seconds << " s";
    for (const auto& m : log.messages)
        ADD_FAILURE() << "message: " << m.title.toStdString() << ": " << m.text.toStdString();

    // What the audio thread made reached the window: the histories, the analyser, the scope.
    EXPECT_GT (editor->getMeterHistory().numValid, 100);
    EXPECT_GT (editor->getSpectrumAnalyser().spectrumCount, 10);
    const auto& scope = editor->getScopeHistory().samples;
    EXPECT_TRUE (std::any_of (scope.begin(), scope.end(), [] (float s) { return std::abs (s) > 0.01f; }));

    // The file played past its first second, and the recording holds what the audio thread
    // made between the two presses of the record button.
    EXPECT_GT (processor->filePlayer->transport.getCurrentPosition(), 1.0);
    EXPECT_FALSE (processor->recorder->isRecording());
    const auto files = recordings.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 1);
    const auto recorded = std::chrono::duration<double> (recordStopped - recordStarted).count();
    EXPECT_GT (processor->recorder->getLengthInSeconds(), 0.5 * recorded);
    EXPECT_LT (processor->recorder->getLengthInSeconds(), recorded + 0.3);

    editor.reset();
    processor.reset();
}
} // namespace keldaro

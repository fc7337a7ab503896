#pragma once

#include "editor/source/SourceBar.h"
#include "engine/export/OfflineRenderer.h"
#include "engine/feeds/ScopeHistory.h"
#include "engine/processor/KeldaroAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

// Readable failure messages for the JUCE types the tests compare.
namespace juce
{
inline void PrintTo (const File& file, std::ostream* os) { *os << '"' << file.getFullPathName() << '"'; }
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text << '"'; }
} // namespace juce

namespace keldaro::test
{
// The standalone program's live processor (with its file player and recorder), prepared as
// JUCE's player prepares it when rate is above 0, not prepared at all otherwise.
std::unique_ptr<KeldaroAudioProcessor> makeLiveProcessor (double rate = 48000.0, int blockSize = 512);

// A processor as any other host would make it: no file player, no recorder.
std::unique_ptr<KeldaroAudioProcessor> makeProcessorWithoutFiles();

// A WAV file of numFrames frames whose channel c, frame i is level (c, i); 16-bit.
bool writeWav (const juce::File& file, double sampleRate, int numChannels, int numFrames,
               const std::function<float (int channel, int frame)>& level);

// A 1 kHz tone at half scale.
bool writeTone (const juce::File& file, double sampleRate, int numChannels, double seconds);

// Stands in for the audio device: runs the processor's processBlock on its own thread, one
// block of silence about every millisecond, until destroyed.
class ProcessorPump
{
public:
    explicit ProcessorPump (KeldaroAudioProcessor& processor, int blockSize = 512);
    ~ProcessorPump();

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

// What the bar asked of the world, and what the world answers.
struct ServiceLog
{
    struct Message
    {
        juce::String title;
        juce::String text;
    };

    struct Question
    {
        juce::String title;
        juce::String text;
        juce::String confirmText;
        std::function<void (bool)> done;
    };

    std::vector<SourceBarServices::ChooserRequest> choosers;
    std::vector<SourceBarServices::ChooserDone> chooserAnswers;
    std::vector<Message> messages;
    std::vector<Question> questions;
    std::vector<bool> inputStatesSet;
    int settingsOpened = 0;

    bool standalone = true;
    bool inputEnabled = true;
    bool activeInput = true;
    juce::String device = "Test Device  -  48.0 kHz  -  512 samples";
    // 2 March 2026, 14:03:09 local time.
    juce::Time now { 2026, 2, 2, 14, 3, 9, 0, true };

    // Services that log here (the log must outlive the bar).
    SourceBarServices services();

    // Answers the newest open or save dialog.
    void choose (const juce::File& file);
};

// The editor's parts that the bar holds references to, and the bar. The settings that change
// what a new bar shows (microphone on, hint already given) are put in a known state first.
class SourceBarTest : public ::testing::Test
{
protected:
    SourceBarTest();
    ~SourceBarTest() override;

    // A new bar over the current processor, sized as in the window (1392 x 46), visible.
    SourceBar& build();
    void destroyBar();
    void ticks (int count);

    // Loads a file through the bar with reading ahead off, so positions follow at once.
    void open (const juce::File& file);

    std::unique_ptr<KeldaroAudioProcessor> processor;
    ScopeHistory scope;
    OfflineRenderer renderer;
    ServiceLog log;
    std::unique_ptr<SourceBar> bar;
};
} // namespace keldaro::test

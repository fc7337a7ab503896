/*
 * Checks the questions the editor asks about the standalone program's audio device, without
 * opening any sound hardware. The functions that take a device pointer get a FakeDevice from the
 * stack or null, and their answers are compared with a table of device states. The functions
 * without an argument run here with no wrapper holder, where they must fall back to fixed answers.
 * The language is shared by the whole process, so the test that switches it also puts it back.
 */
#include "editor/bridge/StandaloneBridge.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    // A device with a fixed rate, block size and set of active inputs, open and playing unless
    // told otherwise.
    class FakeDevice : public juce::AudioIODevice
    {
    public:
        // The inputs are a bit mask with one bit a channel. The plain numbers that the tests pass
        // convert to it: 3 sets bits 0 and 1, 0 sets none.
        FakeDevice (const juce::String& deviceName, double rate, int block, juce::BigInteger inputs)
            : AudioIODevice (deviceName, "Fake"), sampleRate (rate), blockSize (block), activeInputs (inputs)
        {
        }

        juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
        juce::StringArray getInputChannelNames() override { return { "Left", "Right" }; }
        juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
        int getDefaultBufferSize() override { return blockSize; }
        // An empty string is JUCE's answer for success. Neither this nor close, start and stop
        // touches the two flags below, so a device's state changes only where a test sets it.
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return playing; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 24; }
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        // Public so that a test can set each flag alone, even to pairs such as playing while
        // closed.
        bool opened = true;
        bool playing = true;

    private:
        double sampleRate;
        int blockSize;
        juce::BigInteger activeInputs;
    };
} // namespace

TEST (StandaloneBridge, WithoutTheWrappersHolderEverythingIsNeutral)
{
    // The two input answers differ on purpose: no input is active, yet input counts as enabled.
    EXPECT_FALSE (isStandalone());
    EXPECT_FALSE (hasActiveAudioInput());
    EXPECT_TRUE (isAudioInputEnabled());
    EXPECT_EQ (describeAudioDevice(), juce::String());
    EXPECT_TRUE (isAudioDeviceRunning()) << "a host or a test drives the processor: nothing to say against it";
    EXPECT_FALSE (isJackAudioDevice());

    // With no holder to act on, both calls must do nothing. If the false were kept anywhere, the
    // next line would read it back.
    setAudioInputEnabled (false);
    openAudioSettings();
    EXPECT_TRUE (isAudioInputEnabled());
    EXPECT_FALSE (isStandalone());
}

TEST (StandaloneBridge, TheDeviceLineGivesNameRateInKilohertzAndBlockSize)
{
    // The rate is shown in thousands with one decimal, which stays even when it is zero: 44100
    // gives 44.1 and 48000 gives 48.0.
    const struct { double rate; int block; const char* expected; } cases[] = {
        { 44100.0, 512, "USB Audio  -  44.1 kHz  -  512 samples" },
        { 48000.0, 512, "USB Audio  -  48.0 kHz  -  512 samples" },
        { 88200.0, 512, "USB Audio  -  88.2 kHz  -  512 samples" },
        { 96000.0, 512, "USB Audio  -  96.0 kHz  -  512 samples" },
        { 192000.0, 64, "USB Audio  -  192.0 kHz  -  64 samples" },
    };

    for (const auto& c : cases)
    {
        FakeDevice device ("USB Audio", c.rate, c.block, 3);
        EXPECT_EQ (describeDevice (&device), c.expected);
    }

    EXPECT_EQ (describeDevice (nullptr), "No audio device: open Audio Settings");
}

TEST (StandaloneBridge, AnOpenDeviceWithEveryInputSwitchedOffHasNoActiveInput)
{
    FakeDevice none ("Speakers", 48000.0, 256, 0);
    // Only the second input is on, so a check that looked at channel 0 alone would miss it.
    FakeDevice second ("Interface", 48000.0, 256, juce::BigInteger().setBit (1));

    EXPECT_FALSE (hasActiveInputChannels (&none));
    EXPECT_EQ (describeDevice (&none), "Speakers  -  48.0 kHz  -  256 samples");
    EXPECT_TRUE (hasActiveInputChannels (&second));
    EXPECT_FALSE (hasActiveInputChannels (nullptr));
}

// A device counts as running only while it is open and playing. A JACK server that stops
// closes its device and leaves it current, with a rate of 0 and no buffer: that is no device.
TEST (StandaloneBridge, OnlyAnOpenPlayingDeviceRunsAndAnyOtherReadsAsNoDevice)
{
    const struct { bool open; bool playing; double rate; int block; bool running; const char* line; } cases[] = {
        { true, true, 48000.0, 256, true, "system  -  48.0 kHz  -  256 samples" },
        { true, false, 48000.0, 256, false, "No audio device: open Audio Settings" },  // opened, never started
        { false, false, 0.0, 0, false, "No audio device: open Audio Settings" },      // its server gone
        { false, true, 48000.0, 256, false, "No audio device: open Audio Settings" },
    };

    for (const auto& c : cases)
    {
        FakeDevice device ("system", c.rate, c.block, 3);
        // Both flags start as true, so they are set before either function sees the device.
        device.opened = c.open;
        device.playing = c.playing;
        EXPECT_EQ (isDeviceRunning (&device), c.running) << c.open << c.playing;
        EXPECT_EQ (describeDevice (&device), c.line) << c.open << c.playing;
    }

    EXPECT_FALSE (isDeviceRunning (nullptr));
}

// Only "samples" and the no-device text are translated; name, separators and "kHz" stay.
TEST (StandaloneBridge, TheDeviceLineInRussianTranslatesOnlyTheWordsAndTheNoDeviceText)
{
    // Declared before the switch, so its destructor brings English back even when an ASSERT leaves
    // the test early.
    struct EnglishAgain { ~EnglishAgain() { setLanguage ("en"); } } restore;
    setLanguage ("ru");
    ASSERT_EQ (getLanguage(), "ru");

    // The expected words come from the translation itself, so rewording the Russian text does not
    // break this test.
    const auto samples = tr ("samples");
    const auto noDevice = tr ("No audio device: open Audio Settings");
    EXPECT_TRUE (samples.isNotEmpty());

    const struct { double rate; const char* figures; } cases[] = {
        { 44100.0, "44.1" }, { 48000.0, "48.0" }, { 88200.0, "88.2" }, { 96000.0, "96.0" },
    };

    for (const auto& c : cases)
    {
        FakeDevice device ("USB Audio", c.rate, 512, 3);
        EXPECT_EQ (describeDevice (&device), "USB Audio  -  " + juce::String (c.figures) + " kHz  -  512 " + samples);
    }

    EXPECT_EQ (describeDevice (nullptr), noDevice);
}
} // namespace keldaro

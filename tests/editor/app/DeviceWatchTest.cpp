/*
 * Checks, against a fake audio device and the device manager built around it, what DeviceWatch
 * does with the manager's current device. The fake type hands the manager a new fake device
 * whenever it asks for one, and the tests reach that device again through the manager, so the
 * manager and the test act on the same object. Losing the server is played by a call on the device
 * itself. The tests then either run the message loop, so the watch acts by its own timing, or call
 * its check directly, and compare the manager's current device with the one chosen before.
 */
#include "editor/app/DeviceWatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    // A device of two inputs and two outputs that behaves as JUCE's JACK device does when its
    // server goes away: its callback is told that it stopped, and it is closed, yet it stays the
    // manager's current device.
    class ServerDevice : public juce::AudioIODevice
    {
    public:
        ServerDevice() : AudioIODevice ("system", "Server") {}
        // Closing here tells a callback that is still set that the device stopped, before the
        // object goes.
        ~ServerDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "playback_1", "playback_2" }; }
        juce::StringArray getInputChannelNames() override { return { "capture_1", "capture_2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
        int getDefaultBufferSize() override { return 256; }

        // An empty string is JUCE's sign of success, so this open never fails. The rate and buffer
        // size asked for are ignored. serverGone is not cleared: a lost device goes on reporting 0
        // for both.
        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
        {
            activeInputs = inputs;
            activeOutputs = outputs;
            isOpenNow = true;
            return {};
        }

        void close() override
        {
            stop();
            isOpenNow = false;
        }

        // Keeps JUCE's order of calls: the new callback hears that the device is about to start
        // before it is stored, and the replaced one hears that it stopped only after it is no
        // longer current. Nothing happens on a closed device or for the callback already set.
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! isOpenNow || newCallback == callback)
                return;

            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);

            // After the swap newCallback holds the old callback, null on a first start.
            std::swap (callback, newCallback);

            if (newCallback != nullptr)
                newCallback->audioDeviceStopped();
        }

        void stop() override
        {
            // The field is emptied before the callback is told, so a second stop finds null and
            // tells nobody. A lost device, closed once by loseServer and again by its destructor,
            // thus reports its stop once.
            if (auto* old = std::exchange (callback, nullptr))
                old->audioDeviceStopped();
        }

        bool isOpen() override { return isOpenNow; }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return serverGone ? 0 : 256; }
        double getCurrentSampleRate() override { return serverGone ? 0.0 : 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        // What JUCE's JACK device does in its server's shutdown callback.
        void loseServer()
        {
            // Set before closing, so a callback that asks for the rate or buffer size while it is
            // told of the stop already gets 0.
            serverGone = true;
            close();
        }

    private:
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger activeInputs, activeOutputs;
        bool isOpenNow = false;
        bool serverGone = false;
    };

    // Offers one device name for both directions and counts the devices it makes, which shows a
    // newly made device even if it lands at the address of a deleted one.
    class ServerType : public juce::AudioIODeviceType
    {
    public:
        ServerType() : AudioIODeviceType ("Server") {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return { "system" }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
        bool hasSeparateInputsAndOutputs() const override { return true; }

        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
        {
            ++created;
            return new ServerDevice();
        }

        int created = 0;
    };

    // A device manager that knows only the server's device type.
    class ServerDeviceManager : public juce::AudioDeviceManager
    {
    public:
        // Not owned: the array filled below owns the type. Null until the manager first asks for
        // its types.
        ServerType* type = nullptr;

    private:
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            type = new ServerType();
            types.add (type);
        }
    };

    // JUCE delivers change messages later, on the message thread, so the count rises only while
    // the message loop runs.
    struct CountChanges : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };

    bool isRunning (juce::AudioIODevice* device)
    {
        return device != nullptr && device->isOpen() && device->isPlaying();
    }
} // namespace

class DeviceWatchTest : public ::testing::Test
{
protected:
    // The order matters: the types must exist before one is picked by name, and the setup is read
    // after that. Only names and default channels are filled in; the tests open the device with
    // choose.
    DeviceWatchTest()
    {
        manager.getAvailableDeviceTypes(); // made here, on first asking
        manager.setCurrentAudioDeviceType ("Server", true);
        setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = "system";
        setup.inputDeviceName = "system";
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;
    }

    // Applies the setup as a user's choice and returns the device the manager then holds, null if
    // there is none.
    ServerDevice* choose (juce::AudioDeviceManager::AudioDeviceSetup chosen)
    {
        const auto error = manager.setAudioDeviceSetup (chosen, true);
        EXPECT_EQ (error, juce::String());
        return dynamic_cast<ServerDevice*> (manager.getCurrentAudioDevice());
    }

    // Outlives the watch and listener that a test makes as locals, since fixture members are
    // destroyed after the test body.
    ServerDeviceManager manager;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
};

// Left current, the dead device would be "chosen" again to no effect: the manager sees the same
// setup and keeps it. Closed, the same choice opens a new one that runs.
TEST_F (DeviceWatchTest, ADeviceWhoseServerWentAwayIsClosedWithinASecondAndCanBeChosenAgain)
{
    auto* device = choose (setup);
    ASSERT_TRUE (isRunning (device));

    DeviceWatch watch (manager);
    CountChanges listener;
    manager.addChangeListener (&listener);
    test::runMessageLoop (50);
    // The loop above delivers messages still pending from choosing the device; the reset leaves
    // only those that come after the loss to be counted.
    listener.changes = 0;

    device->loseServer();
    EXPECT_EQ (manager.setAudioDeviceSetup (manager.getAudioDeviceSetup(), true), juce::String());
    EXPECT_EQ (manager.getCurrentAudioDevice(), device) << "the same setup chosen again keeps the dead device";
    EXPECT_FALSE (isRunning (manager.getCurrentAudioDevice()));

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (test::runMessageLoopUntil ([this] { return manager.getCurrentAudioDevice() == nullptr; }, 3000));
    // The wait above allows 3000 ms, so a close after, say, 1500 ms ends the wait but fails here.
    // Unsigned subtraction stays right if the counter wraps.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
    EXPECT_TRUE (test::runMessageLoopUntil ([&listener] { return listener.changes > 0; }, 1000))
        << "an open settings dialog hears that the device is gone";

    const auto createdBefore = manager.type->created;
    // The manager still holds the setup after the close. With no current device, the same setup
    // now leads to a new device.
    auto* again = choose (manager.getAudioDeviceSetup());
    EXPECT_EQ (manager.type->created, createdBefore + 1);
    EXPECT_TRUE (isRunning (again));

    // The new device is watched as the first one was.
    watch.check();
    EXPECT_EQ (manager.getCurrentAudioDevice(), again);
    // The manager keeps a bare pointer to the listener, which ends with this test while the
    // manager lives on.
    manager.removeChangeListener (&listener);
}

TEST_F (DeviceWatchTest, ARunningDeviceAndOneThatWasNeverOpenedAreLeftAlone)
{
    auto* device = choose (setup);
    DeviceWatch watch (manager);

    for (int i = 0; i < 3; ++i)
        watch.check();

    EXPECT_EQ (manager.getCurrentAudioDevice(), device);
    EXPECT_TRUE (isRunning (device));

    // Every channel switched off: JUCE makes the device but never opens it.
    auto silent = setup;
    // The default flags must be off as well, or the manager would fill the cleared channels in
    // again.
    silent.outputDeviceName = "system";
    silent.inputDeviceName = {};
    silent.useDefaultInputChannels = false;
    silent.useDefaultOutputChannels = false;
    silent.inputChannels.clear();
    silent.outputChannels.clear();
    manager.closeAudioDevice();
    auto* unopened = choose (silent);
    ASSERT_NE (unopened, nullptr);
    ASSERT_FALSE (unopened->isOpen());

    // This device answers false to isOpen and isPlaying, just as a lost one does, but still
    // reports 48000 and 256 where a lost one reports 0 and 0.
    for (int i = 0; i < 3; ++i)
        watch.check();

    EXPECT_EQ (manager.getCurrentAudioDevice(), unopened);
}

// A device that stopped playing but stayed open (JUCE stops it while it changes the setup) is no
// lost device.
TEST_F (DeviceWatchTest, AnOpenDeviceThatOnlyStoppedIsLeftAlone)
{
    auto* device = choose (setup);
    DeviceWatch watch (manager);
    // Drops the callback only: isPlaying turns false while isOpen stays true.
    device->stop();
    watch.check();
    EXPECT_EQ (manager.getCurrentAudioDevice(), device);
}
} // namespace keldaro

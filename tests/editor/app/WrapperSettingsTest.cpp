#include "editor/app/WrapperSettings.h"

#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/support/HangGuard.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
juce::String audioSetupOf (const juce::String& deviceName)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", deviceName);
    setup.setAttribute ("audioDeviceRate", 48000.0);
    return setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::String realState()
{
    KeldaroAudioProcessor processor (false, KeldaroAudioProcessor::UserPresets::notListed);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state.toBase64Encoding();
}
} // namespace

// The two values JUCE's wrapper reads in ways that cannot take damage: the audio setup goes to
// JUCE's own XML parser (which hangs on a processing instruction and slows down with the square
// of the references in an attribute), the state's byte count sizes the block it is decoded into.
TEST (WrapperSettings, AcceptsWhatTheWrapperWritesAndRefusesWhatHarmsIt)
{
    const auto state = realState();

    struct Case
    {
        const char* what;
        platform::SettingsFile::Values values;
        bool accepted;
    };

    const Case cases[] = {
        { "no values", {}, true },
        { "what the wrapper writes", { { "audioSetup", audioSetupOf ("system") }, { "filterState", state },
                                       { "shouldMuteInput", "0" }, { "windowX", "12" }, { "lastStateFile", "/home/a & b/x.state" } }, true },
        { "text where numbers belong", { { "shouldMuteInput", "abc" }, { "windowX", "0x10" }, { "windowY", "5,5" } }, true },
        { "an empty state", { { "filterState", "" } }, true },
        { "a state of no bytes", { { "filterState", "0." } }, true },
        { "a device name with a few references", { { "audioSetup", audioSetupOf ("<a> & \"b\"") } }, true },
        { "no audio setup, as the wrapper writes it without a device", { { "audioSetup", "" } }, true },
        { "an audio setup that is text", { { "audioSetup", "abc" } }, true },
        { "an audio setup with a processing instruction", { { "audioSetup", "<DEVICESETUP><?x?>b</DEVICESETUP>" } }, false },
        { "a processing instruction after white space", { { "audioSetup", " \n<?x?><a>b</a>" } }, false },
        { "an audio setup that is no XML", { { "audioSetup", "<DEVICESETUP deviceType=\"JACK\"" } }, false },
        { "an audio setup with 300 references", { { "audioSetup", audioSetupOf (juce::String::repeatedString ("&", 300)) } }, false },
        { "an audio setup of 70 kB", { { "audioSetup", audioSetupOf (juce::String::repeatedString ("x", 70000)) } }, false },
        { "a negative state size", { { "filterState", "-5.ABCD" } }, false },
        { "a state size of 2 GB", { { "filterState", "2000000000.ABCD" } }, false },
        { "a state size the characters cannot fill", { { "filterState", "100.ABCD" } }, false },
        { "a state size that is no number", { { "filterState", "1e3.ABCD" } }, false },
        { "a state without its size", { { "filterState", "ABCD" } }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WrapperSettings::acceptsValues (c.values), c.accepted) << c.what;
}

// The wrapper's file read as the program reads it: damage is set aside before the wrapper sees
// any of it.
TEST (WrapperSettings, AWrapperFileWithHarmfulValuesIsSetAside)
{
    const TempFolder folder;
    const auto file = folder.file ("KELDARO.settings");
    ASSERT_TRUE (writeBytes (file, "<PROPERTIES><VALUE name=\"filterState\" val=\"-5.ABCD\"/>"
                                   "<VALUE name=\"shouldMuteInput\" val=\"1\"/></PROPERTIES>"));

    LogCapture log;
    platform::SettingsFile settings (file, WrapperSettings::options());
    EXPECT_FALSE (settings.containsKey ("shouldMuteInput"));
    EXPECT_TRUE (platform::SettingsFile::damagedFileFor (file).existsAsFile());
    EXPECT_EQ (log.lines.size(), 1);
}

// JUCE's wrapper keeps the channels it opened as strings of binary digits, one a channel: a
// device with more than 64 channels (a JACK server with many ports) gives longer ones, which are
// no numbers too long to read. The file keeps them across a start and a save.
TEST (WrapperSettings, ChannelsBeyondTheSixtyFourthAreKept)
{
    juce::BigInteger channels;
    channels.setBit (0);
    channels.setBit (100);

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioDeviceInChans", channels.toString (2));
    setup.setAttribute ("audioDeviceOutChans", channels.toString (2));

    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "audioSetup");
    value->addChildElement (new juce::XmlElement (setup));

    const TempFolder folder;
    const auto file = folder.file ("KELDARO.settings");
    ASSERT_TRUE (file.replaceWithText (properties.toString()));

    for (int start = 0; start < 2; ++start)
    {
        platform::SettingsFile settings (file, WrapperSettings::options());
        EXPECT_FALSE (platform::SettingsFile::damagedFileFor (file).existsAsFile()) << start;

        const auto kept = settings.getXmlValue ("audioSetup");
        ASSERT_NE (kept, nullptr) << start;
        EXPECT_EQ (kept->getStringAttribute ("audioDeviceInChans"), channels.toString (2)) << start;

        settings.setValue ("shouldMuteInput", true);
        ASSERT_TRUE (settings.save()) << start;
    }
}

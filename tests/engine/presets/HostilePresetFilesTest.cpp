#include "PresetTestHelpers.h"

#include "tests/support/HangGuard.h"
#include "tests/support/HostileFiles.h"

#include <sys/stat.h>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
juce::File folder() { return PresetManager::getUserPresetFolder(); }

// A preset of this program's own, so that every case shows the good one is still listed.
void writeGoodPreset()
{
    KeldaroAudioProcessor writer (false, KeldaroAudioProcessor::UserPresets::notListed);
    setPlain (writer, "threshold", -21.0f);
    ASSERT_TRUE (writer.presetManager->saveUserPreset ("Good"));
}

juce::StringArray userNames (const PresetManager& pm)
{
    juce::StringArray names;

    for (size_t i = (size_t) pm.numFactoryPresets; i < pm.presets.size(); ++i)
        names.add (pm.presets[i].name);

    return names;
}

bool existsEvenAsALink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

class HostilePresetFiles : public ::testing::Test
{
protected:
    void SetUp() override { removeUserPresetFolder(); }
    void TearDown() override { removeUserPresetFolder(); }

    // The start-up scan and a rescan with the hostile file beside a good preset: only the good
    // one is listed, the hostile one is named in the log both times and left where it is.
    void expectSkipped (const char* what, const juce::File& hostile, bool listedAsAFile = true)
    {
        SCOPED_TRACE (what);
        const HangGuard guard (what, 60);
        LogCapture log;

        KeldaroAudioProcessor processor (false);
        auto& pm = *processor.presetManager;
        EXPECT_EQ (userNames (pm), juce::StringArray ("Good"));
        EXPECT_EQ (pm.presets.back().values.size(), 14u);

        pm.rescanUserPresets();
        EXPECT_EQ (userNames (pm), juce::StringArray ("Good"));

        int named = 0;

        for (const auto& line : log.lines)
            if (line.contains (hostile.getFullPathName()) && line.contains ("skipped"))
                ++named;

        EXPECT_EQ (named, listedAsAFile ? 2 : 0) << log.lines.joinIntoString ("\n");
        EXPECT_TRUE (existsEvenAsALink (hostile));

        // And the good one still loads.
        ASSERT_TRUE (pm.loadPreset (pm.numFactoryPresets));
        EXPECT_FLOAT_EQ (plain (processor, "threshold"), -21.0f);
    }
};
} // namespace

TEST_F (HostilePresetFiles, EveryHostileTextIsSkippedAndNamed)
{
    for (const auto& hostile : hostileTexts ("KELDARO"))
    {
        removeUserPresetFolder();
        writeGoodPreset();
        const auto file = folder().getChildFile ("hostile.kdpreset");
        ASSERT_TRUE (writeBytes (file, hostile.bytes)) << hostile.what;
        expectSkipped (hostile.what, file);
    }
}

TEST_F (HostilePresetFiles, NoSpecialFileIsOpenedOrWaitedFor)
{
    for (const auto& special : specialFiles())
    {
        removeUserPresetFolder();
        writeGoodPreset();
        const auto file = folder().getChildFile ("special.kdpreset");
        ASSERT_TRUE (special.make (file)) << special.what;

        // JUCE's folder listing takes a socket for a folder, as it is one: neither is listed
        // among the files, so neither is named.
        const auto what = juce::String (special.what);
        expectSkipped (special.what, file, what != "a folder" && what != "a socket");
        removeSpecialFile (file);
    }
}

// Values that are no numbers read as not-a-number did before: the parameter's default.
TEST_F (HostilePresetFiles, TextValuesGiveTheDefault)
{
    writeGoodPreset();
    const auto file = folder().getChildFile ("texts.kdpreset");
    ASSERT_TRUE (writeBytes (file, "<KELDARO version=\"1\" preset=\"Texts\">"
                                   "<PARAM id=\"threshold\" value=\"abc\"/>"
                                   "<PARAM id=\"frequency\" value=\"0x10\"/>"
                                   "<PARAM id=\"range\" value=\"5,5\"/>"
                                   "<PARAM id=\"ratio\" value=\"nan\"/>"
                                   "<PARAM id=\"release\" value=\" 80 \"/>"
                                   "</KELDARO>"));

    KeldaroAudioProcessor processor (false);
    auto& pm = *processor.presetManager;
    setAllToOtherValues (processor);

    ASSERT_EQ (userNames (pm), juce::StringArray ({ "Good", "Texts" }));
    ASSERT_EQ (pm.presets.back().values.size(), 1u);
    ASSERT_TRUE (pm.loadPreset ((int) pm.presets.size() - 1));

    for (const auto* id : { "threshold", "frequency", "range", "ratio" })
        EXPECT_EQ (plain (processor, id), defaultPlain (processor, id)) << id;

    EXPECT_EQ (plain (processor, "release"), 80.0f);
}

// The export's private processor, and the render tool's, take everything from the state they
// are given: a FIFO or a link to a device in the folder cannot reach them.
TEST_F (HostilePresetFiles, AProcessorWithoutUserPresetsNeverReadsTheFolder)
{
    writeGoodPreset();
    ASSERT_TRUE (specialFiles()[0].make (folder().getChildFile ("fifo.kdpreset")));
    ASSERT_TRUE (writeBytes (folder().getChildFile ("deep.kdpreset"), hostileTexts ("KELDARO")[0].bytes));

    const HangGuard guard ("a processor without user presets", 60);
    LogCapture log;
    KeldaroAudioProcessor processor (false, KeldaroAudioProcessor::UserPresets::notListed);

    EXPECT_EQ ((int) processor.presetManager->presets.size(), processor.presetManager->numFactoryPresets);
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");

    // A state that names a user preset still restores its values (and no entry).
    KeldaroAudioProcessor live (false);
    ASSERT_TRUE (live.presetManager->loadPreset (live.presetManager->numFactoryPresets));
    juce::MemoryBlock state;
    live.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (plain (processor, "threshold"), -21.0f);
    EXPECT_EQ (processor.presetManager->currentIndex.load(), -1);
}

// Many presets, as a heavy user has: every one is listed, in order, without a hang.
TEST_F (HostilePresetFiles, ThousandsOfPresetsAreAllListed)
{
    writeGoodPreset();
    const auto good = folder().getChildFile ("Good.kdpreset");

    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE (good.copyFileTo (folder().getChildFile ("p" + juce::String (i).paddedLeft ('0', 4) + ".kdpreset")));

    const HangGuard guard ("scanning 2,000 presets", 120);
    KeldaroAudioProcessor processor (false);
    EXPECT_EQ (processor.presetManager->presets.size(), (size_t) processor.presetManager->numFactoryPresets + 2001);
    EXPECT_EQ (processor.presetManager->presets.back().file.getFileName(), "p1999.kdpreset");
}

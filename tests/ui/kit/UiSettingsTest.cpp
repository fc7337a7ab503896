/*
 * Checks how the interface settings are stored: where the file sits, what each reader returns when
 * a key is absent or bad, and when changes reach the disk. The fixture clears the file around each
 * test, and its helpers write and read the XML directly, so both ends of the path are checked
 * without going through the settings class. Many tests put the holder in an inner block, because
 * letting go of the last one saves the changes, and only then look at the file. The later tests
 * cover damaged files, two settings objects writing to one file, and a very long list.
 */
#include "platform/SettingsFile.h"
#include "ui/translation/Translation.h"
#include "ui/kit/UiSettings.h"

#include "tests/support/HangGuard.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace keldaro
{
namespace
{
    class UiSettingsTest : public ::testing::Test
    {
    protected:
        // Deleting before as well as after keeps out a file left by a run that was stopped
        // halfway.
        void SetUp() override { deleteFile(); }
        // Locals of a test body are destroyed before this runs, so a file written by the last
        // holder as it goes is removed too.
        void TearDown() override { deleteFile(); }

        static juce::File damagedFile() { return platform::SettingsFile::damagedFileFor (settingsFile()); }

        // The path is spelled out here instead of asking the program for it, so a changed location
        // fails the first test. Settings saved under the old path would otherwise be lost
        // unnoticed.
        static juce::File settingsFile()
        {
            return test::testHome().getChildFile (".config/QUORVENTALISMAR/KELDARO/KELDARO.settings");
        }

        static void deleteFile()
        {
            test::removeSpecialFile (settingsFile());
            test::removeSpecialFile (damagedFile());
        }

        // Writes a settings file by hand, in the properties XML the program reads.
        static void writeFile (std::initializer_list<std::pair<const char*, juce::String>> values)
        {
            juce::XmlElement root ("PROPERTIES");

            for (const auto& [name, value] : values)
            {
                auto* e = root.createNewChildElement ("VALUE");
                e->setAttribute ("name", name);
                e->setAttribute ("val", value);
            }

            // A failed ASSERT leaves only this helper, which is why it has to return void; the
            // calling test still carries on with its next line.
            ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (root.writeTo (settingsFile()));
        }

        // The values in the file on disk, by key.
        static juce::StringPairArray readFile()
        {
            // StringPairArray ignores case in its keys by default, so a lookup here can't tell
            // "Language" from "language". KeysDifferByCase therefore asks the settings object's
            // own file.
            juce::StringPairArray values;

            // A missing or unparsable file gives a null root and so an empty result, and looking
            // up an absent key gives an empty string. A test that expects a key to be gone must
            // also check that the file exists.
            if (auto root = juce::parseXML (settingsFile()))
                for (auto* e : root->getChildWithTagNameIterator ("VALUE"))
                    values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

            return values;
        }
    };
} // namespace

TEST_F (UiSettingsTest, TheFileIsUnderTheUsersConfigFolder)
{
    EXPECT_EQ (platform::settingsFile(), settingsFile());

    auto settings = UiSettings::getShared();
    EXPECT_EQ (settings->file->getFile(), settingsFile());
    EXPECT_NE (settingsFile(), test::testHome().getChildFile (".config/KELDARO.settings"))
        << "the wrapper's own file";
}

TEST_F (UiSettingsTest, WithoutAFileEveryReaderSeesItsDefaultAndNothingIsWritten)
{
    {
        // The holder has to be gone before the check on the disk, since its release is the moment
        // a write would happen.
        auto settings = UiSettings::getShared();
        EXPECT_EQ (settings->getLanguage(), systemLanguageCode());
        EXPECT_EQ (settings->getSkin(), 0);
        EXPECT_TRUE (settings->isMicrophoneOn());
        EXPECT_EQ (settings->getRecordFormat(), 0);
        EXPECT_EQ (settings->getModuleLayout(), "deess:1,advanced:1");
        EXPECT_TRUE (settings->isPresetPanelOpen());
        EXPECT_TRUE (settings->favourites.isEmpty());
        EXPECT_FALSE (settings->isFavourite ("Init"));
        // Reading a default must not store it: a changed flag here would make the release create a
        // file.
        EXPECT_FALSE (settings->file->needsToBeSaved());
    }

    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (UiSettingsTest, HoldersShareOneObjectAndTheNextOneReadsWhatTheLastOneSaved)
{
    {
        auto first = UiSettings::getShared();
        auto second = UiSettings::getShared();
        EXPECT_EQ (first.get(), second.get());

        first->setRecordFormat (2);
        first->setMicrophoneOn (false);
        first->setPresetPanelOpen (false);
        first->setModuleLayout ("advanced:0,deess:1");
        first->setLanguage ("es");
        first = nullptr;

        // Still held by the second holder: nothing saved yet, same object for a newcomer.
        EXPECT_FALSE (settingsFile().exists());
        EXPECT_EQ (UiSettings::getShared().get(), second.get());
    }

    // The last holder let go: the file was written at once, without waiting for its timer.
    const auto onDisk = readFile();
    EXPECT_EQ (onDisk["recordFormat"], "2");
    EXPECT_EQ (onDisk["microphoneOn"], "0");
    EXPECT_EQ (onDisk["presetPanel"], "0");
    EXPECT_EQ (onDisk["moduleLayout"], "advanced:0,deess:1");
    EXPECT_EQ (onDisk["language"], "es");

    // No holder was left, so this is a new object and its values come from the file, not from
    // memory.
    auto settings = UiSettings::getShared();
    EXPECT_EQ (settings->getRecordFormat(), 2);
    EXPECT_FALSE (settings->isMicrophoneOn());
    EXPECT_FALSE (settings->isPresetPanelOpen());
    EXPECT_EQ (settings->getModuleLayout(), "advanced:0,deess:1");
    EXPECT_EQ (settings->getLanguage(), "es");
}

TEST_F (UiSettingsTest, FavouritesDropEmptyAndBlankLines)
{
    writeFile ({ { "favourites", "Soft Voice\n\n   \nBright Podcast\n" } });

    auto settings = UiSettings::getShared();
    // The text splits into a name, an empty line, a line of spaces and another name; just the two
    // names stay, in file order.
    EXPECT_EQ (settings->favourites, juce::StringArray ({ "Soft Voice", "Bright Podcast" }));
    EXPECT_TRUE (settings->isFavourite ("Soft Voice"));
    EXPECT_FALSE (settings->isFavourite ("soft voice"));
}

TEST_F (UiSettingsTest, TogglingAFavouriteTwiceRestoresTheListAndCaseMakesANewOne)
{
    writeFile ({ { "favourites", "Soft Voice\nBright Podcast" } });

    {
        auto settings = UiSettings::getShared();
        settings->toggleFavourite ("Broadcast");
        EXPECT_EQ (settings->favourites, juce::StringArray ({ "Soft Voice", "Bright Podcast", "Broadcast" }));
        settings->toggleFavourite ("Broadcast");
        EXPECT_EQ (settings->favourites, juce::StringArray ({ "Soft Voice", "Bright Podcast" }));
        // The stored text follows each toggle at once, in memory, before anything is saved.
        EXPECT_EQ (settings->file->getValue ("favourites"), "Soft Voice\nBright Podcast");

        // Names are compared with case, so this adds a third entry, and the next toggle removes
        // "Soft Voice" alone.
        settings->toggleFavourite ("soft voice");
        EXPECT_EQ (settings->favourites, juce::StringArray ({ "Soft Voice", "Bright Podcast", "soft voice" }));

        settings->toggleFavourite ("Soft Voice");
        EXPECT_EQ (settings->favourites, juce::StringArray ({ "Bright Podcast", "soft voice" }));
    }

    EXPECT_EQ (readFile()["favourites"], "Bright Podcast\nsoft voice");
    EXPECT_EQ (UiSettings::getShared()->favourites, juce::StringArray ({ "Bright Podcast", "soft voice" }));
}

TEST_F (UiSettingsTest, SkinOutOfRangeReadsAsTheOnlyTheme)
{
    // One value above the range, one below, the valid one, and one that isn't a number.
    for (const auto* stored : { "3", "-1", "0", "banana" })
    {
        writeFile ({ { "skin", stored } });
        // The temporary holder dies with this statement, so the next pass opens a new object on
        // the newly written file.
        EXPECT_EQ (UiSettings::getShared()->getSkin(), 0) << stored;
    }
}

TEST_F (UiSettingsTest, TheMicrophoneHintIsTakenOnceAlsoInLaterRuns)
{
    {
        auto settings = UiSettings::getShared();
        EXPECT_TRUE (settings->takeMicrophoneHint());
        EXPECT_FALSE (settings->takeMicrophoneHint());
    }

    EXPECT_EQ (readFile()["microphoneHintShown"], "1");
    EXPECT_FALSE (UiSettings::getShared()->takeMicrophoneHint());
}

TEST_F (UiSettingsTest, AnEmptyLanguageRemovesTheKeySoTheSystemLanguageIsUsedAgain)
{
    writeFile ({ { "language", "ru" } });

    {
        auto settings = UiSettings::getShared();
        EXPECT_EQ (settings->getLanguage(), "ru");
        // An empty code removes the key instead of storing an empty value, which would otherwise
        // hide the system language.
        settings->setLanguage ({});
        EXPECT_FALSE (settings->file->containsKey ("language"));
        EXPECT_EQ (settings->getLanguage(), systemLanguageCode());
    }

    // Without this check the next one would also pass if there were no file at all.
    EXPECT_TRUE (settingsFile().exists());
    EXPECT_FALSE (readFile().containsKey ("language"));
    EXPECT_EQ (UiSettings::getShared()->getLanguage(), systemLanguageCode());
}

TEST_F (UiSettingsTest, KeysDifferByCase)
{
    // If case were ignored, these would change all three readers: language "xx", one favourite,
    // and the microphone off instead of its default, on.
    writeFile ({ { "Language", "xx" }, { "Favourites", "Soft Voice" }, { "MicrophoneOn", "0" }, { "microphoneon", "0" } });

    auto settings = UiSettings::getShared();
    EXPECT_EQ (settings->getLanguage(), systemLanguageCode());
    EXPECT_TRUE (settings->favourites.isEmpty());
    EXPECT_TRUE (settings->isMicrophoneOn());

    settings->setLanguage ("es");
    EXPECT_EQ (settings->file->getValue ("Language"), "xx");
    EXPECT_EQ (settings->file->getValue ("language"), "es");
}
// A damaged file (a crash or a full disk while it was written, or any of the texts that crashed
// or hung JUCE's reader) costs the interface settings, never the start: every reader sees its
// default, the file is kept aside, and the next write is clean.
TEST_F (UiSettingsTest, ADamagedFileIsSetAsideAndEveryReaderSeesItsDefault)
{
    for (const auto& hostile : test::hostileTexts ("PROPERTIES"))
    {
        SCOPED_TRACE (hostile.what);
        // The previous pass left a good file and a set-aside copy; that old copy would satisfy the
        // check for the damaged file below.
        deleteFile();
        ASSERT_TRUE (test::writeBytes (settingsFile(), hostile.bytes));
        const test::HangGuard guard (hostile.what, 60);

        {
            auto settings = UiSettings::getShared();
            EXPECT_EQ (settings->getLanguage(), systemLanguageCode());
            EXPECT_TRUE (settings->favourites.isEmpty());
            EXPECT_TRUE (settings->isMicrophoneOn());
            EXPECT_EQ (settings->getModuleLayout(), "deess:1,advanced:1");
            EXPECT_TRUE (damagedFile().existsAsFile());
            // A change is needed here, so that the release has something to write and the read
            // below finds a well-formed file.
            settings->toggleFavourite ("Soft Voice");
        }

        EXPECT_EQ (readFile()["favourites"], "Soft Voice");
    }
}

// The base is the list both sides started from. The result takes the file's list and its order,
// drops what this side removed since the base, and appends what it added. With base "A, B", mine
// "B" and theirs "A, B, C", this side dropped A, so "B, C" remains. With base "A, B", mine "A, B,
// C" and theirs "B", only C is new here, so A doesn't come back.
TEST_F (UiSettingsTest, MergingFavouritesKeepsWhatEachSideDid)
{
    struct Case { const char* what; const char* base; const char* mine; const char* theirs; const char* merged; };
    const Case cases[] = {
        { "marked here, nothing there", "A", "A\nB", "A", "A\nB" },
        { "marked on both sides", "A", "A\nB", "A\nC", "A\nC\nB" },
        { "unmarked here, marked there", "A\nB", "B", "A\nB\nC", "B\nC" },
        { "unmarked there, marked here", "A\nB", "A\nB\nC", "B", "B\nC" },
        { "the same marked on both sides", "", "X", "X", "X" },
        { "unmarked on both sides", "A\nB", "B", "B", "B" },
        { "blank lines and twins in the file", "", "N", "A\n\n  \nA", "A\nN" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UiSettings::mergeFavourites (c.base, c.mine, c.theirs), juce::String (c.merged)) << c.what;
}

// Two programs with one home folder, each with its own settings object: a favourite marked or
// unmarked in one is not undone when the other writes, and a setting changed in one stays.
TEST_F (UiSettingsTest, TwoProgramsKeepEachOthersFavouritesAndSettings)
{
    writeFile ({ { "favourites", "Soft Voice" } });

    // Built directly, because getShared would hand out the same object twice within one process.
    // Both read the file now, so both start from "Soft Voice".
    UiSettings one;
    UiSettings two;

    one.toggleFavourite ("Broadcast");
    one.setLanguage ("ru");
    two.toggleFavourite ("Air Shine");
    two.setRecordFormat (1);

    ASSERT_TRUE (one.file->save());
    // The second save meets a file that has changed since it was read: it holds "Soft Voice,
    // Broadcast", this side added "Air Shine", and the merge gives all three in that order.
    ASSERT_TRUE (two.file->save());

    EXPECT_EQ (readFile()["favourites"], "Soft Voice\nBroadcast\nAir Shine");
    EXPECT_EQ (readFile()["language"], "ru");
    EXPECT_EQ (readFile()["recordFormat"], "1");
    EXPECT_EQ (two.favourites, juce::StringArray ({ "Soft Voice", "Broadcast", "Air Shine" }));
    // Saving also brings the other side's changes into this object, so its readers agree with the
    // file.
    EXPECT_EQ (two.getLanguage(), "ru");

    // Unmarked in one, marked in the other, and the other way round.
    one.toggleFavourite ("Soft Voice");
    two.toggleFavourite ("Rock Vocal");
    // The order of saving is reversed, so this time the first object does the merging: it drops
    // "Soft Voice" from the four names in the file and keeps "Rock Vocal".
    ASSERT_TRUE (two.file->save());
    ASSERT_TRUE (one.file->save());

    EXPECT_EQ (readFile()["favourites"], "Broadcast\nAir Shine\nRock Vocal");
    EXPECT_EQ (one.favourites, juce::StringArray ({ "Broadcast", "Air Shine", "Rock Vocal" }));
}

// A hundred thousand favourites: JUCE's reader took 19 s for them, the list is read at once.
TEST_F (UiSettingsTest, AHundredThousandFavouritesAreRead)
{
    juce::StringArray names;

    for (int i = 0; i < 100000; ++i)
        names.add ("Preset " + juce::String (i));

    writeFile ({ { "favourites", names.joinIntoString ("\n") } });

    // Started after the input is written, so the guard spans the reading and not the preparation.
    const test::HangGuard guard ("reading 100,000 favourites", 60);
    auto settings = UiSettings::getShared();
    EXPECT_EQ (settings->favourites.size(), 100000);
    EXPECT_EQ (settings->favourites[99999], "Preset 99999");
    // A long list must not be mistaken for a damaged file and set aside.
    EXPECT_FALSE (damagedFile().exists());
}
} // namespace keldaro

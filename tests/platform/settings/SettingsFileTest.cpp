#include "platform/SettingsFile.h"

#include "tests/support/HangGuard.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <sys/stat.h>

using keldaro::platform::SettingsFile;
using namespace keldaro::test;

namespace
{
bool existsEvenAsALink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// Written only when asked, so that each test says when.
SettingsFile::Options byHand()
{
    SettingsFile::Options options;
    options.millisecondsBeforeSaving = -1;
    return options;
}

juce::PropertiesFile::Options juceOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}

class SettingsFileTest : public ::testing::Test
{
protected:
    TempFolder folder;
    juce::File file = folder.file ("config/test.settings");
    juce::File damaged = SettingsFile::damagedFileFor (file);
};
} // namespace

// The file stays what JUCE's own properties file reads and writes: each reads what the other
// wrote, plain values and XML values alike.
TEST_F (SettingsFileTest, ReadsAndWritesJucesPropertiesFormat)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioDeviceRate", 48000.0);
    setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "a & \"b\"");

    {
        juce::PropertiesFile juces (file, juceOptions());
        juces.setValue ("plain", "text with <angle> & \"quotes\"\nand a line");
        juces.setValue ("number", 42);
        juces.setValue ("audioSetup", &setup);
        ASSERT_TRUE (juces.save());
    }

    {
        SettingsFile ours (file, byHand());
        EXPECT_EQ (ours.getValue ("plain"), "text with <angle> & \"quotes\"\nand a line");
        EXPECT_EQ (ours.getIntValue ("number"), 42);
        ASSERT_NE (ours.getXmlValue ("audioSetup"), nullptr);
        EXPECT_TRUE (ours.getXmlValue ("audioSetup")->isEquivalentTo (&setup, false));

        ours.setValue ("number", 43);
        ours.setValue ("added", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9\ttab"));
        ASSERT_TRUE (ours.save());
    }

    EXPECT_FALSE (existsEvenAsALink (damaged));

    juce::PropertiesFile juces (file, juceOptions());
    EXPECT_EQ (juces.getAllProperties().size(), 4);
    EXPECT_EQ (juces.getValue ("plain"), "text with <angle> & \"quotes\"\nand a line");
    EXPECT_EQ (juces.getIntValue ("number"), 43);
    EXPECT_EQ (juces.getValue ("added"), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9\ttab"));
    ASSERT_NE (juces.getXmlValue ("audioSetup"), nullptr);
    EXPECT_TRUE (juces.getXmlValue ("audioSetup")->isEquivalentTo (&setup, false));
}

TEST_F (SettingsFileTest, WithoutAFileNothingIsReadOrWritten)
{
    {
        SettingsFile settings (file, byHand());
        EXPECT_EQ (settings.getAllProperties().size(), 0);
        EXPECT_FALSE (settings.needsToBeSaved());
    }

    EXPECT_FALSE (existsEvenAsALink (file));
    EXPECT_FALSE (existsEvenAsALink (damaged));
}

// JUCE's writer runs JUCE's parser over every value to see whether it is XML; a value such as
// a preset name of "<a><?x?>b</a>" never returns from it. Here it is kept as text.
TEST_F (SettingsFileTest, AValueThatOnlyLooksLikeXmlIsKeptAsText)
{
    const juce::String values[] = { "<a><?x?>b</a>", "<b/>\nafter", "<" + juce::String::repeatedString ("<a>", 40), "<b x=\"1\"/>" };

    {
        const HangGuard guard ("writing values that look like XML", 60);
        SettingsFile settings (file, byHand());

        for (int i = 0; i < (int) std::size (values); ++i)
            settings.setValue ("v" + juce::String (i), values[i]);

        ASSERT_TRUE (settings.save());
    }

    SettingsFile again (file, byHand());

    for (int i = 0; i < (int) std::size (values); ++i)
        EXPECT_EQ (again.getValue ("v" + juce::String (i)), values[i]) << i;

    EXPECT_FALSE (existsEvenAsALink (damaged));
}

// Whatever stands at the path, the program starts with the defaults, keeps the file aside for
// the user, and writes a clean file the next time a value changes; that file is read without
// complaint.
TEST_F (SettingsFileTest, AFileThatCannotBeTakenIsSetAsideAndReplacedByTheDefaults)
{
    struct Case
    {
        juce::String what;
        std::function<bool()> make;
    };

    std::vector<Case> cases;

    for (const auto& hostile : hostileTexts ("PROPERTIES"))
        cases.push_back ({ hostile.what, [this, bytes = hostile.bytes] { return writeBytes (file, bytes); } });

    for (const auto& special : specialFiles())
        cases.push_back ({ special.what, [this, make = special.make] { return make (file); } });

    cases.push_back ({ "another root element", [this] { return writeBytes (file, "<OTHER><VALUE name=\"a\" val=\"1\"/></OTHER>"); } });
    cases.push_back ({ "values the caller refuses", [this] { return writeBytes (file, "<PROPERTIES><VALUE name=\"bad\" val=\"1\"/></PROPERTIES>"); } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.get().deleteRecursively();
        folder.get().createDirectory();
        ASSERT_TRUE (c.make());

        const HangGuard guard (c.what.toRawUTF8(), 60);
        LogCapture log;

        {
            auto options = byHand();
            options.acceptsValues = [] (const SettingsFile::Values& v) { return v.count ("bad") == 0; };
            SettingsFile settings (file, options);

            EXPECT_EQ (settings.getAllProperties().size(), 0);
            EXPECT_FALSE (existsEvenAsALink (file));
            EXPECT_TRUE (existsEvenAsALink (damaged));
            ASSERT_EQ (log.lines.size(), 1);
            EXPECT_TRUE (log.lines[0].contains (file.getFullPathName()) && log.lines[0].contains ("set aside")) << log.lines[0];

            settings.setValue ("language", "es");
            EXPECT_TRUE (settings.save());
        }

        SettingsFile next (file, byHand());
        EXPECT_EQ (next.getValue ("language"), "es");
        EXPECT_EQ (log.lines.size(), 1) << log.lines.joinIntoString ("\n");
        removeSpecialFile (damaged);
    }
}

// Two programs with one home folder: each keeps what the other changed, a key changed by both
// holds the last write, a key with a merge of its own combines both, and what the other wrote
// is taken in.
TEST_F (SettingsFileTest, TwoProgramsKeepEachOthersChanges)
{
    {
        SettingsFile first (file, byHand());
        first.setValue ("shared", "old");
        first.setValue ("list", "a");
        ASSERT_TRUE (first.save());
    }

    SettingsFile one (file, byHand());
    SettingsFile two (file, byHand());

    for (auto* s : { &one, &two })
        s->setMerge ("list", [] (const juce::String& base, const juce::String& mine, const juce::String& theirs)
                     { return theirs + mine.substring (base.length()); });

    int replaced = 0;
    two.onValuesReplaced = [&replaced] { ++replaced; };

    one.setValue ("language", "es");
    one.setValue ("shared", "from one");
    one.setValue ("list", "a,1");
    two.setValue ("recordFormat", 2);
    two.setValue ("shared", "from two");
    two.setValue ("list", "a,2");
    two.removeValue ("nothing there");

    ASSERT_TRUE (one.save());
    ASSERT_TRUE (two.save());

    SettingsFile after (file, byHand());
    EXPECT_EQ (after.getValue ("language"), "es");
    EXPECT_EQ (after.getIntValue ("recordFormat"), 2);
    EXPECT_EQ (after.getValue ("shared"), "from two");
    EXPECT_EQ (after.getValue ("list"), "a,1,2");

    // The second took in what the first wrote.
    EXPECT_EQ (replaced, 1);
    EXPECT_EQ (two.getValue ("language"), "es");
    EXPECT_EQ (two.getValue ("list"), "a,1,2");

    // A later write of the first, which never heard of recordFormat, keeps it; a key it
    // removes goes.
    one.removeValue ("language");
    ASSERT_TRUE (one.save());
    SettingsFile last (file, byHand());
    EXPECT_FALSE (last.containsKey ("language"));
    EXPECT_EQ (last.getIntValue ("recordFormat"), 2);
    EXPECT_EQ (last.getValue ("shared"), "from two");
}

// A write that fails (a full disk) leaves the file as it was and the change pending.
TEST_F (SettingsFileTest, AFailedWriteLeavesTheFileAndKeepsTheChange)
{
    {
        SettingsFile settings (file, byHand());
        settings.setValue ("kept", "yes");
        ASSERT_TRUE (settings.save());
    }

    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    SettingsFile settings (file, byHand());
    settings.setValue ("big", juce::String::repeatedString ("x", 100000));

    {
        const FileSizeLimit full (4096);
        EXPECT_FALSE (settings.save());
    }

    EXPECT_TRUE (settings.needsToBeSaved());
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);

    EXPECT_TRUE (settings.saveIfNeeded());
    EXPECT_FALSE (settings.needsToBeSaved());
    EXPECT_EQ (SettingsFile (file, byHand()).getValue ("big").length(), 100000);
}

TEST_F (SettingsFileTest, AChangeIsWrittenAfterTheDelayAndWhenTheObjectGoes)
{
    SettingsFile::Options soon;
    soon.millisecondsBeforeSaving = 50;

    {
        SettingsFile settings (file, soon);
        settings.setValue ("a", "1");
        EXPECT_TRUE (runMessageLoopUntil ([this] { return file.existsAsFile(); }, 10000));
        EXPECT_FALSE (settings.needsToBeSaved());

        settings.setValue ("b", "2");
    }

    SettingsFile after (file, byHand());
    EXPECT_EQ (after.getValue ("a"), "1");
    EXPECT_EQ (after.getValue ("b"), "2");
}

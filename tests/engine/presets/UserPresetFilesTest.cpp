/*
 * Checks how user presets travel between PresetManager and the disk: saving under a typed name,
 * listing the folder again, and loading an entry back into the processor. Each test starts with an
 * empty preset folder and one processor, acts through pm(), then compares the files on disk with
 * the preset list, the current index and the dirty flag. The list holds the 32 factory presets at
 * 0 to 31 and the user presets after them, so the first user preset is expected at index 32.
 * Refused saves must leave the folder and the current preset as they were.
 */
#include "PresetTestHelpers.h"

#include "engine/processor/ParameterLayout.h"

#include <unistd.h>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
// The processor member is built before SetUp runs, so its constructor sees whatever the previous
// test left on disk. Clearing the folder in TearDown as well is therefore needed: a leftover
// preset would already be in the list and shift the fixed indices used below.
class UserPresetFiles : public ::testing::Test
{
protected:
    void SetUp() override { removeUserPresetFolder(); }
    void TearDown() override { removeUserPresetFolder(); }

    static juce::File folder() { return PresetManager::getUserPresetFolder(); }

    // Writes a preset by hand, bypassing saveUserPreset, so that names, root tags and places a
    // save would not produce can be tried. An empty nameAttribute leaves the attribute out
    // altogether. The ASSERT inside ends just this helper on failure, not the calling test.
    static void writePreset (const juce::String& fileName, const juce::String& root, const juce::String& nameAttribute,
                             float threshold = -20.0f)
    {
        juce::XmlElement xml (root);
        xml.setAttribute ("version", 1);

        if (nameAttribute.isNotEmpty())
            xml.setAttribute ("preset", nameAttribute);

        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "threshold");
        param->setAttribute ("value", (double) threshold);

        auto file = folder().getChildFile (fileName);
        // The first call creates the preset folder this way, and a name such as "sub/c.kdpreset"
        // gets its sub-folder too.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (xml.writeTo (file));
    }

    // Starts at numFactoryPresets and keeps the order of the list, so comparisons with it also
    // check the sorting.
    juce::StringArray userNames() const
    {
        juce::StringArray names;

        for (size_t i = (size_t) pm().numFactoryPresets; i < pm().presets.size(); ++i)
            names.add (pm().presets[i].name);

        return names;
    }

    juce::StringArray folderContents() const
    {
        juce::StringArray names;

        // Takes directories and hidden files as well, without descending, so a stray temporary
        // file shows up in the comparison.
        for (const auto& f : folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());

        // The file system returns entries in no fixed order; the case-sensitive sort makes the
        // result repeatable.
        names.sort (false);
        return names;
    }

    PresetManager& pm() const { return *p->presetManager; }

    std::unique_ptr<KeldaroAudioProcessor> p = std::make_unique<KeldaroAudioProcessor> (false);
};
} // namespace

TEST_F (UserPresetFiles, FolderIsUnderTheProgramDataFolder)
{
    EXPECT_EQ (folder().getFullPathName(),
               testHome().getFullPathName() + "/.config/QUORVENTALISMAR/KELDARO/Presets");
}

TEST_F (UserPresetFiles, PresetFileBytes)
{
    ASSERT_TRUE (pm().loadPreset (30)); // "Find the Ess"
    setPlain (*p, "output", 1.5f);
    setPlain (*p, "attack", 0.3f);
    pm().toggleCompare();

    ASSERT_TRUE (pm().saveUserPreset ("Ess & <Finder>"));

    const auto file = folder().getChildFile ("Ess & Finder.kdpreset");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    // The exact text pins the CRLF line ends, the blank line after the header and the parameter
    // order. Attack reads 0.300000011920929 because the float 0.3 is widened to double before
    // printing. Output and bypass are written too, although loading a preset skips them. The
    // preset attribute keeps the escaped "&", "<" and ">", while the file name loses the angle
    // brackets. Nothing about the compare toggle gets into the file.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<KELDARO version=\"1\" preset=\"Ess &amp; &lt;Finder&gt;\">\r\n"
        "  <PARAM id=\"threshold\" value=\"-12.0\"/>\r\n"
        "  <PARAM id=\"frequency\" value=\"4500.0\"/>\r\n"
        "  <PARAM id=\"bandTop\" value=\"11000.0\"/>\r\n"
        "  <PARAM id=\"range\" value=\"6.0\"/>\r\n"
        "  <PARAM id=\"mode\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"listen\" value=\"1.0\"/>\r\n"
        "  <PARAM id=\"ratio\" value=\"4.0\"/>\r\n"
        "  <PARAM id=\"attack\" value=\"0.300000011920929\"/>\r\n"
        "  <PARAM id=\"release\" value=\"50.0\"/>\r\n"
        "  <PARAM id=\"hold\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"stereo\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"phase\" value=\"0.0\"/>\r\n"
        "  <PARAM id=\"output\" value=\"1.5\"/>\r\n"
        "  <PARAM id=\"bypass\" value=\"0.0\"/>\r\n"
        "</KELDARO>\r\n";

    EXPECT_EQ (bytes.toString(), expected);
}

TEST_F (UserPresetFiles, SaveNamesAndFiles)
{
    struct Case { juce::String typed, fileName, shownName; };
    const auto eighty = juce::String::repeatedString ("0123456789", 8);
    const Case cases[] = {
        { "  Lead Vox \t", "Lead Vox.kdpreset", "Lead Vox" },
        { "a/b:c?d", "abcd.kdpreset", "a/b:c?d" },
        { "\"Q\" #1, @home; <x>*^|\\", "Q 1 home x.kdpreset", "\"Q\" #1, @home; <x>*^|\\" },
        { eighty, eighty.substring (0, 64) + ".kdpreset", eighty.substring (0, 64) },
        { "~", "~.kdpreset", "~" },
        { "~root", "~root.kdpreset", "~root" },
        { "..", "...kdpreset", ".." },
        { "???", ".kdpreset", "???" },
        { "Why <?> not", "Why  not.kdpreset", "Why <?> not" },
        { juce::String::fromUTF8 ("S\xc3\xa9same \xe2\x80\x94 Fa\xc3\xa7ile"),
          juce::String::fromUTF8 ("S\xc3\xa9same \xe2\x80\x94 Fa\xc3\xa7ile.kdpreset"),
          juce::String::fromUTF8 ("S\xc3\xa9same \xe2\x80\x94 Fa\xc3\xa7ile") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The list still holds the previous case's preset at this point. That it shows a single
        // name after the save proves that saving reads the folder again.
        removeUserPresetFolder();
        ASSERT_TRUE (pm().loadPreset (0));
        setPlain (*p, "ratio", 6.5f);
        // The edit has to make the state dirty first, or the check that saving clears the flag
        // would prove nothing.
        ASSERT_TRUE (pm().dirty.load());

        ASSERT_TRUE (pm().saveUserPreset (c.typed));

        // Exactly one file, inside the folder, and no temporary left beside it.
        EXPECT_EQ (folderContents(), juce::StringArray (c.fileName));
        // (juce::File::getChildFile would read a leading "~" as a home folder.)
        const juce::File file (folder().getFullPathName() + "/" + c.fileName);
        EXPECT_EQ (PresetManager::getUserPresetFile (c.typed).getFullPathName(), file.getFullPathName());

        ASSERT_EQ (userNames(), juce::StringArray (c.shownName));
        const auto& entry = pm().presets.back();
        EXPECT_EQ (entry.file.getFullPathName(), file.getFullPathName());
        EXPECT_EQ (entry.category, "User");
        EXPECT_FALSE (entry.isFactory);

        EXPECT_EQ (pm().currentIndex.load(), 32);
        EXPECT_EQ (pm().getCurrentPresetName(), c.shownName);
        EXPECT_FALSE (pm().dirty.load());

        // Loading it gives the saved values.
        ASSERT_TRUE (pm().loadPreset (0));
        // Going through factory preset 0 first replaces the edited state, so the 6.5 has to come
        // from the file.
        ASSERT_TRUE (pm().loadPreset (32));
        EXPECT_FLOAT_EQ (plain (*p, "ratio"), 6.5f);
    }
}

TEST_F (UserPresetFiles, NothingButSpacesIsRefused)
{
    ASSERT_TRUE (pm().loadPreset (3));
    setPlain (*p, "range", 2.0f);

    for (const juce::String name : { "", "   ", " \t\r\n " })
    {
        EXPECT_FALSE (pm().saveUserPreset (name));
        EXPECT_FALSE (folder().exists());
        EXPECT_EQ (pm().getCurrentPresetName(), "Bright Belter");
        EXPECT_EQ (pm().currentIndex.load(), 3);
        EXPECT_TRUE (pm().dirty.load());
    }
}

// "Mix: A" loses its colon and so maps to "Mix A.kdpreset", the same file as the second save. The
// later save wins in both the stored values and the shown name, and the list keeps one entry.
TEST_F (UserPresetFiles, SameFileNameOverwrites)
{
    setPlain (*p, "threshold", -5.0f);
    ASSERT_TRUE (pm().saveUserPreset ("Mix: A"));
    setPlain (*p, "threshold", -6.0f);
    ASSERT_TRUE (pm().saveUserPreset ("Mix A"));

    EXPECT_EQ (folderContents(), juce::StringArray ("Mix A.kdpreset"));
    EXPECT_EQ (userNames(), juce::StringArray ("Mix A"));
    EXPECT_EQ (pm().currentIndex.load(), 32);

    ASSERT_TRUE (pm().loadPreset (0));
    ASSERT_TRUE (pm().loadPreset (32));
    EXPECT_FLOAT_EQ (plain (*p, "threshold"), -6.0f);
}

// Relies on a case-sensitive file system. The two names tie when case is ignored, and the capital
// then sorts first: "Vocal" at 32, "vocal" at 33.
TEST_F (UserPresetFiles, NamesThatDifferInCaseAreTwoFiles)
{
    ASSERT_TRUE (pm().saveUserPreset ("vocal"));
    ASSERT_TRUE (pm().saveUserPreset ("Vocal"));

    EXPECT_EQ (userNames(), juce::StringArray ("Vocal", "vocal"));
    EXPECT_EQ (pm().getCurrentPresetName(), "Vocal");
    EXPECT_EQ (pm().presets[(size_t) pm().currentIndex.load()].file, folder().getChildFile ("Vocal.kdpreset"));

    // Saving the lower-case name again must select its own entry; a search that ignored case could
    // stop at "Vocal" instead.
    ASSERT_TRUE (pm().saveUserPreset ("vocal"));
    EXPECT_EQ (pm().presets[(size_t) pm().currentIndex.load()].file, folder().getChildFile ("vocal.kdpreset"));
}

TEST_F (UserPresetFiles, ImpossibleFolderFailsAndChangesNothing)
{
    // A regular file where a folder should be: as the Presets folder, and as its parent.
    const juce::File blockers[] = { folder(), folder().getParentDirectory() };

    for (const auto& blocker : blockers)
    {
        SCOPED_TRACE (blocker.getFullPathName());
        removeUserPresetFolder();
        // For the second blocker, the parent of the preset folder, the helper above does not clear
        // the path itself, so the whole directory has to go before a file can take its place.
        blocker.deleteRecursively();
        ASSERT_TRUE (blocker.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

        ASSERT_TRUE (pm().loadPreset (2));
        setPlain (*p, "hold", 4.0f);

        EXPECT_FALSE (pm().saveUserPreset ("Nowhere"));
        EXPECT_EQ (pm().getCurrentPresetName(), "Breathy R&B");
        EXPECT_EQ (pm().currentIndex.load(), 2);
        EXPECT_TRUE (pm().dirty.load());
        EXPECT_EQ (pm().presets.size(), 32u);

        // Needed for the parent case: removeUserPresetFolder looks just at the preset folder's own
        // path, so it would leave this file behind and block later tests from creating the folder.
        blocker.deleteFile();
    }
}

TEST_F (UserPresetFiles, UnwritableTargetFailsAndChangesNothing)
{
    // A folder (not empty) where the preset file should be cannot be replaced by a file.
    const auto taken = folder().getChildFile ("Taken.kdpreset");
    ASSERT_TRUE (taken.createDirectory().wasOk());
    // An empty directory could be removed by a plain delete and then replaced; the file inside
    // rules that out.
    ASSERT_TRUE (taken.getChildFile ("inside").replaceWithText ("x"));
    ASSERT_TRUE (pm().loadPreset (2));

    EXPECT_FALSE (pm().saveUserPreset ("Taken"));
    EXPECT_EQ (pm().getCurrentPresetName(), "Breathy R&B");
    EXPECT_EQ (pm().currentIndex.load(), 2);
    // Also shows that the failed save left no temporary file beside the target.
    EXPECT_EQ (folderContents(), juce::StringArray ("Taken.kdpreset"));
}

// Of the fifteen items created here eight are listed. Extension and root tag match in any case,
// hidden files count, and two files may share a shown name. Left out are the sub-folder's preset,
// the wrong extension, the wrong root, the malformed and empty files, the directory and the link
// whose target does not exist.
TEST_F (UserPresetFiles, RescanListsWhatItShould)
{
    writePreset ("b.kdpreset", "KELDARO", "Bee");
    writePreset ("A.KDPRESET", "KELDARO", "Capital");
    writePreset ("x.kdpreset", "KELDARO", "lower x");
    writePreset ("X.kdpreset", "KELDARO", "upper X");
    writePreset ("lower.kdpreset", "keldaro", "Lower tag");
    writePreset ("Unnamed One.kdpreset", "KELDARO", {}, -7.0f);
    writePreset (".hidden.kdpreset", "KELDARO", "Hidden");
    writePreset ("sub/c.kdpreset", "KELDARO", "In a sub-folder");
    writePreset ("other.xml", "KELDARO", "Wrong extension");
    writePreset ("root.kdpreset", "OTHER", "Wrong root");
    writePreset ("twin.kdpreset", "KELDARO", "Bee");
    ASSERT_TRUE (folder().getChildFile ("garbage.kdpreset").replaceWithText ("<KELDARO version=\"1\" <<<"));
    ASSERT_TRUE (folder().getChildFile ("empty.kdpreset").create().wasOk());
    ASSERT_TRUE (folder().getChildFile ("dir.kdpreset").createDirectory().wasOk());
    ASSERT_EQ (::symlink ("/nonexistent/keldaro-target", folder().getChildFile ("dangling.kdpreset").getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (pm().loadPreset (11));
    pm().rescanUserPresets();

    // Sorted by file name rather than shown name, ignoring case, with capitals first on a tie:
    // ".hidden", "A", "b", "lower", "twin", "Unnamed One", "X", "x". A file without a preset
    // attribute takes its name from the file name, less the extension.
    EXPECT_EQ (userNames(), juce::StringArray ({ "Hidden", "Capital", "Bee", "Lower tag", "Bee", "Unnamed One", "upper X", "lower x" }));
    EXPECT_EQ (pm().presets.size(), 40u);

    for (size_t i = 32; i < pm().presets.size(); ++i)
    {
        EXPECT_EQ (pm().presets[i].category, "User");
        EXPECT_FALSE (pm().presets[i].isFactory);
    }

    // Index 37 is 32 + 5, the sixth user entry, "Unnamed One". Its file has a single PARAM, and
    // parameters missing from a file are not filled in.
    EXPECT_EQ (pm().presets[37].values.size(), 1u);
    EXPECT_EQ (pm().presets[37].values[0].value, -7.0f);

    // A rescan leaves the current preset alone.
    EXPECT_EQ (pm().currentIndex.load(), 11);
    EXPECT_EQ (pm().getCurrentPresetName(), "Rap Lead");

    // The factory part never changes, and a new processor finds the same list.
    EXPECT_EQ (pm().presets[31].name, "Hear What Goes");
    KeldaroAudioProcessor fresh (false);
    EXPECT_EQ (fresh.presetManager->presets.size(), 40u);
    // The host's program count covers factory and user presets together.
    EXPECT_EQ (fresh.getNumPrograms(), 40);

    // Files removed since go away at the next rescan.
    folder().getChildFile ("b.kdpreset").deleteFile();
    pm().rescanUserPresets();
    EXPECT_EQ (pm().presets.size(), 39u);
}

// A missing folder and a regular file in its place both count as having no user presets: the
// rescan drops the old entry and leaves the 32 factory ones.
TEST_F (UserPresetFiles, RescanWithoutAFolder)
{
    ASSERT_TRUE (pm().saveUserPreset ("One"));
    ASSERT_EQ (pm().presets.size(), 33u);
    removeUserPresetFolder();

    pm().rescanUserPresets();
    EXPECT_EQ (pm().presets.size(), 32u);

    ASSERT_TRUE (folder().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder().replaceWithText ("a file, not a folder"));
    pm().rescanUserPresets();
    EXPECT_EQ (pm().presets.size(), 32u);
}

TEST_F (UserPresetFiles, FilesNotInUtf8)
{
    ASSERT_TRUE (folder().createDirectory().wasOk());

    // Broken UTF-8: JUCE's file parser would read past the end of it.
    ASSERT_TRUE (juce::File (KELDARO_TEST_DATA_DIR).getChildFile ("invalid-utf8.kdpreset")
                     .copyFileTo (folder().getChildFile ("broken.kdpreset")));

    // A lead byte at the very end, with nothing left to follow it.
    const char cutShort[] = "<KELDARO version=\"1\" preset=\"cut\">\xff";
    // One less than sizeof leaves out the terminating zero, so \xff really is the last byte of the
    // file.
    ASSERT_TRUE (folder().getChildFile ("cut.kdpreset").replaceWithData (cutShort, sizeof (cutShort) - 1));

    // Text after a processing instruction inside the element: JUCE's parser would never return.
    ASSERT_TRUE (folder().getChildFile ("instruction.kdpreset")
                     .replaceWithText ("<?xml version=\"1.0\"?>\r\n<KELDARO version=\"1\" preset=\"pi\"><?x?> text </KELDARO>\r\n"));

    // A name written in Latin-1 by hand is read as Windows-1252, as any text file is.
    const char latin1[] = "<KELDARO version=\"1\" preset=\"S\xe9\x61nce\"><PARAM id=\"range\" value=\"4.0\"/></KELDARO>";
    // The "a" after \xe9 is spelled \x61 because a hex escape swallows the hex digits that follow
    // it; "\xe9a" would be read as one escape.
    ASSERT_TRUE (folder().getChildFile ("latin1.kdpreset").replaceWithData (latin1, sizeof (latin1) - 1));

    pm().rescanUserPresets();

    // None of the broken files is taken, so only the Latin-1 one is listed.
    EXPECT_EQ (userNames(), juce::StringArray (juce::String::fromUTF8 ("S\xc3\xa9\x61nce")));
    EXPECT_EQ (pm().presets.back().file.getFileName(), "latin1.kdpreset");
    EXPECT_EQ (pm().presets.back().values.size(), 1u);
}

// Accepted are leading blanks, an XML declaration, comments, the five predefined entities and
// numeric references (233 and E9 are both "é"). Refused are other processing instructions, CDATA,
// a DOCTYPE, bare ampersands, unknown entities, and references that are empty, unfinished, zero, a
// surrogate or above 10FFFF. Refusing the DOCTYPE matters because its entity "a" expands to two
// more of itself without end.
TEST_F (UserPresetFiles, WhichTextsAreRead)
{
    struct Case { const char* text; const char* name; }; // name null: refused
    const Case cases[] = {
        { "<KELDARO preset=\"plain\"/>", "plain" },
        { "  \r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KELDARO preset=\"declared\"/>", "declared" },
        { "<!-- saved by hand --><KELDARO preset=\"a comment\"><!-- inside --></KELDARO>", "a comment" },
        { "<KELDARO preset=\"&amp;&lt;&gt;&quot;&apos;&#233;&#xE9;&#XE9;\"/>", "&<>\"'\xc3\xa9\xc3\xa9\xc3\xa9" },
        { "<KELDARO preset=\"x\"><?x?>text</KELDARO>", nullptr },
        { "<?xml version=\"1.0\"?><?other?><KELDARO preset=\"x\"/>", nullptr },
        { "<KELDARO preset=\"x\">&#x011", nullptr },
        { "<KELDARO preset=\"&#x110000;\"/>", nullptr },
        { "<KELDARO preset=\"&#xD800;\"/>", nullptr },
        { "<KELDARO preset=\"&#0;\"/>", nullptr },
        { "<KELDARO preset=\"&#;\"/>", nullptr },
        { "<KELDARO preset=\"&#1234567890123;\"/>", nullptr },
        { "<KELDARO preset=\"&nbsp;\"/>", nullptr },
        { "<KELDARO preset=\"a & b\"/>", nullptr },
        { "<!DOCTYPE KELDARO [<!ENTITY a \"&#38;a;&#38;a;\">]><KELDARO preset=\"&a;\"/>", nullptr },
        { "<KELDARO preset=\"x\"><![CDATA[text]]></KELDARO>", nullptr },
    };

    ASSERT_TRUE (folder().createDirectory().wasOk());
    const auto file = folder().getChildFile ("case.kdpreset");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (c.text)));

        PresetEntry entry;
        const auto ok = PresetManager::readPresetFile (file, entry);
        EXPECT_EQ (ok, c.name != nullptr);

        // The null check keeps a wrongly accepted text from passing a null name to fromUTF8; the
        // mismatch is already reported above.
        if (ok && c.name != nullptr)
        {
            EXPECT_EQ (entry.name, juce::String::fromUTF8 (c.name));
        }
    }
}

// A failed read must leave the caller's entry untouched, including isFactory, which starts out
// true. A successful one replaces the values instead of appending, so the "ratio" put in
// beforehand is gone. The 64-character limit applies on reading too, since a file may hold a
// longer name than a save would write.
TEST_F (UserPresetFiles, ReadPresetFile)
{
    writePreset ("long.kdpreset", "KELDARO", juce::String::repeatedString ("x", 70), -3.0f);
    writePreset ("wrong.kdpreset", "NOPE", "Nope");

    PresetEntry entry;
    entry.name = "untouched";
    EXPECT_FALSE (PresetManager::readPresetFile (folder().getChildFile ("wrong.kdpreset"), entry));
    EXPECT_FALSE (PresetManager::readPresetFile (folder().getChildFile ("missing.kdpreset"), entry));
    EXPECT_EQ (entry.name, "untouched");
    EXPECT_TRUE (entry.isFactory);

    entry.values = { { "ratio", 2.0f } };
    ASSERT_TRUE (PresetManager::readPresetFile (folder().getChildFile ("long.kdpreset"), entry));
    EXPECT_EQ (entry.name, juce::String::repeatedString ("x", 64));
    EXPECT_FALSE (entry.isFactory);
    EXPECT_EQ (entry.file, folder().getChildFile ("long.kdpreset"));
    ASSERT_EQ (entry.values.size(), 1u);
    EXPECT_EQ (entry.values[0].id, "threshold");
    EXPECT_EQ (entry.values[0].value, -3.0f);
}

// The file stores output 4.0, yet loading it keeps the -2.0 and the bypass set afterwards.
// Threshold shows that the rest of the preset was applied.
TEST_F (UserPresetFiles, LoadingAUserPresetLeavesOutputAndBypass)
{
    setPlain (*p, "output", 4.0f);
    setPlain (*p, "threshold", -29.0f);
    ASSERT_TRUE (pm().saveUserPreset ("Loud"));

    setPlain (*p, "output", -2.0f);
    setPlain (*p, "bypass", 1.0f);
    ASSERT_TRUE (pm().loadPreset (0));
    ASSERT_TRUE (pm().loadPreset (32));

    EXPECT_FLOAT_EQ (plain (*p, "threshold"), -29.0f);
    EXPECT_FLOAT_EQ (plain (*p, "output"), -2.0f);
    EXPECT_EQ (plain (*p, "bypass"), 1.0f);
}

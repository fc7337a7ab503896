/*
 * Checks that StateFile::read gives back a saved state byte for byte and refuses other files with
 * a reason in the interface language. An empty string means success; a refusal is told by its text
 * and must leave the bytes empty. The refusals run as one table, to which the shared special files
 * and hostile texts are added, each built in the temporary folder just before it is read.
 */
#include "editor/app/StateFile.h"

#include "engine/presets/PresetManager.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/support/HangGuard.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
// A text in juce::AudioProcessor::copyXmlToBinary's form, as "Save current state..." writes it.
std::string blobOf (const std::string& text)
{
    // Marker, length in four bytes with the lowest first, text, closing zero byte. "<KELDARO/>"
    // has 10 characters, so its length is 0a 00 00 00 and the blob is 19 bytes long.
    std::string blob = "VC2!";

    for (int i = 0; i < 4; ++i)
        blob += (char) ((text.size() >> (8 * i)) & 0xff);

    // Built with a count, because appending the literal "\0" would add nothing.
    return blob + text + std::string (1, '\0');
}

class StateFileTest : public ::testing::Test
{
protected:
    // The expected reasons are written in English, so the language must be set before each test.
    void SetUp() override { setLanguage ("en"); }

    TempFolder folder;
};
} // namespace

TEST_F (StateFileTest, AStateOfThisProgramIsReadWhole)
{
    KeldaroAudioProcessor processor (false, KeldaroAudioProcessor::UserPresets::notListed);
    ASSERT_TRUE (processor.presetManager->loadPreset (5));
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto file = folder.file ("saved.state");
    ASSERT_TRUE (file.replaceWithData (saved.getData(), saved.getSize()));

    juce::MemoryBlock bytes;
    EXPECT_EQ (StateFile::read (file, bytes), juce::String());
    EXPECT_EQ (bytes, saved);
}

// Each refusal with its reason, never a wait or a read of the whole of a device.
TEST_F (StateFileTest, WhatHoldsNoStateIsRefusedWithTheReason)
{
    struct Case
    {
        // make returns false when the file could not be set up, which stops the test before the
        // read.
        juce::String what;
        std::function<bool (const juce::File&)> make;
        const char* reason;
    };

    // The file over the limit is well formed with the right root, so only its size can refuse it:
    // the spaces alone reach maxBytes, and tags and wrapping add 28 bytes.
    std::vector<Case> cases {
        { "nothing there", [] (const juce::File&) { return true; }, "The file is no longer there." },
        { "no state blob", [] (const juce::File& f) { return writeBytes (f, "<KELDARO/>"); }, "It is not a saved state." },
        { "an empty file", [] (const juce::File& f) { return writeBytes (f, ""); }, "It is not a saved state." },
        { "a blob of another program", [] (const juce::File& f) { return writeBytes (f, blobOf ("<OTHER version=\"1\"/>")); },
          "It is the saved state of another program." },
        { "a file over the limit", [] (const juce::File& f) { return writeBytes (f, blobOf ("<KELDARO>" + std::string (StateFile::maxBytes, ' ') + "</KELDARO>")); },
          "It is too large to be a saved state." },
    };

    for (const auto& special : specialFiles())
    {
        const auto what = juce::String (special.what);
        // The expected reason hangs on the wording of the description, so "1 GiB" must stay in it.
        cases.push_back ({ what, special.make, what.contains ("1 GiB") ? "It is too large to be a saved state." : "It is not a regular file." });
    }

    for (const auto& hostile : hostileTexts ("KELDARO"))
    {
        // Copied into the lambda below, which runs after this loop's variable is gone. Size is
        // judged first and on the whole blob, 9 bytes more than the text.
        const auto blob = blobOf (hostile.bytes);
        cases.push_back ({ juce::String ("a blob holding ") + hostile.what,
                           [blob] (const juce::File& f) { return writeBytes (f, blob); },
                           blob.size() > StateFile::maxBytes ? "It is too large to be a saved state."
                               : hostile.bytes.empty()       ? "It is not a saved state."
                                                             : "The saved state in it is damaged." });
    }

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.file ("case" + juce::String (n++) + ".state");
        ASSERT_TRUE (c.make (file));

        const HangGuard guard (c.what.toRawUTF8(), 60);
        juce::MemoryBlock bytes;
        EXPECT_EQ (StateFile::read (file, bytes), juce::String (c.reason));
        EXPECT_EQ (bytes.getSize(), 0u);
        removeSpecialFile (file);
    }
}

TEST_F (StateFileTest, TheReasonIsInTheInterfaceLanguage)
{
    setLanguage ("es");
    juce::MemoryBlock bytes;
    const auto reason = StateFile::read (juce::File ("/dev/zero"), bytes);
    // Looked up while Spanish is still set, as tr follows the current language.
    const auto spanish = tr ("It is not a regular file.");
    setLanguage ("en");

    EXPECT_EQ (reason, spanish);
    // Without this, a missing translation would pass: both sides above would be the English text.
    EXPECT_NE (reason, "It is not a regular file.");
}

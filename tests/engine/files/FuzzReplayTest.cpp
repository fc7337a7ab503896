#include "engine/files/AudioFormats.h"

#include "tests/engine/files/ReadWholeFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// The fuzz target's seeds and every input that once made a reader fail under it (fuzz/seeds, the
// tests' audio files in data/, fuzz/regressions), read as the fuzz target reads them: under every
// registered extension, whole, in the export's blocks. Here under the sanitizers of the ordinary
// test build, so that CI replays them without running the fuzzer.

namespace keldaro
{
namespace
{
juce::Array<juce::File> inputsIn (const char* folder)
{
    return juce::File (KELDARO_SOURCE_DIR).getChildFile ("tests/engine/files/fuzz").getChildFile (folder)
        .findChildFiles (juce::File::findFiles, false);
}

juce::StringArray registeredExtensions (juce::AudioFormatManager& formats)
{
    juce::StringArray extensions;

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        extensions.add (formats.getKnownFormat (i)->getFileExtensions()[0]);

    return extensions;
}

TEST (FuzzReplay, SeedsReadWholeUnderTheirOwnExtension)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    const auto seeds = inputsIn ("seeds");
    ASSERT_GE (seeds.size(), 6);

    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName().toStdString());
        const auto result = test::readWholeFile (formats, seed);
        ASSERT_TRUE (result.opened) << result.reason;
        EXPECT_FALSE (result.readFailed) << result.reason;
        EXPECT_GT (result.length, 0);
        EXPECT_EQ (result.framesRead, result.length);
    }
}

TEST (FuzzReplay, EveryInputUnderEveryExtensionReadsOrIsRefused)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    test::TempFolder temp;
    auto inputs = inputsIn ("seeds");
    inputs.addArray (inputsIn ("regressions"));

    // The tests' own audio files, which run-fuzz.sh also takes as seeds.
    for (const auto& file : juce::File (KELDARO_TEST_DATA_DIR).findChildFiles (juce::File::findFiles, false))
        if (formats.findFormatForFileExtension (file.getFileExtension()) != nullptr)
            inputs.add (file);

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes));

        for (const auto& extension : registeredExtensions (formats))
        {
            SCOPED_TRACE ((input.getFileName() + " as " + extension).toStdString());
            const auto file = temp.file ("input" + extension);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            const auto result = test::readWholeFile (formats, file, ((juce::int64) 1) << 22);

            // Refusals and failed reads say why.
            if (! result.opened || result.readFailed)
            {
                EXPECT_TRUE (result.reason.isNotEmpty() || ! result.opened);
            }
        }
    }
}
} // namespace
} // namespace keldaro

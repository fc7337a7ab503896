// libFuzzer target: every input is written to a file under each registered extension in turn
// (or under the one named by KELDARO_FUZZ_EXTENSION, e.g. "wav"), opened through the formats of
// registerAudioFormats as the player and the export open files, and read whole in the export's
// blocks. Built by the fuzz build only (KELDARO_FUZZ=ON); run by run-fuzz.sh.
#include "engine/files/AudioFormats.h"
#include "tests/engine/files/ReadWholeFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
struct FuzzState
{
    juce::AudioFormatManager formats;
    juce::StringArray extensions;
    std::string folder;

    FuzzState()
    {
        keldaro::registerAudioFormats (formats);

        if (const auto* only = std::getenv ("KELDARO_FUZZ_EXTENSION"); only != nullptr && *only != 0)
        {
            extensions.add ("." + juce::String (only).trimCharactersAtStart ("."));
        }
        else
        {
            for (int i = 0; i < formats.getNumKnownFormats(); ++i)
                extensions.add (formats.getKnownFormat (i)->getFileExtensions()[0]);
        }

        const auto* tmp = std::getenv ("TMPDIR");
        auto pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/keldaro-fuzz-XXXXXX";

        if (::mkdtemp (pattern.data()) != nullptr)
            folder = pattern;
    }

    ~FuzzState()
    {
        if (! folder.empty())
            juce::File (folder).deleteRecursively();
    }
};

FuzzState& state()
{
    static FuzzState s;
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& s = state();

    if (s.folder.empty())
        std::abort();

    for (const auto& extension : s.extensions)
    {
        const auto file = juce::File (s.folder).getChildFile ("input" + extension);

        if (! file.replaceWithData (data, size))
            std::abort();

        // A bound on the frames read keeps one input quick; a real file of this size is far shorter.
        keldaro::test::readWholeFile (s.formats, file, ((juce::int64) 1) << 22);
        file.deleteFile();
    }

    return 0;
}

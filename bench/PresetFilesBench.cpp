// The guarded reading of the program's XML files at their worst:
//
//   keldaro_bench --benchmark_filter='Preset|Refuse|Favourites'
//
// BM_ScanUserPresets: PresetManager::rescanUserPresets over a folder of 10,000 presets as the
// program writes them (the scan every start and every "Rescan User Presets" makes).
// BM_RefuseAtTheSizeLimit: GuardedXmlReader::readFile of a 4 MiB file (the size limit) whose
// damage is found only at its very end, per kind of damage; and a file one byte over the
// limit, refused before it is read.
// BM_ReadHundredThousandFavourites: the interface settings with 100,000 favourites, read as
// the program reads them at start.
#include "engine/presets/PresetManager.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "platform/GuardedXmlReader.h"
#include "platform/SettingsFile.h"
#include "ui/kit/UiSettings.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr size_t sizeLimit = 4 * 1024 * 1024;

void BM_ScanUserPresets (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto folder = keldaro::PresetManager::getUserPresetFolder();
    folder.deleteRecursively();

    keldaro::KeldaroAudioProcessor processor (false, keldaro::KeldaroAudioProcessor::UserPresets::notListed);
    auto& pm = *processor.presetManager;

    if (! pm.saveUserPreset ("Preset 0"))
    {
        state.SkipWithError ("could not save a preset");
        return;
    }

    const auto first = folder.getChildFile ("Preset 0.kdpreset");

    for (int i = 1; i < count; ++i)
        first.copyFileTo (folder.getChildFile ("Preset " + juce::String (i) + ".kdpreset"));

    for (auto _ : state)
    {
        pm.rescanUserPresets();
        benchmark::DoNotOptimize (pm.presets.size());
    }

    if ((int) pm.presets.size() != pm.numFactoryPresets + count)
        state.SkipWithError ("not every preset was listed");

    state.counters["presets"] = count;
    folder.deleteRecursively();
}

// 4 MiB of a well-formed beginning, then the damage.
std::string damagedAtTheEnd (int kind)
{
    std::string start = "<KELDARO version=\"1\">";
    std::string end;

    switch (kind)
    {
        case 0: end = "<?x?>b</KELDARO>"; break;                                          // processing instruction
        case 1: end = "<a v=\"\xd0"; break;                                                // cut inside UTF-8
        case 2: end = "<a v=\"" + std::string (65, '9') + "\"/></KELDARO>"; break;         // number too long
        case 3: for (int i = 0; i < 40; ++i) end += "<a>"; break;                          // nesting too deep
        case 4: end = "<a>&#x01"; break;                                                   // cut inside a reference
        default: break;
    }

    // The middle: wide elements with long attributes, as many as the element limit allows.
    std::string middle;
    const auto room = sizeLimit - start.size() - end.size();
    const std::string element = "<PARAM id=\"" + std::string (400, 'x') + "\" value=\"-12.0\"/>";

    for (int i = 0; i < 9000 && middle.size() + element.size() < room; ++i)
        middle += element;

    middle.append (room - middle.size(), ' ');
    return start + middle + end;
}

void BM_RefuseAtTheSizeLimit (benchmark::State& state)
{
    static const char* names[] = { "instruction", "utf8", "number", "nesting", "reference", "one byte over" };
    const auto kind = (int) state.range (0);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("keldaro-refuse-bench.kdpreset");

    if (kind == 5)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        out.writeRepeatedByte (' ', sizeLimit + 1);
    }
    else
    {
        const auto bytes = damagedAtTheEnd (kind);
        file.replaceWithData (bytes.data(), bytes.size());
    }

    state.SetLabel (names[kind]);

    for (auto _ : state)
    {
        auto result = keldaro::platform::GuardedXmlReader::readFile (file);

        if (result)
            state.SkipWithError ("a damaged file was taken");

        benchmark::DoNotOptimize (result.problem);
    }

    file.deleteFile();
}

void BM_ReadHundredThousandFavourites (benchmark::State& state)
{
    juce::StringArray names;

    for (int i = 0; i < 100000; ++i)
        names.add ("Preset " + juce::String (i));

    {
        keldaro::platform::SettingsFile::Options options;
        options.millisecondsBeforeSaving = -1;
        keldaro::platform::SettingsFile file (keldaro::platform::settingsFile(), options);
        file.setValue ("favourites", names.joinIntoString ("\n"));
        file.save();
    }

    for (auto _ : state)
    {
        keldaro::UiSettings settings;

        if (settings.favourites.size() != 100000)
            state.SkipWithError ("favourites lost");
    }

    keldaro::platform::settingsFile().deleteFile();
}
} // namespace

BENCHMARK (BM_ScanUserPresets)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_RefuseAtTheSizeLimit)->DenseRange (0, 5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadHundredThousandFavourites)->Unit (benchmark::kMillisecond)->Iterations (5);

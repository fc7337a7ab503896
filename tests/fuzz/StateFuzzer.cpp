// libFuzzer target for the ways outside bytes reach the program's XML readers: a processor state
// blob handed to setStateInformation (the wrapper's saved state, or a state file the user picks),
// a preset file in the user preset folder, and a settings file (the wrapper's, as the program
// reads it). The first input byte picks the path (2: settings, other even: state, odd: preset);
// the rest is the blob or the file's content.
//
// What must hold: input that is refused changes nothing; input that is taken leaves every
// parameter finite and inside its range, a current index that names an entry (or -1), a name of
// at most 64 characters, a side of 0 or 1 and finite slot values, and restoring the resulting
// state again changes nothing. A settings file is either set aside or taken; what is taken
// writes back and reads again as the same values, and the values JUCE's wrapper goes on to read
// with its own parser and decoder (the audio setup, the saved state) do not trouble them.
#include "editor/app/WrapperSettings.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/presets/PresetManager.h"
#include "platform/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "broken: %s\n", what);
        std::abort();
    }
}

juce::String stateText (keldaro::KeldaroAudioProcessor& p)
{
    return p.presetManager->createState()->toString (juce::XmlElement::TextFormat().singleLine());
}

struct Harness
{
    Harness()
    {
        // A baseline away from the defaults, with both compare slots filled and side B.
        auto& pm = *processor.presetManager;
        pm.loadPreset (9);
        pm.toggleCompare();

        for (auto* param : processor.getParameters())
            param->setValueNotifyingHost (0.37f);

        pm.toggleCompare();
        pm.toggleCompare();
        baseline = pm.createState();
        inputFile = juce::File (juce::String (::getenv ("HOME"))).getChildFile ("fuzz-input.kdpreset");
        settingsFile = inputFile.getSiblingFile ("fuzz-input.settings");
    }

    void reset()
    {
        processor.presetManager->restoreState (*baseline);
    }

    void checkInvariants()
    {
        auto& pm = *processor.presetManager;

        for (auto* param : processor.getParameters())
        {
            const auto v = param->getValue();
            require (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "parameter value inside 0..1");
        }

        const auto index = pm.currentIndex.load();
        require (index >= -1 && index < (int) pm.presets.size(), "current index names an entry or is -1");

        const auto name = pm.getCurrentPresetName();
        require (name.length() <= 64, "name of at most 64 characters");

        if (index >= 0)
            require (pm.presets[(size_t) index].name == name, "an index names the entry of that name");

        require (pm.compareSide.load() == 0 || pm.compareSide.load() == 1, "side 0 or 1");

        for (const auto& slot : pm.compareSlots)
            for (const auto& v : slot)
                require (v.id.isNotEmpty() && std::isfinite (v.value), "slot entries with an id and a finite value");

        // Restoring what we now hold must give the same state back.
        const auto before = stateText (processor);
        require (pm.restoreState (*pm.createState()), "own state restores");
        require (stateText (processor) == before, "own state round trip");
    }

    void fuzzState (const uint8_t* data, size_t size)
    {
        reset();
        const auto before = stateText (processor);

        processor.setStateInformation (data, (int) size);

        const auto decoded = keldaro::PresetManager::stateFromBinary (data, (int) size);
        const auto taken = decoded != nullptr && decoded->getTagName().equalsIgnoreCase ("KELDARO");

        if (! taken)
            require (stateText (processor) == before, "refused state changes nothing");
        else
            checkInvariants();
    }

    void fuzzPresetFile (const uint8_t* data, size_t size)
    {
        require (inputFile.replaceWithData (data, size), "fuzz input written");

        keldaro::PresetEntry entry;
        entry.name = "untouched";
        entry.values = { { "ratio", 2.0f } };

        if (! keldaro::PresetManager::readPresetFile (inputFile, entry))
        {
            require (entry.name == "untouched" && entry.isFactory && entry.file == juce::File()
                         && entry.values.size() == 1 && entry.values[0].id == "ratio",
                     "refused file leaves the entry alone");
            return;
        }

        require (entry.name.length() <= 64, "file name of at most 64 characters");
        require (! entry.isFactory && entry.file == inputFile, "user entry with its file");

        for (const auto& v : entry.values)
            require (v.id.isNotEmpty() && std::isfinite (v.value), "file values with an id and a finite value");

        reset();
        processor.presetManager->applyValues (entry.values, false);
        checkInvariants();
    }

    void fuzzSettingsFile (const uint8_t* data, size_t size)
    {
        const auto damaged = keldaro::platform::SettingsFile::damagedFileFor (settingsFile);
        damaged.deleteFile();
        require (settingsFile.replaceWithData (data, size) || size == 0, "fuzz input written");
        require (settingsFile.existsAsFile() || settingsFile.create().wasOk(), "fuzz input there");

        auto options = keldaro::WrapperSettings::options();
        options.millisecondsBeforeSaving = -1;
        juce::StringPairArray taken;

        {
            keldaro::platform::SettingsFile settings (settingsFile, options);

            if (damaged.exists())
            {
                require (! settingsFile.exists() && settings.getAllProperties().size() == 0, "set aside: the defaults");
                return;
            }

            taken = settings.getAllProperties();

            // What JUCE's wrapper does with them next.
            if (settings.containsKey ("audioSetup"))
                juce::ignoreUnused (juce::parseXML (settings.getValue ("audioSetup")));

            juce::MemoryBlock state;
            juce::ignoreUnused (state.fromBase64Encoding (settings.getValue ("filterState")));

            settings.setValue ("fuzz-written", "1");
            require (settings.save(), "taken settings write back");
        }

        keldaro::platform::SettingsFile again (settingsFile, options);
        require (! damaged.exists(), "what was written is taken again");
        require (again.getValue ("fuzz-written") == "1", "the change was written");

        // Values that look like XML are kept as JUCE keeps them, as XML: they may come back in
        // JUCE's own spelling; every other value comes back as it was.
        for (int i = 0; i < taken.size(); ++i)
            if (! taken.getAllValues()[i].trimStart().startsWithChar ('<'))
                require (again.getValue (taken.getAllKeys()[i]) == taken.getAllValues()[i], "values write back unchanged");
    }

    keldaro::KeldaroAudioProcessor processor { false };
    std::unique_ptr<juce::XmlElement> baseline;
    juce::File inputFile;
    juce::File settingsFile;
};

Harness* harness = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A HOME of its own, so the user preset folder of the person running this is never read.
    static char home[] = "/tmp/keldaro-fuzz-home-XXXXXX";

    if (::mkdtemp (home) == nullptr)
        return 1;

    ::setenv ("HOME", home, 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    // Both live to the end of the process and are never destroyed: JUCE's shutdown list is a
    // static made after the initialiser, so destroying them at exit would run in the wrong order.
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInit);
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    if (data[0] == 2)
        harness->fuzzSettingsFile (data + 1, size - 1);
    else if ((data[0] & 1) == 0)
        harness->fuzzState (data + 1, size - 1);
    else
        harness->fuzzPresetFile (data + 1, size - 1);

    return 0;
}

#pragma once

#include "engine/presets/PresetManager.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "tests/support/TestSupport.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <memory>

namespace keldaro::test
{
// A processor with no user presets and no favourites, cleared again afterwards, and English
// as the interface language.
class PresetFixture : public ::testing::Test
{
protected:
    PresetFixture()
    {
        clearUserPresetsAndFavourites();
        processor = std::make_unique<KeldaroAudioProcessor> (false);
    }

    ~PresetFixture() override
    {
        processor.reset();
        clearUserPresetsAndFavourites();
        setLanguage ("en");
    }

    static void clearUserPresetsAndFavourites()
    {
        PresetManager::getUserPresetFolder().deleteRecursively();
        auto settings = UiSettings::getShared();

        for (const auto& name : juce::StringArray (settings->favourites))
            settings->toggleFavourite (name);
    }

    PresetManager& manager() { return *processor->presetManager; }

    // The index of the first entry of this name; -1 when there is none.
    int indexOf (const juce::String& name)
    {
        for (int i = 0; i < (int) manager().presets.size(); ++i)
            if (manager().presets[(size_t) i].name == name)
                return i;

        ADD_FAILURE() << "no preset " << name;
        return -1;
    }

    // Writes user presets of these names as the program would, then makes Init current again.
    void addUserPresets (std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            ASSERT_TRUE (manager().saveUserPreset (name)) << name;

        ASSERT_TRUE (manager().loadPreset (0));
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = *processor->apvts.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float plain (const juce::String& id)
    {
        auto& p = *processor->apvts.getParameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // Writes the parameter changes made so far into the undo history now, as the parameter
    // state's own timer would a little later.
    void flush() { processor->apvts.copyState(); }

    std::unique_ptr<KeldaroAudioProcessor> processor;
};
} // namespace keldaro::test

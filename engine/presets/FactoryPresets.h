#pragma once

#include "engine/presets/PresetEntry.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace keldaro
{
// One row of the factory table. No row sets "output" or "bypass".
struct FactoryPreset
{
    const char* name;
    float threshold;  // dB
    float frequency;  // Hz
    float bandTop;    // Hz
    float range;      // dB
    int mode;         // a Mode
    float ratio;
    float attack;     // ms
    float release;    // ms
    float hold;       // ms
    int stereo;       // a Stereo
    int phase;        // a Phase
    int listen;       // a Listen (choice indices, engine/parameters/ParameterTable.h)
};

struct FactoryCategory
{
    const char* name;
    std::vector<FactoryPreset> presets;
};

// The nine factory categories with their 31 presets, built once and kept to the end.
const std::vector<FactoryCategory>& getFactoryCategories();

// "Init", the nine factory categories, "User": the order of categories in every preset list.
const juce::StringArray& getPresetCategoryNames();
juce::StringArray buildPresetCategoryNames();

PresetEntry makeFactoryPreset (const FactoryPreset& row, const FactoryCategory& category);

// "Init" followed by the 31 factory presets in table order: 32 entries.
std::vector<PresetEntry> createFactoryPresets();
} // namespace keldaro

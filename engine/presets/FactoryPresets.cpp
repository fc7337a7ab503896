/*
 * Holds the built-in presets as a constant table and turns them into the entries the preset list
 * works with. The table is grouped by category; the category names are read from it in table
 * order, and each row is expanded into ID and value pairs stamped with its category's name.
 * PresetManager takes the finished list in its constructor and puts the user presets after it, so
 * a row's place in the table decides its index in the list.
 */
#include "engine/presets/FactoryPresets.h"

#include "engine/parameters/ParameterTable.h"

namespace keldaro
{
// Each row fills a FactoryPreset by position, so the columns must keep the order of its fields;
// the last three are stereo, phase and listen, and swapping two of them would still compile.
// Values are plain units and are not checked here: PresetManager clamps and snaps them on load, so
// a threshold of -40 would load as -30. The table is a function-local static, built on the first
// call, and the reference stays valid afterwards.
const std::vector<FactoryCategory>& getFactoryCategories()
{
    //                 name                  thresh  freq    top      range mode ratio  attack release hold  st ph li
    static const std::vector<FactoryCategory> categories {
        { "Female Vocal", {
            { "Female Pop Lead",    -20.0f, 6000.0f, 13000.0f,  9.0f, 0,  5.0f, 0.5f,  50.0f,  0.0f, 0, 0, 0 },
            { "Breathy R&B",        -22.0f, 6500.0f, 14000.0f,  8.0f, 0,  3.0f, 1.0f,  90.0f,  8.0f, 0, 0, 0 },
            { "Bright Belter",      -28.0f, 5000.0f, 14000.0f, 12.0f, 0, 10.0f, 0.3f,  40.0f,  0.0f, 0, 0, 0 },
            { "Soft Ballad",        -18.0f, 6000.0f, 13000.0f,  6.0f, 0,  2.5f, 1.5f, 120.0f, 10.0f, 0, 0, 0 },
            { "Close Mic Airy",     -24.0f, 7000.0f, 16000.0f, 12.0f, 0,  6.0f, 0.3f,  45.0f,  2.0f, 0, 0, 0 },
        } },
        { "Male Vocal", {
            { "Male Pop Lead",      -18.0f, 4500.0f, 11000.0f,  8.0f, 0,  4.0f, 0.5f,  55.0f,  0.0f, 0, 0, 0 },
            { "Rock Vocal",         -24.0f, 4000.0f, 12000.0f, 12.0f, 0,  8.0f, 0.2f,  35.0f,  0.0f, 0, 0, 0 },
            { "Warm Baritone",      -16.0f, 4000.0f, 10000.0f,  7.0f, 0,  3.0f, 0.8f,  80.0f,  5.0f, 0, 0, 0 },
            { "Gritty Singer",      -18.0f, 5000.0f, 12000.0f, 10.0f, 1,  8.0f, 0.3f,  35.0f,  0.0f, 0, 0, 0 },
            { "Crooner",            -16.0f, 4000.0f, 10000.0f,  6.0f, 0,  2.5f, 1.5f, 120.0f, 10.0f, 0, 0, 0 },
        } },
        { "Rap & Spoken", {
            { "Rap Lead",           -22.0f, 5000.0f, 12000.0f, 10.0f, 0,  6.0f, 0.2f,  35.0f,  0.0f, 0, 0, 0 },
            { "Fast Flow",          -28.0f, 4500.0f, 12000.0f, 12.0f, 0, 10.0f, 0.1f,  20.0f,  0.0f, 0, 0, 0 },
            { "Ad Libs",            -20.0f, 5000.0f, 12000.0f, 10.0f, 1,  8.0f, 0.2f,  30.0f,  0.0f, 0, 0, 0 },
            { "Spoken Word",        -18.0f, 4500.0f, 11000.0f,  7.0f, 0,  3.0f, 0.8f,  80.0f,  5.0f, 0, 0, 0 },
        } },
        { "Podcast & Speech", {
            { "Podcast Host",       -18.0f, 5000.0f, 11000.0f,  7.0f, 0,  4.0f, 0.5f,  70.0f,  5.0f, 0, 0, 0 },
            { "Interview Guest",    -16.0f, 4000.0f, 10000.0f,  6.0f, 1,  3.0f, 0.8f,  80.0f,  5.0f, 0, 0, 0 },
            { "Audiobook",          -16.0f, 5500.0f, 12000.0f,  6.0f, 0,  2.5f, 1.5f, 120.0f, 10.0f, 0, 0, 0 },
            { "Voice Over",         -22.0f, 5000.0f, 12000.0f,  9.0f, 0,  5.0f, 0.3f,  50.0f,  3.0f, 0, 0, 0 },
        } },
        { "Choir & Backing", {
            { "Backing Stack",      -24.0f, 5500.0f, 13000.0f, 10.0f, 0,  5.0f, 0.3f,  50.0f,  0.0f, 0, 0, 0 },
            { "Choir Wide",         -20.0f, 5500.0f, 13000.0f,  7.0f, 0,  3.0f, 1.0f, 100.0f,  5.0f, 1, 0, 0 },
            { "Tight Doubles",      -28.0f, 4500.0f, 12000.0f, 12.0f, 0,  8.0f, 0.2f,  35.0f,  0.0f, 0, 0, 0 },
        } },
        { "Bright & Airy", {
            { "Air Shine",          -20.0f, 8000.0f, 18000.0f,  8.0f, 0,  3.0f, 0.5f,  60.0f,  0.0f, 0, 2, 0 },
            { "Sparkle Keeper",     -24.0f, 8500.0f, 18000.0f, 10.0f, 0,  3.0f, 0.4f,  40.0f,  0.0f, 0, 0, 0 },
            { "Crisp Top",          -24.0f, 7000.0f, 15000.0f, 10.0f, 0,  5.0f, 0.4f,  50.0f,  0.0f, 0, 0, 0 },
        } },
        { "Gentle Touch", {
            { "Barely There",        -9.0f, 5500.0f, 12000.0f,  3.0f, 0,  2.0f, 1.0f, 100.0f,  0.0f, 0, 0, 0 },
            { "Smooth Edge",        -14.0f, 5000.0f, 11000.0f,  4.0f, 0,  2.5f, 1.0f,  80.0f,  5.0f, 0, 0, 0 },
            { "Transparent",        -12.0f, 5500.0f, 13000.0f,  3.0f, 0,  2.0f, 0.8f, 100.0f,  0.0f, 0, 0, 0 },
        } },
        { "Mix Bus & Master", {
            { "Mix Bus Tamer",      -14.0f, 6000.0f, 14000.0f,  3.0f, 0,  2.0f, 1.0f,  80.0f,  0.0f, 1, 2, 0 },
            { "Master Ess Guard",   -12.0f, 6000.0f, 16000.0f,  2.5f, 0,  2.0f, 0.5f,  60.0f,  0.0f, 0, 2, 0 },
        } },
        { "Tools & Listen", {
            { "Find the Ess",       -12.0f, 4500.0f, 11000.0f,  6.0f, 0,  4.0f, 0.5f,  50.0f,  0.0f, 0, 0, 1 },
            { "Hear What Goes",     -20.0f, 4500.0f, 11000.0f, 12.0f, 0,  6.0f, 0.5f,  50.0f,  0.0f, 0, 0, 2 },
        } },
    };

    return categories;
}

// Takes the names from the table, so a new category appears here by itself: 1 + 9 + 1 = 11 names
// at present.
juce::StringArray buildPresetCategoryNames()
{
    juce::StringArray names;
    names.add (initPresetName);

    for (const auto& category : getFactoryCategories())
        names.add (category.name);

    // The same text as the default category of a PresetEntry, which preset files keep when they
    // are read; change both together.
    names.add ("User");
    return names;
}

// Builds the list on the first call and hands out the same one from then on.
const juce::StringArray& getPresetCategoryNames()
{
    static const juce::StringArray names = buildPresetCategoryNames();
    return names;
}

// Copies a row into an entry that no longer depends on the table.
PresetEntry makeFactoryPreset (const FactoryPreset& row, const FactoryCategory& category)
{
    PresetEntry entry;
    entry.name = row.name;
    entry.category = category.name;
    entry.isFactory = true;
    // Values are looked up by ID on load, so their order here is free, but a field left out would
    // load as the parameter's default. The choices are cast because a braced list does not accept
    // an int variable as a float: stereo 1 in "Choir Wide" is stored as 1.0, the index of "Mid".
    entry.values = {
        { ParamIDs::threshold, row.threshold },
        { ParamIDs::frequency, row.frequency },
        { ParamIDs::bandTop, row.bandTop },
        { ParamIDs::range, row.range },
        { ParamIDs::mode, (float) row.mode },
        { ParamIDs::ratio, row.ratio },
        { ParamIDs::attack, row.attack },
        { ParamIDs::release, row.release },
        { ParamIDs::hold, row.hold },
        { ParamIDs::stereo, (float) row.stereo },
        { ParamIDs::phase, (float) row.phase },
        { ParamIDs::listen, (float) row.listen },
    };
    return entry;
}

// The order matters to saved states, which store an index and a name: after a row is inserted, the
// presets behind it move up by one, and a state saved with one of them restores its values but
// gets index -1 because the name at its index differs.
std::vector<PresetEntry> createFactoryPresets()
{
    std::vector<PresetEntry> list;

    // Its values stay empty on purpose: loading sets each parameter without a value to its
    // default, leaving output and bypass alone. It must come first, since loadInitPreset loads
    // index 0.
    PresetEntry init;
    init.name = initPresetName;
    init.category = initPresetName;
    init.isFactory = true;
    list.push_back (std::move (init));

    // Rows follow "Init" without gaps: "Female Pop Lead" gets index 1, "Male Pop Lead" 6 and "Hear
    // What Goes" 31.
    for (const auto& category : getFactoryCategories())
        for (const auto& row : category.presets)
            list.push_back (makeFactoryPreset (row, category));

    return list;
}
} // namespace keldaro

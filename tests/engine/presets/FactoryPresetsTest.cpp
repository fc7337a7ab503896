/*
 * Pins the factory preset table down and checks that a processor can load it unchanged. The first
 * tests compare createFactoryPresets, getFactoryCategories and getPresetCategoryNames with
 * expected names, sizes, choices and a few full rows. The last one loads the presets one after
 * another through the preset manager and compares the parameters with the table. A deliberate
 * change to the table therefore needs the matching expectation changed here as well.
 */
#include "PresetTestHelpers.h"

#include "engine/presets/FactoryPresets.h"

#include <set>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
// The order of the values in each preset. SpotRows relies on it too: position k in its number rows
// belongs to the id at position k here.
const char* const valueOrder[] = { "threshold", "frequency", "bandTop", "range", "mode", "ratio",
                                   "attack", "release", "hold", "stereo", "phase", "listen" };
} // namespace

TEST (FactoryPresets, InitThenThirtyOnePresetsInTableOrder)
{
    const auto list = createFactoryPresets();
    ASSERT_EQ (list.size(), 32u);

    EXPECT_EQ (list[0].name, "Init");
    EXPECT_EQ (list[0].category, "Init");
    EXPECT_TRUE (list[0].isFactory);
    // Init carries no values of its own, which is why the loops over presets in this file start at
    // index 1.
    EXPECT_TRUE (list[0].values.empty());
    EXPECT_EQ (list[0].file, juce::File());

    EXPECT_EQ (list[1].name, "Female Pop Lead");
    EXPECT_EQ (list[1].category, "Female Vocal");
    EXPECT_EQ (list[31].name, "Hear What Goes");
    EXPECT_EQ (list[31].category, "Tools & Listen");

    std::set<juce::String> names;

    for (size_t i = 1; i < list.size(); ++i)
    {
        const auto& e = list[i];
        SCOPED_TRACE (e.name);
        EXPECT_TRUE (e.isFactory);
        EXPECT_EQ (e.file, juce::File());
        names.insert (e.name);

        ASSERT_EQ (e.values.size(), 12u);

        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ (e.values[k].id, valueOrder[k]);
    }

    // A set drops duplicates, so two presets sharing a name would leave fewer than 31 entries.
    EXPECT_EQ (names.size(), 31u) << "preset names must be distinct";
}

TEST (FactoryPresets, CategoriesInOrderWithTheirSizes)
{
    struct Expected { const char* name; size_t count; };
    // The sizes add up to 31, the number of presets after Init in the flat list.
    const Expected expected[] = { { "Female Vocal", 5 }, { "Male Vocal", 5 }, { "Rap & Spoken", 4 },
                                  { "Podcast & Speech", 4 }, { "Choir & Backing", 3 }, { "Bright & Airy", 3 },
                                  { "Gentle Touch", 3 }, { "Mix Bus & Master", 2 }, { "Tools & Listen", 2 } };

    const auto& categories = getFactoryCategories();
    ASSERT_EQ (categories.size(), 9u);

    for (size_t i = 0; i < 9; ++i)
    {
        EXPECT_STREQ (categories[i].name, expected[i].name);
        EXPECT_EQ (categories[i].presets.size(), expected[i].count) << expected[i].name;
    }

    const auto& names = getPresetCategoryNames();
    ASSERT_EQ (names.size(), 11);
    EXPECT_EQ (names[0], "Init");
    EXPECT_EQ (names[10], "User");

    // Init takes index 0, so factory category i is found at i + 1, and User follows the ninth at
    // index 10.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (names[i + 1], expected[i].name);

    // Comparing addresses shows that each call returns the same object and not a fresh one, so
    // callers may hold on to the reference.
    EXPECT_EQ (&getPresetCategoryNames(), &names);
    EXPECT_EQ (&getFactoryCategories(), &categories);
}

TEST (FactoryPresets, ChoiceColumns)
{
    // Every preset not listed here uses index 0 of every choice.
    struct Row { const char* name; int mode, stereo, phase, listen; };
    const Row nonDefault[] = {
        { "Gritty Singer", 1, 0, 0, 0 },  { "Ad Libs", 1, 0, 0, 0 },        { "Interview Guest", 1, 0, 0, 0 },
        { "Choir Wide", 0, 1, 0, 0 },     { "Mix Bus Tamer", 0, 1, 2, 0 },  { "Air Shine", 0, 0, 2, 0 },
        { "Master Ess Guard", 0, 0, 2, 0 }, { "Find the Ess", 0, 0, 0, 1 }, { "Hear What Goes", 0, 0, 0, 2 },
    };

    for (const auto& category : getFactoryCategories())
    {
        for (const auto& row : category.presets)
        {
            SCOPED_TRACE (row.name);
            Row expected { row.name, 0, 0, 0, 0 };

            // Rows are matched by name. A name misspelt in the table above matches nothing, so its
            // preset is compared with all zeros and fails, since each listed row has a choice that
            // is not 0.
            for (const auto& r : nonDefault)
                if (juce::String (r.name) == row.name)
                    expected = r;

            EXPECT_EQ (row.mode, expected.mode);
            EXPECT_EQ (row.stereo, expected.stereo);
            EXPECT_EQ (row.phase, expected.phase);
            EXPECT_EQ (row.listen, expected.listen);
        }
    }
}

TEST (FactoryPresets, SpotRows)
{
    const auto list = createFactoryPresets();
    struct Row { int index; float values[12]; };
    // The index counts Init as 0. In row 28 the stereo value 1 and phase value 2 are the choices
    // listed above for Mix Bus Tamer.
    const Row rows[] = {
        { 2, { -22.0f, 6500.0f, 14000.0f, 8.0f, 0.0f, 3.0f, 1.0f, 90.0f, 8.0f, 0.0f, 0.0f, 0.0f } },
        { 12, { -28.0f, 4500.0f, 12000.0f, 12.0f, 0.0f, 10.0f, 0.1f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { 28, { -14.0f, 6000.0f, 14000.0f, 3.0f, 0.0f, 2.0f, 1.0f, 80.0f, 0.0f, 1.0f, 2.0f, 0.0f } },
        { 29, { -12.0f, 6000.0f, 16000.0f, 2.5f, 0.0f, 2.0f, 0.5f, 60.0f, 0.0f, 0.0f, 2.0f, 0.0f } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (list[(size_t) row.index].name);

        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ (list[(size_t) row.index].values[k].value, row.values[k]) << valueOrder[k];
    }
}

// Loads every factory preset into a real processor and reads the parameters back: a table value
// outside its parameter's range or off its step would come back changed.
TEST (FactoryPresets, EveryPresetLoadsExactlyAsListed)
{
    KeldaroAudioProcessor p (false);
    auto& pm = *p.presetManager;

    // Output and bypass are not part of a preset. They are set once before the loop and checked
    // after each load, so a load that resets either one is caught.
    setPlain (p, "output", 3.5f);
    setPlain (p, "bypass", 1.0f);

    for (int i = 1; i < pm.numFactoryPresets; ++i)
    {
        const auto& entry = pm.presets[(size_t) i];
        SCOPED_TRACE (entry.name);

        ASSERT_TRUE (pm.loadPreset (i));
        EXPECT_EQ (pm.getCurrentPresetName(), entry.name);
        EXPECT_EQ (pm.currentIndex.load(), i);
        // Loading sets many parameters, but that must not count as an edit by the user.
        EXPECT_FALSE (pm.dirty.load());

        const auto captured = pm.captureValues();
        ASSERT_EQ (captured.size(), 12u);

        for (const auto& v : entry.values)
        {
            SCOPED_TRACE (v.id);
            auto& r = param (p, v.id);
            const auto& range = r.getNormalisableRange();
            const auto step = range.interval;

            EXPECT_GE (v.value, range.start);
            EXPECT_LE (v.value, range.end);

            const auto it = std::find_if (captured.begin(), captured.end(), [&v] (const ParamValue& c) { return c.id == v.id; });
            ASSERT_NE (it, captured.end());
            // Allows a thousandth of a step for float rounding: with a step of 0.1 that is 0.0001.
            // A value moved to the nearest step or to the end of the range would usually be off by
            // far more. If the interval is 0, the match must be exact.
            EXPECT_NEAR (it->value, v.value, step * 1.0e-3f);
            EXPECT_NEAR (plain (p, v.id), v.value, step * 1.0e-3f);
        }

        EXPECT_FLOAT_EQ (plain (p, "output"), 3.5f);
        EXPECT_EQ (plain (p, "bypass"), 1.0f);
    }
}

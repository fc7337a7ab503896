/*
 * Checks what the header bar offers for presets without opening a window: the menu it builds, the
 * effect of a menu result, the previous and next buttons, and the name suggested for saving. The
 * fixture supplies the processor, and manager() is the state that the tests and the header share.
 * A test sets up presets and language, makes a Bar, then either flattens the built menu into Entry
 * lists or calls a handler directly and reads the current index, the dirty flag and a parameter.
 * Preset ids in the menu count from 1, so id n stands for the preset at index n - 1.
 */
#include "editor/header/HeaderBar.h"
#include "engine/presets/FactoryPresets.h"
#include "engine/processor/ParameterLayout.h"
#include "tests/editor/PresetFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace keldaro
{
namespace
{
    using PresetMenuTest = test::PresetFixture;
    using SteppingTest = test::PresetFixture;
    using SaveSuggestionTest = test::PresetFixture;

    // One entry of a menu as a user sees it.
    struct Entry
    {
        juce::String text;
        int id = 0;
        bool enabled = false;
        bool ticked = false;
        bool separator = false;
        bool sectionHeader = false;
        const juce::PopupMenu* subMenu = nullptr;
    };

    // Flattens one level of a menu in display order. A submenu stays a borrowed pointer, so the
    // menu must outlive the entries; call this again on *subMenu to see its items.
    std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<Entry> entries;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            entries.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator,
                                 item.isSectionHeader, item.subMenu.get() });
        }

        return entries;
    }

    // The items of the main menu from Factory's header to User's.
    std::vector<Entry> factoryPart (const std::vector<Entry>& entries)
    {
        // The first section header opens the part and the second ends it, and neither is kept. A
        // separator in between would be kept and would upset the size checks of the callers.
        std::vector<Entry> part;
        bool inside = false;

        for (const auto& e : entries)
        {
            if (e.sectionHeader)
            {
                if (inside)
                    break;

                inside = true;
                continue;
            }

            if (inside)
                part.push_back (e);
        }

        return part;
    }

    // What follows the second section header, less separators and the two commands. The disabled
    // placeholder has id -1, so it stays in and can be checked.
    std::vector<Entry> userPart (const std::vector<Entry>& entries)
    {
        std::vector<Entry> part;
        int headers = 0;

        for (const auto& e : entries)
        {
            if (e.sectionHeader)
                ++headers;
            else if (headers == 2 && ! e.separator && e.id != HeaderBar::saveAsResult && e.id != HeaderBar::rescanResult)
                part.push_back (e);
        }

        return part;
    }

    // A header bar with a size but no window, enough for building menus and calling button
    // handlers directly.
    struct Bar
    {
        explicit Bar (KeldaroAudioProcessor& processor) : header (processor) { header.setBounds (0, 0, 1392, 62); }
        HeaderBar header;
    };
} // namespace

TEST_F (PresetMenuTest, ListsTheFactoryCategoriesAsSubMenusAndInitAsAPlainItem)
{
    Bar bar (*processor);
    const auto menu = bar.header.buildPresetMenu(); // the entries point into it
    const auto entries = entriesOf (menu);

    ASSERT_FALSE (entries.empty());
    EXPECT_TRUE (entries.front().sectionHeader);
    EXPECT_EQ (entries.front().text, "Factory");

    const auto factory = factoryPart (entries);
    const auto& names = getPresetCategoryNames();
    const auto& categories = getFactoryCategories();
    // One entry for Init plus one for each factory category. The assertion also keeps the indexing
    // with c + 1 below in range.
    ASSERT_EQ (factory.size(), categories.size() + 1);

    // Init: the one preset of its category, so a plain item, ticked as the current preset.
    EXPECT_EQ (factory[0].text, manager().presets[0].name);
    EXPECT_EQ (factory[0].id, 1);
    EXPECT_TRUE (factory[0].ticked);
    EXPECT_TRUE (factory[0].enabled);
    EXPECT_EQ (factory[0].subMenu, nullptr);

    // Init has id 1, so the categories start at 2. The counter is not reset between submenus: if
    // the first category held 4 presets, it would take ids 2 to 5 and the second would start at 6.
    int nextId = 2;

    for (size_t c = 0; c < categories.size(); ++c)
    {
        const auto& e = factory[c + 1];
        // The list of names has one more entry at its front than the factory categories, hence the
        // offset of one.
        EXPECT_EQ (juce::String (categories[c].name), names[(int) c + 1]) << "the order of the category names";
        EXPECT_EQ (e.text, juce::String (categories[c].name) + "  (" + juce::String ((int) categories[c].presets.size()) + ")");
        EXPECT_TRUE (e.enabled);
        EXPECT_FALSE (e.ticked);
        ASSERT_NE (e.subMenu, nullptr) << e.text;

        const auto items = entriesOf (*e.subMenu);
        ASSERT_EQ (items.size(), categories[c].presets.size());

        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].text, categories[c].presets[i].name);
            EXPECT_EQ (items[i].id, nextId++);
            EXPECT_TRUE (items[i].enabled);
            EXPECT_FALSE (items[i].ticked);
        }
    }
}

TEST_F (PresetMenuTest, WithoutUserPresetsSaysSoAndEndsWithSaveAsAndRescan)
{
    Bar bar (*processor);
    const auto menu = bar.header.buildPresetMenu(); // the entries point into it
    const auto entries = entriesOf (menu);

    const auto user = userPart (entries);
    // With no user presets the section still holds one entry, a disabled line with id -1, which
    // cannot be mistaken for a preset id.
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].text, "(no user presets yet)");
    EXPECT_EQ (user[0].id, -1);
    EXPECT_FALSE (user[0].enabled);

    ASSERT_GE (entries.size(), 3u);
    const auto& separator = entries[entries.size() - 3];
    const auto& saveAs = entries[entries.size() - 2];
    const auto& rescan = entries[entries.size() - 1];
    EXPECT_TRUE (separator.separator);
    EXPECT_EQ (saveAs.text, "Save Preset As...");
    // Preset ids grow from 1 with the list, so the command ids have to stay above them: 10001
    // would also be the id of a preset at index 10000.
    EXPECT_EQ (saveAs.id, 10001);
    EXPECT_TRUE (saveAs.enabled);
    EXPECT_EQ (rescan.text, "Rescan User Presets");
    EXPECT_EQ (rescan.id, 10002);
    EXPECT_TRUE (rescan.enabled);

    juce::StringArray headers;
    // Exactly two headers in this order is what factoryPart and userPart rely on to split the
    // menu.
    for (const auto& e : entries)
        if (e.sectionHeader)
            headers.add (e.text);
    EXPECT_EQ (headers, (juce::StringArray { "Factory", "User" }));
}

TEST_F (PresetMenuTest, ListsUserPresetsDirectlyUnderUserWithTheCurrentOneTicked)
{
    addUserPresets ({ "Alpha", "Beta" });
    // Loaded before the menu is built, because the ticks show the current preset at the time of
    // building.
    ASSERT_TRUE (manager().loadPreset (indexOf ("Beta")));

    Bar bar (*processor);
    const auto menu = bar.header.buildPresetMenu(); // the entries point into it
    const auto entries = entriesOf (menu);
    const auto user = userPart (entries);
    ASSERT_EQ (user.size(), 2u);

    // User presets follow the factory ones, so Alpha sits at index first and has id first + 1.
    const auto first = manager().numFactoryPresets;
    EXPECT_EQ (user[0].text, "Alpha");
    EXPECT_EQ (user[0].id, first + 1);
    EXPECT_FALSE (user[0].ticked);
    EXPECT_EQ (user[1].text, "Beta");
    EXPECT_EQ (user[1].id, first + 2);
    EXPECT_TRUE (user[1].ticked);
    EXPECT_EQ (user[1].subMenu, nullptr);

    // No factory entry is ticked now.
    for (const auto& e : factoryPart (entries))
        EXPECT_FALSE (e.ticked) << e.text;
}

TEST_F (PresetMenuTest, TheCategoryOfTheCurrentPresetCarriesATick)
{
    ASSERT_TRUE (manager().loadPreset (indexOf ("Audiobook")));
    Bar bar (*processor);

    const auto menu = bar.header.buildPresetMenu();
    // The list from entriesOf is a temporary, but factoryPart copies its entries, and their
    // submenu pointers lead into menu, which lives to the end of the test.
    const auto factory = factoryPart (entriesOf (menu));
    int tickedCategories = 0;

    for (const auto& e : factory)
    {
        if (! e.ticked)
            continue;

        ++tickedCategories;
        EXPECT_EQ (e.text, "Podcast & Speech  (4)");
        ASSERT_NE (e.subMenu, nullptr);

        // Inside the ticked category, Audiobook has to be ticked and its neighbours must not be.
        for (const auto& item : entriesOf (*e.subMenu))
            EXPECT_EQ (item.ticked, item.text == "Audiobook") << item.text;
    }

    EXPECT_EQ (tickedCategories, 1);
    EXPECT_FALSE (factory[0].ticked) << "Init is not current";
}

TEST_F (PresetMenuTest, CategoryNamesAreTranslatedAndPresetNamesAreNot)
{
    setLanguage ("ru");
    Bar bar (*processor);
    const auto menu = bar.header.buildPresetMenu(); // the entries point into it
    const auto entries = entriesOf (menu);
    const auto factory = factoryPart (entries);

    EXPECT_EQ (entries.front().text, tr ("Factory"));
    // Without a translation tr would hand back the English key and the line above would pass
    // anyway, so the text must also differ from the key.
    EXPECT_NE (entries.front().text, "Factory");
    EXPECT_EQ (factory[0].text, manager().presets[0].name) << "Init as a preset keeps its name";

    // The category is found by its first preset, whose name stays untranslated. The count suffix
    // and the submenu pointer are tested first, so the first item is read only from an entry that
    // claims four presets.
    const auto podcast = std::find_if (factory.begin(), factory.end(),
                                       [] (const Entry& e) { return e.text.endsWith ("  (4)") && e.subMenu != nullptr
                                                                    && entriesOf (*e.subMenu)[0].text == "Podcast Host"; });
    ASSERT_NE (podcast, factory.end());
    EXPECT_EQ (podcast->text, tr ("Podcast & Speech") + "  (4)");
    EXPECT_NE (tr ("Podcast & Speech"), "Podcast & Speech");

    const auto user = userPart (entries);
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].text, tr ("(no user presets yet)"));
}

TEST_F (PresetMenuTest, AResultLoadsTheEntryBeforeItsId)
{
    Bar bar (*processor);
    auto& header = bar.header;
    // The preset names as the menu showed them when it opened. The handler takes them along with
    // the id, which lets it notice a list that has changed since.
    auto shown = [this]
    {
        juce::StringArray names;
        for (const auto& e : manager().presets)
            names.add (e.name);
        return names;
    };

    // Id 6 stands for index 5.
    header.handlePresetMenuResult (6, shown());
    EXPECT_EQ (manager().currentIndex.load(), 5);
    EXPECT_EQ (manager().getCurrentPresetName(), manager().presets[5].name);

    // Dismissed, and the disabled item: nothing changes.
    setPlain (ParamIDs::threshold, -3.0f);
    for (const auto result : { 0, -1 })
    {
        // A reload of preset 5 would clear the dirty flag and overwrite the threshold, so both
        // must survive, not just the index.
        header.handlePresetMenuResult (result, shown());
        EXPECT_EQ (manager().currentIndex.load(), 5);
        EXPECT_TRUE (manager().dirty.load());
        EXPECT_FLOAT_EQ (plain (ParamIDs::threshold), -3.0f);
    }
}

TEST_F (PresetMenuTest, AResultPastAListThatShrankMeanwhileLoadsNothing)
{
    addUserPresets ({ "Alpha", "Beta" });
    Bar bar (*processor);
    auto& header = bar.header;

    juce::StringArray shown;
    for (const auto& e : manager().presets)
        shown.add (e.name);

    // Taken before the deletion, since indexOf would give the new positions afterwards.
    const auto betaId = indexOf ("Beta") + 1;
    const auto alphaId = indexOf ("Alpha") + 1;
    const auto lastId = (int) manager().presets.size();
    ASSERT_EQ (betaId, lastId);

    // A user preset deleted, and the list rescanned, while the menu was open.
    ASSERT_TRUE (PresetManager::getUserPresetFile ("Alpha").deleteFile());
    header.handlePresetMenuResult (HeaderBar::rescanResult, shown);
    ASSERT_EQ ((int) manager().presets.size(), lastId - 1);

    // A marker value: loading a preset would replace it, even if the index happened to end up the
    // same.
    setPlain (ParamIDs::threshold, -3.0f);
    // With 32 factory presets, for example, Alpha had id 33 and Beta 34. After the rescan 33
    // presets remain, so id 34 points past the end. Id 33 is still in range but now finds Beta
    // where the menu showed Alpha, so the names differ and it must load nothing either.
    for (const auto id : { betaId, alphaId, lastId + 5 })
    {
        header.handlePresetMenuResult (id, shown);
        EXPECT_EQ (manager().currentIndex.load(), 0) << id;
        EXPECT_FLOAT_EQ (plain (ParamIDs::threshold), -3.0f) << id;
    }

    // The preset manager refuses an index out of range by itself as well.
    EXPECT_FALSE (manager().loadPreset ((int) manager().presets.size()));
    EXPECT_FALSE (manager().loadPreset (-1));
    EXPECT_EQ (manager().currentIndex.load(), 0);
}

TEST_F (PresetMenuTest, RescanPicksUpPresetsSavedOutsideTheProgram)
{
    Bar bar (*processor);
    const auto before = manager().presets.size();

    // Another instance of the program saves a preset.
    {
        // The second processor writes to the same user preset folder and is gone again before the
        // rescan.
        KeldaroAudioProcessor other (false);
        ASSERT_TRUE (other.presetManager->saveUserPreset ("From Elsewhere"));
    }

    // A save by another processor does not reach this list by itself; it takes the rescan.
    EXPECT_EQ (manager().presets.size(), before);
    // A rescan picks no preset, so an empty list of shown names will do.
    bar.header.handlePresetMenuResult (HeaderBar::rescanResult, {});
    ASSERT_EQ (manager().presets.size(), before + 1);
    EXPECT_EQ (manager().presets.back().name, "From Elsewhere");
    EXPECT_EQ (manager().currentIndex.load(), 0) << "a rescan loads nothing";
}

//==============================================================================
TEST_F (SteppingTest, StepsWithWrapAroundAtBothEnds)
{
    addUserPresets ({ "Alpha", "Beta" });
    Bar bar (*processor);
    auto& header = bar.header;
    const auto n = (int) manager().presets.size();

    struct Case
    {
        // The starting index, where -1 means that the current preset is not in the list.
        int from;
        int previous;
        int next;
    };

    const Case cases[] = {
        { 0, n - 1, 1 },      // from Init: the last user preset, the first factory preset
        { -1, n - 1, 1 },     // from no entry, the same
        { 1, 0, 2 },
        { n - 1, n - 2, 0 },  // from the last entry next wraps to Init
        { 31, 30, 32 },       // across from the factory presets to the user presets
    };

    for (const auto& c : cases)
    {
        for (const bool forward : { false, true })
        {
            // The start is set again for each direction, because the step before has moved the
            // current index.
            if (c.from >= 0)
            {
                ASSERT_TRUE (manager().loadPreset (c.from));
            }
            else
            {
                manager().setCurrentPreset (-1, "Elsewhere");
            }

            forward ? header.nextButton.onClick() : header.previousButton.onClick();
            EXPECT_EQ (manager().currentIndex.load(), forward ? c.next : c.previous)
                << "from " << c.from << (forward ? " next" : " previous");
        }
    }
}

TEST_F (SteppingTest, FromInitWithoutUserPresetsPreviousLoadsTheLastFactoryPreset)
{
    Bar bar (*processor);
    bar.header.previousButton.onClick();
    // Without user presets the list ends with the factory part, so going back from index 0 wraps
    // to its last entry.
    EXPECT_EQ (manager().currentIndex.load(), manager().numFactoryPresets - 1);
    EXPECT_EQ (manager().getCurrentPresetName(), getFactoryCategories().back().presets.back().name);
}

TEST_F (SteppingTest, WithOnlyInitBothDirectionsReloadIt)
{
    Bar bar (*processor);
    // Cut down directly in the manager, leaving a list where a step either way wraps from index 0
    // to index 0.
    manager().presets.resize (1);

    setPlain (ParamIDs::threshold, -3.0f);
    bar.header.previousButton.onClick();
    EXPECT_EQ (manager().currentIndex.load(), 0);
    // The index cannot show whether a load took place, so the cleared flag and the replaced
    // threshold have to.
    EXPECT_FALSE (manager().dirty.load()) << "reloaded";
    EXPECT_NE (plain (ParamIDs::threshold), -3.0f);

    setPlain (ParamIDs::threshold, -3.0f);
    bar.header.nextButton.onClick();
    EXPECT_EQ (manager().currentIndex.load(), 0);
    EXPECT_FALSE (manager().dirty.load());
}

TEST_F (SteppingTest, WithNoPresetsNothingHappens)
{
    Bar bar (*processor);
    // Index 0 now points at nothing, and there is no count to wrap around. The buttons must leave
    // index, flag and parameter alone.
    manager().presets.clear();
    setPlain (ParamIDs::threshold, -3.0f);

    bar.header.previousButton.onClick();
    bar.header.nextButton.onClick();
    EXPECT_EQ (manager().currentIndex.load(), 0);
    EXPECT_TRUE (manager().dirty.load());
    EXPECT_FLOAT_EQ (plain (ParamIDs::threshold), -3.0f);

    // The periodic refresh and the building of the menu must also cope with a current index that
    // has no preset behind it.
    bar.header.tick();
    // The menu is a temporary here, so only the number of entries is used and no submenu pointer
    // is followed.
    EXPECT_TRUE (entriesOf (bar.header.buildPresetMenu()).size() > 0);
}

//==============================================================================
TEST_F (SaveSuggestionTest, SuggestsACopyOfAFactoryPresetAndAUserPresetsOwnName)
{
    addUserPresets ({ "My Voice" });
    Bar bar (*processor);
    auto& header = bar.header;

    EXPECT_EQ (header.suggestedPresetName(), manager().presets[0].name + " Copy") << "the first entry";

    ASSERT_TRUE (manager().loadPreset (indexOf ("Soft Ballad")));
    EXPECT_EQ (header.suggestedPresetName(), "Soft Ballad Copy");

    // The last factory index and the first user index are the two sides of the border at which the
    // suggestion changes from a copy to the preset's own name.
    ASSERT_TRUE (manager().loadPreset (indexOf ("Hear What Goes")));
    EXPECT_EQ (header.suggestedPresetName(), "Hear What Goes Copy") << "the last factory preset";

    ASSERT_TRUE (manager().loadPreset (indexOf ("My Voice")));
    EXPECT_EQ (header.suggestedPresetName(), "My Voice");

    // With index -1 there is no list entry to classify, so the current name is suggested
    // unchanged.
    manager().setCurrentPreset (-1, "Restored Session");
    EXPECT_EQ (header.suggestedPresetName(), "Restored Session");
}

TEST_F (SaveSuggestionTest, TheCopyWordIsTranslatedAndThePresetNameIsNot)
{
    setLanguage ("es");
    Bar bar (*processor);
    ASSERT_TRUE (manager().loadPreset (indexOf ("Soft Ballad")));
    // The space between the name and the translated word is not part of the translation.
    EXPECT_EQ (bar.header.suggestedPresetName(), "Soft Ballad " + tr ("Copy"));
    EXPECT_NE (tr ("Copy"), "Copy");
}
} // namespace keldaro

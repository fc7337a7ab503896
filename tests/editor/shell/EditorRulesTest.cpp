/*
 * Checks the window's pure rules by calling them with plain values and comparing the results; no
 * window is built. Most tests walk a table of cases and name the failing case in the message. The
 * settings menu is built from a state struct and flattened into a list, so its order, ids and
 * ticks can be compared as plain vectors and maps, and the ids are then passed through the
 * function that turns a menu result into an action. The key tests feed facts about a key press to
 * the decision function, then ask with simulated keyboards when the record key counts as released.
 * The interface language is state shared by the whole process, so the test that changes it puts
 * English back.
 */
#include "editor/shell/EditorRules.h"
#include "ui/kit/Palette.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace keldaro::shell
{
namespace
{
    // One entry of a built menu, flattened: its id (0 for a section header, separator or
    // submenu), its text, whether it is ticked, and the submenu it sits in ("" for the main menu).
    struct Entry
    {
        int id = 0;
        juce::String text;
        bool ticked = false;
        juce::String submenu;
        bool isSubmenu = false;
        bool isSeparator = false;
        bool isHeader = false;
    };

    // Walks the menu depth first: a submenu's own entry is pushed before its items, so the list
    // keeps the order on screen. An item records just the submenu directly around it, not a path,
    // so two submenus with the same title could not be told apart.
    void flatten (const juce::PopupMenu& menu, const juce::String& submenu, std::vector<Entry>& entries)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            Entry e;
            e.id = item.itemID;
            e.text = item.text;
            e.ticked = item.isTicked;
            e.submenu = submenu;
            // The entry that opens a submenu is marked here and belongs to the menu around it; its
            // items follow with its text as their submenu.
            e.isSubmenu = item.subMenu != nullptr;
            e.isSeparator = item.isSeparator;
            e.isHeader = item.isSectionHeader;
            entries.push_back (e);

            if (item.subMenu != nullptr)
                flatten (*item.subMenu, item.text, entries);
        }
    }

    // The built menu is a temporary that lives until the flatten call returns. The entries copy
    // the texts they need, so nothing in the result refers to the menu afterwards.
    std::vector<Entry> entriesOf (const SettingsMenuState& state)
    {
        std::vector<Entry> entries;
        flatten (buildSettingsMenu (state), {}, entries);
        return entries;
    }

    // Keeps the menu's order and does not stop at the first hit, so comparing the result with a
    // one-element vector also proves that no second item is ticked. An empty submenu name selects
    // the main menu.
    std::vector<int> tickedIds (const std::vector<Entry>& entries, const juce::String& submenu)
    {
        std::vector<int> ids;

        for (const auto& e : entries)
            if (e.submenu == submenu && e.ticked)
                ids.push_back (e.id);

        return ids;
    }

    // U+2212, the minus sign, built from its code point. A hyphen from the keyboard is another
    // character and would fail the comparison with the output text.
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

    // Puts English back when the test's scope ends, also when an assertion leaves the test early.
    // Without it the language would carry over into tests that compare English texts.
    struct LanguageScope
    {
        ~LanguageScope() { setLanguage ("en"); }
    };
} // namespace

// The expected scale is width / 1440 times the display's scale, kept within 0.7 to 3. So 1296 at
// 2.0 gives 0.9 x 2 = 1.8, 2880 at 2.0 gives 4 and is cut to 3, and 1000 at 1.0 gives 0.694 and is
// raised to 0.7. A width of zero and a display scale that is not a number both end at the lower
// bound.
TEST (EditorRules, RenderScaleFollowsTheWidthAndTheDisplayWithinItsBounds)
{
    const struct { int width; float display; float expected; } cases[] = {
        { 1440, 1.0f, 1.0f }, { 1008, 1.0f, 0.7f }, { 2880, 2.0f, 3.0f }, { 1296, 1.0f, 0.9f },
        { 1296, 2.0f, 1.8f }, { 1000, 1.0f, 0.7f }, { 2880, 1.0f, 2.0f }, { 1440, 1.5f, 1.5f },
        { 0, 1.0f, 0.7f },    { 1440, std::nanf (""), 0.7f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (renderScaleFor (c.width, c.display), c.expected, 1.0e-6f) << c.width << " at " << c.display;

    EXPECT_FALSE (renderScaleMoved (1.0069f, 1.0f)) << "within 0.01: the same backdrop serves";
    EXPECT_FALSE (renderScaleMoved (0.995f, 1.0f));
    // A difference of 0.02 is past the tolerance of 0.01, so here the backdrop has to be rendered
    // again.
    EXPECT_TRUE (renderScaleMoved (1.02f, 1.0f));
    EXPECT_TRUE (renderScaleMoved (0.9f, 0.0f)) << "nothing rendered yet";
}

// The order of precedence is device, rate, bypass, listen. The listen value arrives as a float and
// is rounded before it is judged: 1.4 counts as 1 (the band), 1.5 as 2 (what is removed). Values
// past the ends are cut to 0 and 2, and one that is not a number counts as off.
TEST (EditorRules, TheBannerIsTheFirstThatApplies)
{
    const struct { bool running; bool ready; bool bypass; float listen; Banner expected; } cases[] = {
        { true, true, false, 0.0f, Banner::none },
        { true, true, false, 1.0f, Banner::listeningToBand },
        { true, true, false, 2.0f, Banner::listeningToRemoved },
        { true, true, true, 1.0f, Banner::bypassOn },
        { true, false, true, 1.0f, Banner::rateNotSupported },
        { true, false, false, 0.0f, Banner::rateNotSupported },
        { true, true, false, 1.4f, Banner::listeningToBand },
        { true, true, false, 0.5f, Banner::none },            // half to even
        { true, true, false, 1.5f, Banner::listeningToRemoved },
        { true, true, false, 7.0f, Banner::listeningToRemoved }, // kept within 0..2
        { true, true, false, -3.0f, Banner::none },
        { true, true, false, std::nanf (""), Banner::none },
        { false, true, false, 0.0f, Banner::noDevice },
        { false, false, false, 0.0f, Banner::noDevice }, // a device that stopped leaves no rate to judge
        { false, true, true, 1.0f, Banner::noDevice },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chooseBanner (c.running, c.ready, c.bypass, c.listen), c.expected)
            << c.running << " " << c.ready << " " << c.bypass << " " << c.listen;

    // The texts come back as C strings, so they are compared by their characters; EXPECT_EQ would
    // compare the pointers. They are the English keys that the window passes through the
    // translation.
    EXPECT_STREQ (bannerText (Banner::noDevice), "No audio device: open Audio Settings");
    EXPECT_STREQ (bannerText (Banner::rateNotSupported), "RATE NOT SUPPORTED - THE SOUND PASSES UNCHANGED");
    EXPECT_STREQ (bannerText (Banner::bypassOn), "BYPASS IS ON - NOTHING IS PROCESSED");
    EXPECT_STREQ (bannerText (Banner::listeningToBand), "LISTENING TO THE BAND");
    EXPECT_STREQ (bannerText (Banner::listeningToRemoved), "LISTENING TO WHAT GOES");
    EXPECT_STREQ (bannerText (Banner::none), "");

    EXPECT_EQ (bannerColour (Banner::noDevice), palette::alert);
    EXPECT_EQ (bannerColour (Banner::rateNotSupported), palette::alert);
    EXPECT_EQ (bannerColour (Banner::bypassOn), palette::alert);
    EXPECT_EQ (bannerColour (Banner::listeningToBand), palette::sibilanceBright);
    EXPECT_EQ (bannerColour (Banner::listeningToRemoved), palette::sibilanceBright);
}

// The expected values are positional, in the order of ContentGeometry's fields. Closing the preset
// panel moves the second value from 266 to 24 and adds the same 242 to the third, so their sum
// stays 1150. Without the file row the first, fourth and fifth values grow by 60 and the last by
// 32.
TEST (EditorRules, TheDesignSpaceOverTheFourCombinations)
{
    const struct { bool files; bool panel; ContentGeometry expected; } cases[] = {
        { true, true, { 692, 266, 884, 394, 308, 166 } },
        { true, false, { 692, 24, 1126, 394, 308, 166 } },
        { false, true, { 752, 266, 884, 454, 368, 198 } },
        { false, false, { 752, 24, 1126, 454, 368, 198 } },
    };

    for (const auto& c : cases)
    {
        // One check per field, so a failure names the field; the message prints the two flags as
        // digits, "10" being files without the panel.
        const auto g = contentGeometry (c.files, c.panel);
        EXPECT_EQ (g.bottomRowTop, c.expected.bottomRowTop) << c.files << c.panel;
        EXPECT_EQ (g.contentLeft, c.expected.contentLeft) << c.files << c.panel;
        EXPECT_EQ (g.sibilanceWidth, c.expected.sibilanceWidth) << c.files << c.panel;
        EXPECT_EQ (g.topPanelHeight, c.expected.topPanelHeight) << c.files << c.panel;
        EXPECT_EQ (g.plotsHeight, c.expected.plotsHeight) << c.files << c.panel;
        EXPECT_EQ (g.spectrumHeight, c.expected.spectrumHeight) << c.files << c.panel;
    }
}

// The arguments are the knob's index, the first centre, the spacing, the actual divider and the
// nominal one. The centre is (first + spacing x index) x actual / nominal, rounded to a whole
// number.
TEST (EditorRules, KnobCentresFollowTheDivider)
{
    // De-ess: nominal divider 384, squeezed to 284 by a 540-wide card.
    EXPECT_EQ (knobCentre (0, 84, 114, 384, 384), 84);
    // With the divider at its nominal place the factor is 1 and the centres are plain sums: 84 +
    // 114 = 198, then 312.
    EXPECT_EQ (knobCentre (1, 84, 114, 384, 384), 198);
    EXPECT_EQ (knobCentre (2, 84, 114, 384, 384), 312);
    // Squeezed by 284 / 384, the centres 84, 198 and 312 become 62.125, 146.4 and 230.75. The sum
    // is scaled and then rounded once; rounding the spacing first would let the error grow with
    // the index.
    EXPECT_EQ (knobCentre (0, 84, 114, 284, 384), 62);
    EXPECT_EQ (knobCentre (1, 84, 114, 284, 384), 146);
    EXPECT_EQ (knobCentre (2, 84, 114, 284, 384), 231);

    // Advanced: nominal divider 318.
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ (knobCentre (e, 56, 72, 318, 318), 56 + 72 * e);

    // Exactly half way rounds to the even neighbour: 84 x 2 / 48 = 3.5.
    EXPECT_EQ (knobCentre (0, 84, 114, 2, 48), 4);
    // 84 x 10 / 48 is 17.5, whose even neighbour is 18; cutting off the fraction would give 17.
    EXPECT_EQ (knobCentre (0, 84, 114, 10, 48), 18); // 17.5
}

// All the texts have one decimal. The output text carries a sign, plus for a gain and U+2212 for a
// cut, but a value that rounds to zero has none: 0.04 and -0.04 both read "0.0 dB", never "+0.0"
// or a negative zero.
TEST (EditorRules, TheValueTextsOfRangeRatioAndOutput)
{
    const struct { juce::String text; juce::String expected; } cases[] = {
        { rangeText (6.0), "6.0 dB" },      { rangeText (12.26), "12.3 dB" }, { ratioText (4.0), "4.0 : 1" },
        { ratioText (1.5), "1.5 : 1" },     { outputText (0.0), "0.0 dB" },   { outputText (0.04), "0.0 dB" },
        { outputText (1.5), "+1.5 dB" },    { outputText (-3.0), minus + "3.0 dB" },
        { outputText (12.0), "+12.0 dB" },  { outputText (-0.04), "0.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

// Each size is the 1440 x 900 design times its scale: 0.75 gives 1080 x 675 and 1.25 gives 1800 x
// 1125. The order matters as well, because an item's place in this list becomes its menu id,
// counted from 100.
TEST (EditorRules, InterfaceSizes)
{
    const struct { float scale; juce::String label; int width; int height; } cases[] = {
        { 0.75f, "75 %", 1080, 675 },   { 0.9f, "90 %", 1296, 810 },    { 1.0f, "100 %", 1440, 900 },
        { 1.25f, "125 %", 1800, 1125 }, { 1.5f, "150 %", 2160, 1350 },
    };

    // An assertion rather than an expectation, since the loop below indexes both lists with the
    // same counter; a longer scale list would read past the end of the cases.
    ASSERT_EQ (interfaceScales.size(), std::size (cases));

    for (size_t i = 0; i < interfaceScales.size(); ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (interfaceScales[i], c.scale);
        EXPECT_EQ (interfaceSizeLabel (c.scale), c.label);
        EXPECT_EQ (interfaceSizeFor (c.scale), juce::Point<int> (c.width, c.height));
        // The sizes offered have to fit within the window's limits, or choosing one would end in a
        // size other than its label says.
        EXPECT_GE (c.width, minimumWidth);
        EXPECT_LE (c.height, maximumHeight);
        // The cast keeps this from being an integer division: 1080 / 675 must come out as 1.6, not
        // 1.
        EXPECT_NEAR ((double) c.width / c.height, aspectRatio, 1.0e-9);
    }
}

// Compares the main menu as one list, so a missing, added or moved entry fails, and then the ids
// of the items that can be chosen.
TEST (EditorRules, TheSettingsMenuInItsOrder)
{
    // The fields left at their defaults give the full menu, with the recording entries in it.
    SettingsMenuState state;
    state.languageCode = "en";
    const auto entries = entriesOf (state);

    std::vector<juce::String> mainMenu;

    // A separator is written as "---" so that its place is part of the comparison too.
    for (const auto& e : entries)
        if (e.submenu.isEmpty())
            mainMenu.push_back (e.isSeparator ? juce::String ("---") : e.text);

    const std::vector<juce::String> expected { "KELDARO 1.0.0", "Language", "Interface Size", "Show Tooltips",
                                               "Reset Module Layout", "Recording Format", "Open Recordings Folder",
                                               "---", "Open User Preset Folder", "About KELDARO" };
    EXPECT_EQ (mainMenu, expected);
    EXPECT_TRUE (entries.front().isHeader);

    std::map<int, juce::String> ids;
    std::set<int> seen;

    for (const auto& e : entries)
    {
        // Headers, separators and submenu openers give no result of their own, so they have no
        // part in the rule of one id per item.
        if (e.isSubmenu || e.isSeparator || e.isHeader)
            continue;

        // The map below would silently overwrite a repeated id; the failed insert into the set is
        // what reveals it.
        EXPECT_TRUE (seen.insert (e.id).second) << "one id per item: " << e.id;
        ids[e.id] = e.submenu + "/" + e.text;
    }

    // The ids are a fixed base plus the item's index: 100 for sizes, 300 for formats, 400 for
    // languages, with single actions from 1 to 5. Names with letters outside ASCII are given as
    // UTF-8 bytes through CharPointer_UTF8, so they do not depend on the encoding of the source
    // file.
    const std::map<int, juce::String> expectedIds {
        { 1, "/Show Tooltips" },        { 2, "/Open User Preset Folder" }, { 3, "/About KELDARO" },
        { 4, "/Reset Module Layout" },  { 5, "/Open Recordings Folder" },
        { 100, "Interface Size/75 %" }, { 101, "Interface Size/90 %" },   { 102, "Interface Size/100 %" },
        { 103, "Interface Size/125 %" }, { 104, "Interface Size/150 %" },
        { 300, "Recording Format/WAV (24 bit)" }, { 301, "Recording Format/FLAC" }, { 302, "Recording Format/OGG" },
        { 400, "Language/English" },
        { 401, "Language/" + juce::String (juce::CharPointer_UTF8 ("\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9")) },
        { 402, "Language/" + juce::String (juce::CharPointer_UTF8 ("Espa\xc3\xb1ol")) },
    };
    EXPECT_EQ (ids, expectedIds);

    // Every item's result does what its place in the menu says.
    for (const auto& [id, where] : ids)
        EXPECT_NE (settingsChoiceFor (id).kind, SettingsChoice::Kind::none) << where;
}

// A size is ticked when the window's scale lies within about 0.01 of it, since a window dragged by
// hand seldom hits the exact width. For 90 %, 1282 / 1440 is 0.8903 and is ticked; 1281 / 1440 is
// 0.8896 and is not. A width such as 1350, between two sizes, ticks nothing.
TEST (EditorRules, TheMenuTicksTheCurrentSizeLanguageFormatAndTooltips)
{
    const struct { int width; std::vector<int> ticked; } sizes[] = {
        { 1296, { 101 } }, { 1300, { 101 } }, { 1350, {} }, { 1440, { 102 } }, { 1080, { 100 } },
        { 2160, { 104 } }, { 1800, { 103 } }, { 1282, { 101 } }, { 1281, {} },
    };

    for (const auto& c : sizes)
    {
        SettingsMenuState state;
        state.editorWidth = c.width;
        EXPECT_EQ (tickedIds (entriesOf (state), "Interface Size"), c.ticked) << c.width;
    }

    // Spanish is the language at index 2, hence id 402, and format 2 is id 302.
    SettingsMenuState state;
    state.languageCode = "es";
    state.recordFormat = 2;
    state.tooltipsOn = false;
    const auto entries = entriesOf (state);
    EXPECT_EQ (tickedIds (entries, "Language"), std::vector<int> { 402 });
    EXPECT_EQ (tickedIds (entries, "Recording Format"), std::vector<int> { 302 });
    EXPECT_EQ (tickedIds (entries, ""), std::vector<int> {}) << "tooltips are off";

    // Unknown values tick nothing, rather than falling back to the first item and showing a choice
    // that is not in force. Tooltips are back on, so id 1 is the one tick in the main menu.
    state.tooltipsOn = true;
    state.languageCode = "fr";
    state.recordFormat = 7;
    const auto others = entriesOf (state);
    EXPECT_EQ (tickedIds (others, ""), std::vector<int> { 1 });
    EXPECT_TRUE (tickedIds (others, "Language").empty()) << "a code that is no interface language";
    EXPECT_TRUE (tickedIds (others, "Recording Format").empty());
}

// Both the submenu and the folder item have to go. The range check on the ids would also catch
// formats left behind under another heading.
TEST (EditorRules, WithoutAFilePlayerTheMenuHasNoRecordingEntries)
{
    SettingsMenuState state;
    state.hasFilePlayer = false;

    for (const auto& e : entriesOf (state))
    {
        EXPECT_NE (e.text, "Recording Format");
        EXPECT_NE (e.id, 5);
        EXPECT_FALSE (e.id >= 300 && e.id < 400) << e.id;
    }
}

// Expected texts come from tr, so the test follows the catalog instead of repeating it. Format
// names, language names and percentages have to stay as they are in English.
TEST (EditorRules, TheMenusTextsAreTranslatedButNotTheNamesOfLanguagesAndFormats)
{
    // Declared before the language is changed, so English returns however the test ends.
    LanguageScope scope;
    setLanguage ("ru");
    SettingsMenuState state;
    state.languageCode = "ru";

    std::vector<juce::String> mainMenu;
    std::map<int, juce::String> items;

    for (const auto& e : entriesOf (state))
    {
        if (e.submenu.isEmpty() && ! e.isSeparator)
            mainMenu.push_back (e.text);

        // Entries that are not items share an id and overwrite one another here, which does no
        // harm because the lookups below use ids of real items.
        items[e.id] = e.text;
    }

    const std::vector<juce::String> expected { "KELDARO 1.0.0", tr ("Language"), tr ("Interface Size"),
                                               tr ("Show Tooltips"), tr ("Reset Module Layout"),
                                               tr ("Recording Format"), tr ("Open Recordings Folder"),
                                               tr ("Open User Preset Folder"), tr ("About KELDARO") };
    EXPECT_EQ (mainMenu, expected);
    // Guards the comparison above: if tr handed its key back, an untranslated menu would match the
    // expected list just as well.
    EXPECT_NE (tr ("Show Tooltips"), "Show Tooltips") << "the catalog has the menu's texts";
    EXPECT_EQ (items[300], "WAV (24 bit)");
    EXPECT_EQ (items[400], "English");
    EXPECT_EQ (items[101], "90 %");
}

// A popup menu reports 0 when it is dismissed, so 0 has to mean no action. The table tests both
// sides of the ranges' ends: 104 is a size and 105 nothing, 302 is a format and 303 nothing. An
// index is the id minus its base, 402 giving 2; a field that does not apply keeps 0 for the scale
// or -1 for the index.
TEST (EditorRules, MenuResultsOutsideTheirRangesAskForNothing)
{
    using Kind = SettingsChoice::Kind;
    const struct { int id; Kind kind; float scale; int index; } cases[] = {
        { 0, Kind::none, 0.0f, -1 },
        { 1, Kind::toggleTooltips, 0.0f, -1 },
        { 2, Kind::openUserPresetFolder, 0.0f, -1 },
        { 3, Kind::showAbout, 0.0f, -1 },
        { 4, Kind::resetModuleLayout, 0.0f, -1 },
        { 5, Kind::openRecordingsFolder, 0.0f, -1 },
        { 6, Kind::none, 0.0f, -1 },
        { 99, Kind::none, 0.0f, -1 },
        { 100, Kind::setInterfaceScale, 0.75f, -1 },
        { 101, Kind::setInterfaceScale, 0.9f, -1 },
        { 104, Kind::setInterfaceScale, 1.5f, -1 },
        { 105, Kind::none, 0.0f, -1 },
        { 299, Kind::none, 0.0f, -1 },
        { 300, Kind::setRecordFormat, 0.0f, 0 },
        { 302, Kind::setRecordFormat, 0.0f, 2 },
        { 303, Kind::none, 0.0f, -1 },
        { 399, Kind::none, 0.0f, -1 },
        { 400, Kind::setLanguage, 0.0f, 0 },
        { 402, Kind::setLanguage, 0.0f, 2 },
        { 403, Kind::none, 0.0f, -1 },
        { 10000, Kind::none, 0.0f, -1 },
        { -1, Kind::none, 0.0f, -1 },
        { -400, Kind::none, 0.0f, -1 },
    };

    for (const auto& c : cases)
    {
        const auto choice = settingsChoiceFor (c.id);
        EXPECT_EQ (choice.kind, c.kind) << c.id;
        EXPECT_EQ (choice.scale, c.scale) << c.id;
        EXPECT_EQ (choice.index, c.index) << c.id;
    }
}

// Each press is judged on four results: the action, whether the key is used up, whether the record
// latch closes, and whether the focus frames appear. Shift is allowed with R and Space, but Escape
// closes an overlay only when no modifier is held.
TEST (EditorRules, TheKeys)
{
    using Action = KeyDecision::Action;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    // The Russian letter ka, small and capital. It sits on the key that types R on a Latin
    // keyboard, so the recording key works under both layouts.
    constexpr juce::juce_wchar ka = 0x043A, capitalKa = 0x041A;

    struct Case
    {
        const char* what;
        KeyFacts key;
        Action action;
        // Tab shows the focus frames and still reports itself as not used, so the press can go on
        // and move the focus.
        bool used;
        bool latch;
        bool frames;
    };

    const auto key = [] (int code, juce::juce_wchar character, juce::ModifierKeys mods = {})
    {
        KeyFacts k;
        k.keyCode = code;
        k.character = character;
        k.modifiers = mods;
        return k;
    };

    // A held key sends its press again and again. The repeat is used up, so that it goes nowhere
    // else, but gives no action; otherwise recording would switch on and off for as long as the
    // key is down.
    auto held = key ('r', 'r');
    held.recordKeyHeld = true;
    // In a text field R and Space belong to the text, so they have to come back unused.
    auto typing = key ('r', 'r');
    typing.typingInTextEditor = true;
    auto typingSpace = key (' ', ' ');
    typingSpace.typingInTextEditor = true;
    // Without a file player there is nothing to record or play, and both keys are left for others.
    auto noPlayerR = key ('r', 'r');
    noPlayerR.hasFilePlayer = false;
    auto noPlayerSpace = key (' ', ' ');
    noPlayerSpace.hasFilePlayer = false;
    auto tabAgain = key (juce::KeyPress::tabKey, '\t');
    tabAgain.focusFramesShown = true;
    auto tabTyping = key (juce::KeyPress::tabKey, '\t');
    tabTyping.typingInTextEditor = true;
    const auto overOverlay = [&key] (int code, juce::juce_wchar character, juce::ModifierKeys mods = {})
    {
        auto k = key (code, character, mods);
        k.overlayShown = true;
        return k;
    };
    // Escape is the exception to the rule for text fields: with an overlay on top it closes the
    // overlay even while a field has the focus, and it needs no file player.
    auto escapeInFieldUnderOverlay = overOverlay (juce::KeyPress::escapeKey, 27);
    escapeInFieldUnderOverlay.typingInTextEditor = true;
    auto escapeWithoutPlayer = overOverlay (juce::KeyPress::escapeKey, 27);
    escapeWithoutPlayer.hasFilePlayer = false;

    const Case cases[] = {
        { "r", key ('r', 'r'), Action::toggleRecording, true, true, false },
        { "R", key ('R', 'R'), Action::toggleRecording, true, true, false },
        { "Shift+R", key ('R', 'R', shift), Action::toggleRecording, true, true, false },
        { "Ctrl+R", key ('r', 'r', ctrl), Action::none, false, false, false },
        { "Alt+R", key ('r', 'r', alt), Action::none, false, false, false },
        { "held R repeats", held, Action::none, true, false, false },
        { "U+043A", key (ka, ka), Action::toggleRecording, true, true, false },
        { "U+041A", key (capitalKa, capitalKa), Action::toggleRecording, true, true, false },
        { "Cyrillic letter, Latin code", key ('r', ka), Action::toggleRecording, true, true, false },
        { "Space", key (' ', ' '), Action::togglePlayback, true, false, false },
        { "Shift+Space", key (' ', ' ', shift), Action::togglePlayback, true, false, false },
        { "Tab", key (juce::KeyPress::tabKey, '\t'), Action::none, false, false, true },
        { "Tab with frames shown", tabAgain, Action::none, false, false, false },
        { "Tab in a text field", tabTyping, Action::none, false, false, true },
        { "r in a text field", typing, Action::none, false, false, false },
        { "Space in a text field", typingSpace, Action::none, false, false, false },
        { "R without a file player", noPlayerR, Action::none, false, false, false },
        { "Space without a file player", noPlayerSpace, Action::none, false, false, false },
        { "Escape", key (juce::KeyPress::escapeKey, 27), Action::none, false, false, false },
        { "Escape over an overlay", overOverlay (juce::KeyPress::escapeKey, 27), Action::closeOverlay, true, false, false },
        { "Escape in a field under an overlay", escapeInFieldUnderOverlay, Action::closeOverlay, true, false, false },
        { "Escape over an overlay, no file player", escapeWithoutPlayer, Action::closeOverlay, true, false, false },
        { "Ctrl+Escape over an overlay", overOverlay (juce::KeyPress::escapeKey, 27, ctrl), Action::none, false, false, false },
        { "Shift+Escape over an overlay", overOverlay (juce::KeyPress::escapeKey, 27, shift), Action::none, false, false, false },
        { "R over an overlay", overOverlay ('r', 'r'), Action::toggleRecording, true, true, false },
        { "t", key ('t', 't'), Action::none, false, false, false },
        { "Cyrillic ka's neighbour", key (0x043B, 0x043B), Action::none, false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto d = decideKey (c.key);
        EXPECT_EQ (d.action, c.action) << c.what;
        EXPECT_EQ (d.used, c.used) << c.what;
        EXPECT_EQ (d.latchRecordKey, c.latch) << c.what;
        EXPECT_EQ (d.showFocusFrames, c.frames) << c.what;
    }
}

// The latch is set under one code but may have to be released under another, because Shift or a
// change of layout alters the name of the same physical key. It therefore holds while the latched
// code, r, R or either key symbol of the Russian letter reads as down.
TEST (EditorRules, TheRecordLatchEndsOnlyWhenTheKeyIsUpUnderEveryName)
{
    std::set<int> down;
    // Reads the set by reference, so assigning to it below changes what the same function answers.
    const std::function<bool (int)> isDown = [&down] (int code) { return down.count (code) > 0; };

    EXPECT_TRUE (recordKeyReleased ('r', isDown));

    down = { 'r' };
    EXPECT_FALSE (recordKeyReleased ('r', isDown));
    EXPECT_FALSE (recordKeyReleased ('R', isDown)) << "pressed with Shift, released without";

    // A Russian layout: the letter's code names no X key; the key symbol of the letter does.
    down = { 0x06CB };
    EXPECT_FALSE (recordKeyReleased (0x043A, isDown));
    down = { 0x06EB };
    EXPECT_FALSE (recordKeyReleased (0x041A, isDown));
    down = { 0x043A };
    EXPECT_FALSE (recordKeyReleased (0x043A, isDown));

    down = { 't', ' ' };
    EXPECT_TRUE (recordKeyReleased (0x043A, isDown)) << "other keys held do not keep the latch";
    // With nobody to ask, the key counts as released; a latch that could not be checked would
    // otherwise block recording from the keyboard for good.
    EXPECT_TRUE (recordKeyReleased ('r', nullptr));
}

// JUCE's key state on X, as the release check meets it: a name is looked up in the keyboard map,
// and a name the map lacks reads the bit of key code 0, which X leaves unset and which may be
// stuck at 1. Only the R key (X key code 27) is ever pressed here.
TEST (EditorRules, TheRecordLatchEndsOnTheReleaseOfTheKeyWhateverTheMapLacks)
{
    // These are the names X uses for the two Russian letters, which differ from their Unicode
    // values 0x043A and 0x041A. The maps below go from a name to a physical key code.
    constexpr int ka = 0x06CB, capitalKa = 0x06EB;
    const std::map<int, int> us { { 'r', 27 }, { 'R', 27 } };
    const std::map<int, int> ru { { ka, 27 }, { capitalKa, 27 } };
    const std::map<int, int> usRu { { 'r', 27 }, { 'R', 27 }, { ka, 27 }, { capitalKa, 27 } };

    struct Case
    {
        const char* what;
        const std::map<int, int>* keyboard;
        int latchedKeyCode;
    };

    // In the Russian cases the latched code is the Unicode letter, which none of the maps
    // contains, so the release has to be seen through the other names.
    const Case cases[] = {
        { "US, r", &us, 'r' },
        { "US, Shift+R", &us, 'R' },
        { "Russian, the letter", &ru, 0x043A },
        { "Russian, Shift and the letter", &ru, 0x041A },
        { "US and Russian, r", &usRu, 'r' },
        { "US and Russian, the letter", &usRu, 0x043A },
    };

    for (const auto& c : cases)
    {
        for (const bool keyCodeZeroBit : { false, true })
        {
            // Captured by reference below: clearing it releases the key for the functions that are
            // already built.
            bool rKeyDown = true;
            // A name the map lacks gives key code 0, which is how it comes to read the stuck bit
            // instead of the R key.
            const auto keyOf = [&c] (int name) { const auto it = c.keyboard->find (name); return it != c.keyboard->end() ? it->second : 0; };
            const std::function<bool (int)> isDown = [&] (int name) { return keyOf (name) == 27 ? rKeyDown : keyCodeZeroBit; };
            const std::function<bool (int)> isMissing = [&] (int name) { return keyOf (name) == 0; };

            // While the key is held, at least one of the names leads to key code 27 in each of
            // these maps, so skipping the missing ones must not release it too soon.
            EXPECT_FALSE (recordKeyReleased (c.latchedKeyCode, isDown, isMissing)) << c.what << ": held";
            rKeyDown = false;
            EXPECT_TRUE (recordKeyReleased (c.latchedKeyCode, isDown, isMissing))
                << c.what << ", key code 0 reading " << keyCodeZeroBit << ": released";

            // Asked about every name, the stuck bit would hold the latch for good as soon as one
            // of them is missing from the map.
            bool anyMissing = false;

            // Goes through the same names as the release check, the latched code included: with
            // both layouts present, 'r' misses nothing, while 0x043A is itself missing.
            for (const int name : { c.latchedKeyCode, (int) 'r', (int) 'R', ka, capitalKa })
                anyMissing = anyMissing || isMissing (name);

            // Without the third argument the missing names are asked as well. On the US map with
            // the bit at 1, the Russian names read as down, so the released key still seems held.
            // With the bit at 0, or with no name missing, the two-argument form gives the right
            // answer too.
            EXPECT_EQ (recordKeyReleased (c.latchedKeyCode, isDown), ! (keyCodeZeroBit && anyMissing)) << c.what;
        }
    }

    // A map with none of the names (the key was typed through a key since taken away): released.
    const std::function<bool (int)> always = [] (int) { return true; };
    // The first function says that any key is down and the second that any name is missing.
    // Missing names must not be asked at all, so the result is released.
    EXPECT_TRUE (recordKeyReleased ('r', always, always));
}
} // namespace keldaro::shell

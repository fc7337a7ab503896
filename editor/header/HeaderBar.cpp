/*
 * Connects the header's buttons to the preset manager, the undo manager and the owner's callbacks,
 * and shows their state. Click handlers mostly just change state; tick() polls it afterwards and
 * updates texts, colours and lamps, so a change made elsewhere shows up in the same way. Saving
 * runs through a chain of asynchronous dialogs: savePreset, savePresetFromDialog, then
 * savePresetNamed directly or askToReplace, which can lead back to savePreset. The preset menu is
 * asynchronous too, and ties its item IDs to positions in the preset list. Their callbacks can
 * outlive the header, so they hold a SafePointer and check it first.
 */
#include "editor/header/HeaderBar.h"

#include "engine/presets/FactoryPresets.h"
#include "engine/presets/PresetManager.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/DialogField.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiSettings.h"
#include "ui/kit/WindowPlacement.h"
#include "ui/translation/Translation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace keldaro
{
namespace
{
    // The lamp's level for an input peak: dark at -60 dBFS and below, fully lit at -12 dBFS and
    // above.
    float inputLampLevel (float peak) noexcept
    {
        // The floor keeps log10 away from zero: silence becomes -120 dB, which the next line
        // clamps to a dark lamp.
        const auto decibels = peak > 1.0e-6f ? 20.0f * std::log10 (peak) : -120.0f;
        // The range is 48 dB wide, from -60 to -12. A peak of 0.1 is -20 dB and gives 40 / 48,
        // about 0.83.
        return juce::jlimit (0.0f, 1.0f, (decibels + 60.0f) / 48.0f);
    }

    // Keeps the order of the preset list, so entry i here belongs to the menu item with ID i + 1.
    juce::StringArray presetNames (const PresetManager& manager)
    {
        juce::StringArray names;

        for (const auto& entry : manager.presets)
            names.add (entry.name);

        return names;
    }
} // namespace

// The processor's preset manager must exist before the header is built, as it is dereferenced
// here. Both are held by reference and must outlive the header.
HeaderBar::HeaderBar (KeldaroAudioProcessor& processorToUse)
    : processor (processorToUse),
      presetManager (*processorToUse.presetManager),
      settings (UiSettings::getShared()),
      presetPanelButton (glyph::presetPanel, "Show or hide the preset panel", false),
      previousButton (glyph::previous, "Previous preset", true),
      nextButton (glyph::next, "Next preset", true),
      favouriteButton (glyph::heart, "Add this preset to your favourites", true),
      saveButton (glyph::save, "Save the current settings as a user preset", false),
      initButton (glyph::init, "Reset the settings to the Init preset. Output stays as it is", false),
      undoButton (glyph::undo, "Undo", false),
      redoButton (glyph::redo, "Redo", false),
      settingsButton (glyph::settings, "Settings", false),
      guideButton (glyph::questionMark, "User guide", false),
      bypassButton (glyph::bypass, "Bypass: compare with the original sound", true),
      compareButton ("A"),
      copyButton ("A > B"),
      inputLed ("IN", palette::accent),
      sibilanceLed ("ESS", palette::sibilance)
{
    // The children are members, so the component tree does not own them. A new control has to be
    // listed here and given bounds in resized() to appear.
    for (auto* child : std::initializer_list<juce::Component*> {
             &presetPanelButton, &logo, &previousButton, &nextButton, &favouriteButton, &saveButton, &initButton,
             &undoButton, &redoButton, &settingsButton, &guideButton, &bypassButton, &presetButton, &inputLed,
             &sibilanceLed, &compareButton, &copyButton })
        addAndMakeVisible (child);

    compareButton.setTooltip (tr ("Compare two settings: press to switch between A and B"));
    copyButton.setTooltip (tr ("Copy these settings to the other side"));
    compareButton.onClick = [this] { presetManager.toggleCompare(); };
    copyButton.onClick = [this] { presetManager.copyToOtherSide(); };

    // A click must flip the toggle state itself, because the attachment below copies that state
    // into the parameter.
    bypassButton.setClickingTogglesState (true);
    bypassButton.setHighlighted (true);
    // Matches the initial shownBypass of false: tick() leaves the colour alone until the bypass
    // state differs from the one last shown.
    bypassButton.highlightColour = palette::sibilance;
    // Creating the attachment sets the button from the parameter's current value. It is declared
    // after bypassButton and so destroyed before it, while the button it listens to still exists.
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.apvts, ParamIDs::bypass, bypassButton);

    // The owner's callbacks are looked up at the click, not here, so they can be assigned after
    // construction; an unset one makes the click do nothing.
    guideButton.onClick = [this]
    {
        if (onShowGuide != nullptr)
            onShowGuide();
    };

    presetButton.setTooltip (tr ("Browse presets"));
    // A fixed name for accessibility clients, since the visible text changes with the preset.
    presetButton.setTitle ("Preset");
    presetButton.getProperties().set (properties::flat, true);
    presetButton.getProperties().set (properties::pill, true);
    presetButton.getProperties().set (properties::size, 12.5);

    presetPanelButton.onClick = [this]
    {
        if (onTogglePresetPanel != nullptr)
            onTogglePresetPanel();
    };
    // Favourites go by preset name, not by list position, and the name is read at the click.
    // tick() lights the heart by the same name.
    favouriteButton.onClick = [this] { settings->toggleFavourite (presetManager.getCurrentPresetName()); };
    favouriteButton.highlightColour = palette::sibilanceBright;
    previousButton.onClick = [this] { presetManager.loadPreviousPreset(); };
    nextButton.onClick = [this] { presetManager.loadNextPreset(); };
    initButton.onClick = [this] { presetManager.loadInitPreset(); };
    saveButton.onClick = [this] { savePreset(); };
    presetButton.onClick = [this] { showPresetMenu(); };
    undoButton.onClick = [this] { processor.undoManager.undo(); };
    redoButton.onClick = [this] { processor.undoManager.redo(); };
    settingsButton.onClick = [this]
    {
        if (onShowSettings != nullptr)
            onShowSettings (&settingsButton);
    };

    inputLed.setTooltip (tr ("Audio input activity"));
    sibilanceLed.setTooltip (tr ("Lights while KELDARO hears a sibilant and turns it down"));

    // Fills in the real state before the first paint. It comes last because it reads the toggle
    // state that the attachment has set.
    tick();
}

HeaderBar::~HeaderBar() = default;

//==============================================================================
void HeaderBar::tick()
{
    const auto name = presetManager.getCurrentPresetName();
    const bool dirty = presetManager.dirty.load();

    // The name and the modified flag are compared together, as both shape the text: a modified
    // "Init" reads "Init  *". The star never enters shownName, which stays the plain name for the
    // next comparison.
    if (name != shownName || dirty != shownDirty)
    {
        shownName = name;
        shownDirty = dirty;
        presetButton.setButtonText (dirty ? name + "  *" : name);
        presetButton.setTooltip (tr (dirty ? "Preset modified - click to browse or save" : "Browse presets"));
    }

    // Checked on every tick instead of only when the name changes, because a click on the heart
    // alters the favourites while the preset stays the same.
    favouriteButton.setHighlighted (settings->favourites.contains (name));

    // The attachment keeps this state in step with the parameter, so bypass switched by host
    // automation is noticed here as well as a click.
    const bool bypassOn = bypassButton.getToggleState();

    if (bypassOn != shownBypass)
    {
        shownBypass = bypassOn;
        const auto colour = bypassOn ? palette::alert : palette::sibilance;

        if (bypassButton.highlightColour != colour)
        {
            bypassButton.highlightColour = colour;
            bypassButton.repaint();
        }

        bypassButton.setTooltip (tr (bypassOn ? "Bypass is on: nothing is processed. Click to turn the processing back on."
                                              : "Bypass: compare with the original sound"));
    }

    // Static, so the two strings are built once and not on every tick.
    static const juce::String sideALabel ("A"), sideBLabel ("B");
    const bool sideB = presetManager.compareSide.load() == 1;
    const auto& label = sideB ? sideBLabel : sideALabel;

    // The copy button's text is only refreshed along with this one, so the two must start as a
    // matching pair: "A" and "A > B" in the constructor.
    if (compareButton.getButtonText() != label)
    {
        compareButton.setButtonText (label);
        copyButton.setButtonText (sideB ? "B > A" : "A > B");
    }

    undoButton.setEnabled (processor.undoManager.canUndo());
    redoButton.setEnabled (processor.undoManager.canRedo());

    // The loudest input since the previous tick, so a short loud block lights the lamp too.
    auto& meters = processor.meters;
    // Both arguments are evaluated before the comparison, so both peaks are taken on every tick
    // and neither is left over for a later one.
    const auto inputPeak = std::max (meters.inputPeak[0].take (HeldPeak::inputLamp),
                                     meters.inputPeak[1].take (HeldPeak::inputLamp));
    inputLed.setLevel (inputLampLevel (inputPeak));
    sibilanceLed.setLevel (meters.sibilantActive.load() ? 1.0f : 0.0f);
}

//==============================================================================
void HeaderBar::resized()
{
    // All positions are fixed design units; the component's actual size plays no part in them.
    presetPanelButton.setBounds (12, 12, 38, 38);
    logo.setBounds (55, 0, 270, 62);

    // Placed from right to left, each from its neighbour: copy at 888 puts compare at 846 and save
    // at 802. The preset area takes what is left, from 332 to 792, so moving the copy button
    // shifts or resizes this whole group.
    copyButton.setBounds (888, 13, 56, 36);
    compareButton.setBounds (copyButton.getX() - 42, 13, 36, 36);
    saveButton.setBounds (compareButton.getX() - 44, 13, 36, 36);

    presetArea = { 332, 13, saveButton.getX() - 10 - 332, 36 };
    // Inside the 460 unit area the previous button covers 336 to 366, next starts at 758 and
    // favourite at 727. The preset button fills the 361 units between, and its width is held at
    // zero if they ever overlap.
    previousButton.setBounds (presetArea.getX() + 4, 16, 30, 30);
    nextButton.setBounds (presetArea.getRight() - 34, 16, 30, 30);
    favouriteButton.setBounds (nextButton.getX() - 31, 16, 30, 30);
    presetButton.setBounds (previousButton.getRight(), presetArea.getY(),
                            std::max (0, favouriteButton.getX() - previousButton.getRight()), presetArea.getHeight());

    // Unlike the preset group, these are placed independently, so making room for another control
    // means moving the neighbours by hand. Bypass ends at 1382 of the 1392 units.
    initButton.setBounds (1078, 13, 36, 36);
    undoButton.setBounds (1120, 13, 36, 36);
    redoButton.setBounds (1162, 13, 36, 36);
    inputLed.setBounds (1208, 21, 26, 20);
    sibilanceLed.setBounds (1236, 21, 34, 20);
    settingsButton.setBounds (1272, 13, 36, 36);
    guideButton.setBounds (1314, 13, 36, 36);
    bypassButton.setBounds (1354, 13, 28, 36);
}

void HeaderBar::paint (juce::Graphics& g)
{
    const auto area = presetArea.toFloat();
    // Half a unit in on each side, so that a one unit outline would stay inside the area. Before
    // the first resized() the area is empty, and the limits keep the size from going negative.
    // Half the height as corner radius gives fully round ends.
    const auto inset = juce::Rectangle<float> (area.getX() + 0.5f, area.getY() + 0.5f,
                                               std::max (area.getWidth() - 1.0f, 0.0f),
                                               std::max (area.getHeight() - 1.0f, 0.0f));
    drawButtonBody (g, inset, inset.getHeight() / 2.0f, false);
}

//==============================================================================
juce::PopupMenu HeaderBar::buildPresetMenu() const
{
    // Gathers one factory category during a single pass over the presets. onlyItem is a copy of
    // its first item, used in place of the sub-menu when no second one follows.
    struct Category
    {
        juce::PopupMenu menu;
        int count = 0;
        bool holdsCurrent = false;
        juce::PopupMenu::Item onlyItem;
    };

    // Serves for look-up only: the order in the menu comes from getPresetCategoryNames(), not from
    // the map's sorting.
    std::map<juce::String, Category> categories;
    juce::PopupMenu userList;
    int userCount = 0;
    const auto current = presetManager.currentIndex.load();

    for (int i = 0; i < (int) presetManager.presets.size(); ++i)
    {
        const auto& entry = presetManager.presets[(size_t) i];

        juce::PopupMenu::Item item (entry.name);
        // Starts at 1 because a popup menu reports 0 when it is dismissed; handlePresetMenuResult
        // subtracts the 1 again. Preset IDs share their range with saveAsResult, so they must stay
        // below 10001.
        item.itemID = i + 1;
        item.isEnabled = true;
        item.isTicked = i == current;

        if (entry.isFactory)
        {
            auto& category = categories[entry.category];

            if (category.count == 0)
                category.onlyItem = item;

            category.menu.addItem (item);
            ++category.count;
            category.holdsCurrent = category.holdsCurrent || i == current;
        }
        else
        {
            userList.addItem (item);
            ++userCount;
        }
    }

    juce::PopupMenu menu;
    menu.addSectionHeader (tr ("Factory"));

    for (const auto& name : getPresetCategoryNames())
    {
        // find() does not create an entry, so a listed category without presets is skipped. A
        // factory preset appears only if its category is in this list.
        const auto found = categories.find (name);

        if (found == categories.end())
            continue;

        auto& category = found->second;

        // A category with seven presets gets its translated name followed by "(7)", and is ticked
        // when the current preset is inside, so it can be found without opening each sub-menu.
        if (category.count == 1)
            menu.addItem (category.onlyItem);
        else
            menu.addSubMenu (tr (name) + "  (" + juce::String (category.count) + ")", category.menu, true, juce::Image(),
                             category.holdsCurrent);
    }

    menu.addSectionHeader (tr ("User"));

    if (userCount > 0)
    {
        for (juce::PopupMenu::MenuItemIterator it (userList); it.next();)
            menu.addItem (it.getItem());
    }
    else
    {
        // Disabled, so it cannot be chosen, and its ID lies in the range that the result handler
        // ignores.
        menu.addItem (-1, tr ("(no user presets yet)"), false);
    }

    menu.addSeparator();
    menu.addItem (saveAsResult, tr ("Save Preset As..."), true);
    menu.addItem (rescanResult, tr ("Rescan User Presets"), true);
    return menu;
}

void HeaderBar::showPresetMenu()
{
    // Taken together with the menu, from the same list, so names and item IDs agree when the
    // answer arrives.
    auto shownNames = presetNames (presetManager);
    auto menu = buildPresetMenu();
    // Drawn in the window's look, not JUCE's default one.
    menu.setLookAndFeel (&getLookAndFeel());
    // Returns at once, with the menu still open. The names move into the callback because the
    // local copy is gone by the time the user chooses.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&presetButton)
                            .withMinimumWidth (presetButton.getWidth()),
                        [safe = juce::Component::SafePointer<HeaderBar> (this),
                         shownNames = std::move (shownNames)] (int result)
                        {
                            if (safe != nullptr)
                                safe->handlePresetMenuResult (result, shownNames);
                        });
}

void HeaderBar::handlePresetMenuResult (int result, const juce::StringArray& shownNames)
{
    if (result == saveAsResult)
    {
        savePreset();
        return;
    }

    if (result == rescanResult)
    {
        presetManager.rescanUserPresets();
        return;
    }

    // Zero means the menu was closed without a choice.
    if (result <= 0)
        return;

    // Result 5 means index 4, which loads only if the entry there still has the name at position 4
    // of shownNames. The range checks come first, since the vector must not be indexed past its
    // end.
    const auto index = result - 1;

    // The list may have changed since the menu was built (a rescan): an item that now stands
    // for another preset, or for none, loads nothing. The preset manager refuses an index out
    // of range as well.
    if (index >= shownNames.size() || index >= (int) presetManager.presets.size()
        || presetManager.presets[(size_t) index].name != shownNames[index])
        return;

    presetManager.loadPreset (index);
}

//==============================================================================
juce::String HeaderBar::suggestedPresetName() const
{
    const auto name = presetManager.getCurrentPresetName();
    const auto index = presetManager.currentIndex.load();

    // Relies on the factory presets standing at the front of the list. A negative index matches no
    // entry and falls through to the plain name.
    if (index >= 0 && index < presetManager.numFactoryPresets)
        return name + " " + tr ("Copy");

    return name;
}

void HeaderBar::savePreset()
{
    savePreset (suggestedPresetName());
}

void HeaderBar::savePreset (const juce::String& initialName)
{
    // Not leaked: the final true passed to enterModalState makes JUCE delete the dialog once it is
    // dismissed.
    auto* dialog = new juce::AlertWindow (tr ("Save Preset"), tr ("Name for the new user preset:"),
                                          juce::MessageBoxIconType::NoIcon, this);
    // The first "name" is the field's key, which focusDialogField and savePresetFromDialog use to
    // find it again; all three must agree.
    dialog->addTextEditor ("name", initialName, {}, false);
    dialog->addButton (tr ("Save"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (tr ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Centred on the header bar, the dialog would reach above the window.
    keepInsideWindow (*dialog, this);

    // The dialog calls back before it deletes itself, so its text editor can still be read.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = juce::Component::SafePointer<HeaderBar> (this),
                                  safeDialog = juce::Component::SafePointer<juce::AlertWindow> (dialog)] (int result)
                                 {
                                     if (safe == nullptr)
                                         return;

                                     // Done for Save and Cancel alike, and before the result is
                                     // handled, because handling it may open the next dialog.
                                     restoreWindowAfterDialog (*safe);

                                     if (safeDialog != nullptr)
                                         safe->savePresetFromDialog (result, *safeDialog);
                                 }),
                             true);
    // Comes after enterModalState, which takes the keyboard focus for the dialog itself and would
    // otherwise take it from the field.
    focusDialogField (*dialog, "name");
}

void HeaderBar::savePresetFromDialog (int result, juce::AlertWindow& dialog)
{
    if (result != 1)
        return;

    const auto name = dialog.getTextEditorContents ("name");
    const auto replaced = presetReplacedBy (name);

    // A name that trims to nothing also ends up here with an empty answer, so it is passed to
    // savePresetNamed without a question.
    if (replaced.isEmpty())
        savePresetNamed (name);
    else
        askToReplace (name, replaced);
}

juce::String HeaderBar::presetReplacedBy (const juce::String& name) const
{
    // Puts the name through savedName before looking for the file, so the check is made on the
    // cleaned name and not on the raw input.
    const auto trimmed = PresetManager::savedName (name);

    if (trimmed.isEmpty())
        return {};

    const auto target = PresetManager::getUserPresetFile (trimmed);

    if (! target.existsAsFile())
        return {};

    // Two names can give one file: the question names the preset that is there.
    const auto index = presetManager.findUserPreset (target);
    // A file can exist without being in the loaded list, for instance when it was copied into the
    // folder after the last scan. The question then shows the cleaned name.
    return index >= 0 ? presetManager.presets[(size_t) index].name : trimmed;
}

// replacedName appears only in the question; name, as typed, is what gets saved or goes back into
// the dialog. It is captured by value because this call returns before the user answers.
void HeaderBar::askToReplace (const juce::String& name, const juce::String& replacedName)
{
    // With two buttons the first answers 1 (Return) and the second 0 (Escape).
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (tr ("Save Preset"))
                                      .withMessage (tr ("{name} already exists. Do you want to replace it?",
                                                        { { "name", replacedName } }))
                                      .withButton (tr ("Replace"))
                                      .withButton (tr ("Cancel"))
                                      .withAssociatedComponent (this),
                                  std::function<void (int)> (
                                      [safe = juce::Component::SafePointer<HeaderBar> (this), name] (int result)
                                      {
                                          if (safe == nullptr)
                                              return;

                                          restoreWindowAfterDialog (*safe);

                                          // Declining reopens the save dialog, so the user can go
                                          // round until a name is saved or that dialog is
                                          // cancelled.
                                          if (result == 1)
                                              safe->savePresetNamed (name);
                                          else
                                              safe->savePreset (name);
                                      }));
}

bool HeaderBar::savePresetNamed (const juce::String& name)
{
    // Success needs nothing more: the preset manager has made the new preset current, and the
    // next tick shows its name.
    if (presetManager.saveUserPreset (name))
        return true;

    // Does not wait for the user: false is returned while the message is still on screen. The
    // empty callback means that closing it triggers nothing further.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (tr ("Save Preset"))
                                      .withMessage (tr ("The preset could not be saved to") + "\n"
                                                    + PresetManager::getUserPresetFolder().getFullPathName())
                                      .withButton (TRANS ("OK")),
                                  std::function<void (int)> {});
    return false;
}
} // namespace keldaro

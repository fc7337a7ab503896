#include "editor/browser/PresetBrowser.h"

#include "engine/presets/FactoryPresets.h"
#include "engine/presets/PresetManager.h"
#include "ui/kit/ComponentProperties.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Painters.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiSettings.h"
#include "ui/translation/Translation.h"

#include <algorithm>

namespace keldaro
{
PresetBrowser::PresetBrowser (PresetManager& manager)
    : presetManager (manager),
      settings (UiSettings::getShared()),
      closeButton (glyph::hidePanel, "Show or hide the preset panel", true),
      list (*this)
{
    search.setTextToShowWhenEmpty (tr ("Search presets..."), palette::textSecondary);
    search.setFont (cachedFont (11.0f, 400, 0.0f));
    // The editor's own background and outlines are made transparent because paint draws the
    // rounded well behind it.
    search.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    search.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    search.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    search.setIndents (12, 8);
    search.setTitle ("Search presets");
    search.onTextChange = [this] { rebuildList(); };
    search.setTooltip (tr ("Find a preset by name"));
    addAndMakeVisible (search);

    const struct
    {
        juce::TextButton* button;
        const char* text;
        const char* tooltip;
        Filter value;
    } filters[] = {
        { &allButton, "All", "Every preset, by category", Filter::all },
        { &favouritesButton, "Favorites", "The presets you marked with the heart", Filter::favourites },
        { &userButton, "User", "The presets you saved yourself", Filter::user },
    };

    for (const auto& f : filters)
    {
        auto& button = *f.button;
        button.setButtonText (tr (f.text));
        button.setTooltip (tr (f.tooltip));
        // The shared group id makes the three buttons exclusive, and a click on the selected one
        // leaves it on.
        button.setRadioGroupId (1);
        button.setClickingTogglesState (true);
        button.getProperties().set (properties::segment, true);
        setAccentColour (button, palette::sibilance);
        // The filter value is copied because the table is local to the constructor; the button
        // reference stays valid because it refers to a member.
        button.onClick = [this, &button, value = f.value] { filterClicked (button, value); };
        addAndMakeVisible (button);
    }

    // Sent without a notification, so filterClicked does not run in the middle of construction.
    allButton.setToggleState (true, juce::dontSendNotification);

    saveAsButton.setButtonText (tr ("+ Save as..."));
    saveAsButton.getProperties().set (properties::plain, true);
    saveAsButton.getProperties().set (properties::size, 11.5);
    saveAsButton.setTooltip (tr ("Save the current settings as a user preset"));
    saveAsButton.onClick = [this]
    {
        if (onSaveAs != nullptr)
            onSaveAs();
    };
    addAndMakeVisible (saveAsButton);

    closeButton.quiet = true;
    closeButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };
    addAndMakeVisible (closeButton);

    // Passing false leaves ownership with this class, since the list is a member and must not be
    // deleted by the viewport.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);

    refreshIfChanged();
}

PresetBrowser::~PresetBrowser()
{
    // Detaches the list first, so the viewport no longer refers to it while the members are being
    // destroyed.
    viewport.setViewedComponent (nullptr, false);
}

void PresetBrowser::filterClicked (juce::TextButton& button, Filter value)
{
    // A radio group also fires onClick for the button it switches off. Without this check that
    // button would put its own filter in place too.
    if (button.getToggleState())
    {
        filter = value;
        rebuildList();
    }

    repaint();
}

//==============================================================================
void PresetBrowser::tick()
{
    refreshIfChanged();
}

void PresetBrowser::refreshIfChanged()
{
    const auto index = presetManager.currentIndex.load();
    const auto count = (int) presetManager.presets.size();

    if (index == lastIndex && count == lastCount)
        return;

    lastIndex = index;
    lastCount = count;

    // A category opened this way stays open.
    if (index >= 0 && index < count)
        openCategories.insert (presetManager.presets[(size_t) index].category);

    rebuildList();
    scrollToCurrentPreset();
}

void PresetBrowser::scrollToCurrentPreset()
{
    const auto index = presetManager.currentIndex.load();
    const auto row = std::find_if (rows.begin(), rows.end(), [index] (const Row& r) { return r.presetIndex == index; });

    if (index < 0 || row == rows.end())
        return;

    // As little as it takes: a row already in view stays where it is.
    const auto top = viewport.getViewPositionY();
    const auto height = viewport.getViewHeight();

    if (row->y < top)
        viewport.setViewPosition (0, row->y);
    else if (row->y + row->height > top + height)
        viewport.setViewPosition (0, row->y + row->height - height);
}

void PresetBrowser::rebuildList()
{
    rows.clear();
    const auto searchText = search.getText().trim();
    const auto& presets = presetManager.presets;

    // A search or a filter gives a flat list without category headers, and the conditions add up:
    // "air" under User lists just the user presets whose name contains "air" in any case.
    // Favorites are matched by name.
    if (searchText.isNotEmpty() || filter != Filter::all)
    {
        for (int i = 0; i < (int) presets.size(); ++i)
        {
            const auto& entry = presets[(size_t) i];

            if (searchText.isNotEmpty() && ! entry.name.containsIgnoreCase (searchText))
                continue;

            if (filter == Filter::favourites && ! settings->favourites.contains (entry.name))
                continue;

            if (filter == Filter::user && entry.isFactory)
                continue;

            Row row;
            row.presetIndex = i;
            rows.push_back (row);
        }
    }
    else
    {
        // Headers follow the order of the category names, not that of the presets. A category
        // without presets gets no header, and a closed one shows its header and count alone.
        for (const auto& category : getPresetCategoryNames())
        {
            std::vector<int> members;

            for (int i = 0; i < (int) presets.size(); ++i)
                if (presets[(size_t) i].category == category)
                    members.push_back (i);

            if (members.empty())
                continue;

            Row header;
            header.label = category;
            header.open = openCategories.count (category) > 0;
            header.count = (int) members.size();
            // Has to be read before the push below, which makes rows non-empty.
            header.first = rows.empty();
            rows.push_back (header);

            if (header.open)
                for (const auto index : members)
                {
                    Row row;
                    row.presetIndex = index;
                    rows.push_back (row);
                }
        }
    }

    // Stacks the rows from the top; afterwards y is the height of the whole content.
    int y = 0;

    for (auto& row : rows)
    {
        row.y = y;
        row.height = row.isHeader() ? headerRowHeight : presetRowHeight;
        y += row.height;
    }

    const auto viewHeight = viewport.getHeight();
    // When the content is taller than the view, 10 units are kept free for the 8-unit scroll bar
    // and a small gap. A 198 by 404 view with 500 units of rows gives a list of 188 by 500; with
    // 300 units it is 198 by 404, filling the view.
    const auto width = std::max (0, viewport.getWidth() - (y > viewHeight ? 10 : 0));
    list.setSize (width, std::max (viewHeight, y));

    // The shorter list may no longer have the hovered row, so an index past its end is dropped.
    if (list.hoverRow >= (int) rows.size())
        list.hoverRow = -1;

    list.repaint();
}

//==============================================================================
void PresetBrowser::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    closeButton.setBounds (w - 33, 9, 24, 24);
    search.setBounds (14, 42, std::max (0, w - 28), 32);

    auto filterRow = juce::Rectangle<int> (17, 87, std::max (0, w - 34), 24);
    // Two gaps of 2 are taken off before dividing. At a width of 226 the row is 192 wide, so the
    // first two buttons get 62 and the last takes the remaining 64.
    const auto segment = std::max (0, (filterRow.getWidth() - 4) / 3);
    allButton.setBounds (filterRow.removeFromLeft (segment));
    filterRow.removeFromLeft (2);
    favouritesButton.setBounds (filterRow.removeFromLeft (segment));
    filterRow.removeFromLeft (2);
    userButton.setBounds (filterRow);

    saveAsButton.setBounds (14, h - 46, std::max (0, w - 28), 32);
    // Starts at 124 and ends 10 above the save button, so that button must be placed first.
    viewport.setBounds (14, 124, std::max (0, w - 28), std::max (0, saveAsButton.getY() - 134));

    // Row width and list height depend on the viewport's new size.
    rebuildList();
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();

    g.setColour (palette::textSecondary);
    drawTextRow (g, tr ("PRESETS"), cachedFont (11.0f, 600, 0.22f), 16.0f, 16.0f, w - 56.0f,
                 juce::Justification::centredLeft);

    // Half a unit inwards keeps the 1-unit outline inside the search field's bounds.
    const auto wellArea = search.getBounds().toFloat().reduced (0.5f);
    g.setColour (palette::well);
    g.fillRoundedRectangle (wellArea, 12.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (wellArea, 12.0f, 1.0f);

    // One track behind all three buttons, gaps included; at 24 high it grows to 29, with a radius
    // of 14.5 for fully round ends.
    const auto buttons = allButton.getBounds().getUnion (favouritesButton.getBounds()).getUnion (userButton.getBounds());
    const auto track = buttons.toFloat().expanded (2.5f);
    g.setColour (palette::well);
    g.fillRoundedRectangle (track, track.getHeight() / 2.0f);
    g.setColour (palette::outline);
    g.drawRoundedRectangle (track, track.getHeight() / 2.0f, 1.0f);
}
} // namespace keldaro

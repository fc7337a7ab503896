#pragma once

#include "editor/browser/PresetList.h"
#include "editor/widgets/IconButton.h"
#include "ui/kit/Animated.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace keldaro
{
class PresetManager;
class UiSettings;

// The preset panel at the left of the window: a title, a search box, the filters (every
// preset, favourites, user presets), the scrolling list of presets grouped in categories that
// open and close (flat while searching or filtering), "+ Save as..." and a close button. Its
// tick rebuilds the list when the current preset or the number of presets changed, opening the
// category of a preset loaded from anywhere (a preset just saved too) and scrolling its row into
// view. Message thread only.
class PresetBrowser : public juce::Component,
                      public Animated
{
public:
    using List = PresetList;

    enum class Filter
    {
        all = 0,
        favourites = 1,
        user = 2
    };

    struct Row
    {
        juce::String label;   // a header row's category; empty for a preset row
        int presetIndex = -1; // into the preset list; -1 for a header row
        bool open = false;    // header: the category is open
        int count = 0;        // header: presets in the category
        int y = 0;
        int height = 0;
        bool first = false;   // header: the first header of the list

        bool isHeader() const noexcept { return presetIndex < 0; }
    };

    static constexpr int headerRowHeight = 28;
    static constexpr int presetRowHeight = 24;

    explicit PresetBrowser (PresetManager& presetManager);
    ~PresetBrowser() override;

    // Builds the rows again from the preset list, the search text and the filter, and sizes
    // the list to them.
    void rebuildList();

    void tick() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onSaveAs;
    std::function<void()> onClose;

    PresetManager& presetManager;
    std::shared_ptr<UiSettings> settings;
    juce::TextEditor search;
    juce::TextButton allButton;
    juce::TextButton favouritesButton;
    juce::TextButton userButton;
    juce::TextButton saveAsButton;
    IconButton closeButton;
    juce::Viewport viewport;
    List list;
    std::vector<Row> rows;
    std::set<juce::String> openCategories;
    Filter filter = Filter::all;
    int lastIndex = -2;
    int lastCount = -1;

private:
    void refreshIfChanged();
    // Scrolls the list so that the current preset's row is in view, when the list shows it.
    void scrollToCurrentPreset();
    void filterClicked (juce::TextButton& button, Filter value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace keldaro

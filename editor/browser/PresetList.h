#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldaro
{
class PresetBrowser;

// The rows of the preset browser, inside its viewport: category headers that open and close,
// and preset rows that load their preset on a click, or mark it as a favourite by a click on
// the heart at their right. It draws and answers from its browser's rows and the preset
// manager's current list.
class PresetList : public juce::Component
{
public:
    explicit PresetList (PresetBrowser& owner);

    // The rightmost units of a preset row that belong to its heart.
    static constexpr int heartWidth = 28;

    // The index of the row whose vertical span holds y, or -1.
    int rowAt (int y) const noexcept;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    PresetBrowser* owner;
    int hoverRow = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetList)
};
} // namespace keldaro

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace keldaro
{
// Paints the window's static decoration from plain lists: section headers (a glowing dot, the
// title and a hint or banner), one-line labels, multi-line text blocks, legend rows and divider
// lines. The layout code replaces the lists whole; controls are added as ordinary children.
// Coordinates are the host's own, in design units. Every text but a banner is English in the
// lists and translated when it is painted.
class SectionHost : public juce::Component
{
public:
    struct Section
    {
        juce::Rectangle<int> bounds;  // the header band is its top
        juce::String title;           // empty: no dot and no title
        juce::Colour accent;          // the dot before the title
        juce::String hint;            // shown after the title while there is no banner
        juce::Colour hintColour;      // alpha 0 stands for the secondary text colour
        int reservedWidth = 0;        // kept free at the right end of the header band
        juce::String banner;          // already translated; shown instead of the hint
        juce::Colour bannerColour;

        // Set while painting.
        float textX = 0.0f;           // where the hint or banner starts
        juce::String shownHint;       // the translated hint, " - " shown as " · "
        juce::String measuredText;    // the text last measured against the room
        bool tooWide = false;         // that text is wider than the room
    };

    struct Label
    {
        juce::Rectangle<int> bounds;
        juce::String text;
        bool emphasis = false;        // brighter and semibold
        bool tight = false;           // narrow letter spacing
    };

    struct TextBlock
    {
        juce::Rectangle<int> bounds;
        juce::String text;            // lines separated by line feeds
    };

    struct LegendItem
    {
        juce::String text;
        juce::Colour colour;
        bool line = false;            // a short line swatch, else a small rounded square
    };

    struct LegendGroup
    {
        int right = 0;                // where the row ends
        int top = 0;
        std::vector<LegendItem> items; // left to right
    };

    // Where one legend item is drawn: its text and its swatch.
    struct LegendPlacement
    {
        juce::Rectangle<float> text;
        juce::Rectangle<float> swatch;
    };

    std::vector<Section> sections;
    std::vector<Label> labels;
    std::vector<TextBlock> textBlocks;
    std::vector<LegendGroup> legends;
    std::vector<juce::Rectangle<int>> dividers;

    void paint (juce::Graphics& g) override;

    // Places a legend row from right to left, so the last item ends at the group's right edge
    // and the first is leftmost; one placement per item, in item order.
    static std::vector<LegendPlacement> placeLegend (const LegendGroup& group);

    // The text with every " - " shown as a space, a middle dot and a space.
    static juce::String withMiddleDots (const juce::String& text);

private:
    void paintSectionTitles (juce::Graphics& g);
    void paintLabels (juce::Graphics& g) const;
    void paintTextBlocks (juce::Graphics& g) const;
    void paintLegends (juce::Graphics& g) const;
    void paintDividers (juce::Graphics& g) const;
    void paintHeaderTexts (juce::Graphics& g);

    JUCE_LEAK_DETECTOR (SectionHost)
};
} // namespace keldaro

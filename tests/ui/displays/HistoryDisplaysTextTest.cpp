/*
 * Reads the tooltips of three history displays and one ribbon tag in English, builds the displays
 * again under Russian and expects different texts, while their titles stay English. The language
 * is state shared by the whole program, so the English texts must be read first.
 */
#include "engine/feeds/MeterHistory.h"
#include "engine/processor/KeldaroAudioProcessor.h"
#include "ui/displays/DetectorPanel.h"
#include "ui/displays/ReductionPanel.h"
#include "ui/displays/RibbonPanel.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <memory>

namespace keldaro
{
namespace
{
// Scoped language switch: the destructor sets English whatever was active before, even when a test
// returns early, so later tests do not run in Russian.
struct RussianInterface
{
    RussianInterface() { setLanguage ("ru"); }
    ~RussianInterface() { setLanguage ("en"); }
};
} // namespace

TEST (HistoryDisplayTexts, TooltipsAndTagsAreTranslatedAndAccessibleTitlesAreNot)
{
    KeldaroAudioProcessor processor (false);
    auto history = std::make_unique<MeterHistory>();

    const auto englishRibbon = RibbonPanel (*history).getTooltip();
    const auto englishDetector = DetectorPanel (processor, *history).getTooltip();
    const auto englishReduction = ReductionPanel (processor, *history).getTooltip();
    const RibbonPanel::Event leftAlone { 4, 2, -1.0f };
    const auto englishTag = RibbonPanel::tagText (leftAlone);

    // Declared before the panels, so they are built in Russian and destroyed before English
    // returns.
    const RussianInterface russian;
    RibbonPanel ribbon (*history);
    DetectorPanel detector (processor, *history);
    ReductionPanel reduction (processor, *history);

    EXPECT_NE (ribbon.getTooltip(), englishRibbon);
    EXPECT_NE (detector.getTooltip(), englishDetector);
    EXPECT_NE (reduction.getTooltip(), englishReduction);
    EXPECT_NE (RibbonPanel::tagText (leftAlone), englishTag);
    EXPECT_TRUE (RibbonPanel::tagText (leftAlone).startsWith ("s  "));

    EXPECT_EQ (ribbon.getTitle(), "Sibilance ribbon");
    EXPECT_EQ (detector.getTitle(), "Detector");
    EXPECT_EQ (reduction.getTitle(), "Reduction");
}
} // namespace keldaro

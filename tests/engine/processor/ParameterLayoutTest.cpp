/*
 * Pins the processor's parameter set: ids and order, ranges, defaults and labels, and the
 * conversion between value and text in both directions. Each test builds its own processor and
 * looks at the parameters that it registered, so nothing carries over between tests. Saved presets
 * refer to parameters by id and plain value, so a change that fails here can also change how
 * existing files are read.
 */
#include "engine/processor/KeldaroAudioProcessor.h"
#include "engine/processor/ParameterLayout.h"

#include <gtest/gtest.h>

using namespace keldaro;

namespace
{
// Prints the id when the lookup fails. ASSERT_NE is not possible here, because it returns without
// a value and this function must return a reference.
juce::RangedAudioParameter& param (KeldaroAudioProcessor& p, const char* id)
{
    auto* r = p.apvts.getParameter (id);
    EXPECT_NE (r, nullptr) << id;
    return *r;
}
} // namespace

// The expected ids come from parameterIDs(), so that list and the layout must change together.
TEST (ParameterLayout, FourteenParametersInOrderWithVersionOne)
{
    KeldaroAudioProcessor p (false);
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 14);

    for (int i = 0; i < 14; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, parameterIDs()[i]);
        EXPECT_EQ (withId->getVersionHint(), 1);
    }
}

TEST (ParameterLayout, RangesDefaultsAndLabels)
{
    struct Row { const char* id; const char* name; float start, end, step, def; const char* label; float skew; };
    // Skew follows from the value wanted at mid-travel: ln 0.5 / ln ((centre - start) / (end -
    // start)). For frequency, with 4899 Hz at the centre, 2899 / 10000 gives 0.5598. A skew of 1
    // is a linear range.
    const Row rows[] = {
        { "threshold", "Threshold", -30.0f, 0.0f, 0.1f, -12.0f, "dB", 1.0f },
        { "frequency", "Frequency", 2000.0f, 12000.0f, 1.0f, 3000.0f, "Hz", 0.5598f },
        { "bandTop", "Band Top", 6000.0f, 20000.0f, 1.0f, 11000.0f, "Hz", 0.6673f },
        { "range", "Range", 0.0f, 12.0f, 0.1f, 6.0f, "dB", 1.0f },
        { "ratio", "Ratio", 1.5f, 20.0f, 0.1f, 4.0f, ":1", 0.3463f },
        { "attack", "Attack", 0.05f, 5.0f, 0.01f, 0.5f, "ms", 0.2891f },
        { "release", "Release", 20.0f, 200.0f, 1.0f, 50.0f, "ms", 0.4608f },
        { "hold", "Hold", 0.0f, 50.0f, 0.5f, 0.0f, "ms", 0.4307f },
        { "output", "Output", -12.0f, 12.0f, 0.1f, 0.0f, "dB", 1.0f },
    };

    KeldaroAudioProcessor p (false);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (&param (p, row.id));
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->getName (100), row.name);
        EXPECT_FLOAT_EQ (f->range.start, row.start);
        EXPECT_FLOAT_EQ (f->range.end, row.end);
        EXPECT_FLOAT_EQ (f->range.interval, row.step);
        EXPECT_NEAR (f->range.skew, row.skew, 1e-4);
        EXPECT_FALSE (f->range.symmetricSkew);
        EXPECT_FLOAT_EQ (f->get(), row.def);
        EXPECT_EQ (f->getLabel(), row.label);
    }

    struct Choice { const char* id; juce::StringArray choices; };
    const Choice choices[] = {
        { "mode", { "Split", "Wide" } },
        { "listen", { "Off", "Band", "Removed" } },
        { "stereo", { "Linked", "Mid", "Side" } },
        { "phase", { "Auto", "Fast", "Linear" } },
    };

    for (const auto& c : choices)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (p, c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        EXPECT_EQ (choice->choices, c.choices);
        // Index 0 is the default, so the first choice of each list matters as well as the names.
        EXPECT_EQ (choice->getIndex(), 0);
    }

    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (&param (p, "bypass"));
    ASSERT_NE (bypass, nullptr);
    EXPECT_FALSE (bypass->get());
}

TEST (ParameterLayout, SkewCentresSitAtMidTravel)
{
    KeldaroAudioProcessor p (false);
    const std::pair<const char*, float> centres[] = {
        { "frequency", 4899.0f }, { "bandTop", 10954.0f }, { "ratio", 4.0f },
        { "attack", 0.5f },       { "release", 60.0f },    { "hold", 10.0f },
    };

    // Undoes the skew: at 0.5, hold gives 50 * 0.5^(1 / 0.4307), which is 10 ms.
    for (const auto& [id, centre] : centres)
        EXPECT_NEAR (param (p, id).convertFrom0to1 (0.5f), centre, 1.0f) << id;
}

TEST (ParameterLayout, ValueTexts)
{
    KeldaroAudioProcessor p (false);
    struct Row { const char* id; float value; const char* text; };
    // The number of decimals goes with the step of the range: none for 1 Hz, one for 0.1 dB, two
    // for 0.01 ms. The unit is not part of the text.
    const Row rows[] = {
        { "threshold", -12.0f, "-12.0" }, { "attack", 0.05f, "0.05" }, { "release", 50.0f, "50" },
        { "hold", 0.0f, "0.0" },          { "output", 0.0f, "0.0" },   { "frequency", 3000.0f, "3000" },
        { "bandTop", 10954.0f, "10954" }, { "ratio", 4.0f, "4.0" },
    };

    for (const auto& row : rows)
    {
        auto& prm = param (p, row.id);
        EXPECT_EQ (prm.getText (prm.convertTo0to1 (row.value), 100), row.text) << row.id;
    }
}

TEST (ParameterLayout, TextEntry)
{
    KeldaroAudioProcessor p (false);
    struct Row { const char* id; const char* text; float expected; };
    // The text may hold spaces, a unit and a k for thousands, and the result is clamped: "25k"
    // gives 12000, and "k" alone reads as 0 and ends at 2000. On threshold the k does not
    // multiply, or "-6.5k" would end at -30.
    const Row rows[] = {
        { "frequency", "3.5k", 3500.0f },   { "frequency", "  3.5 kHz  ", 3500.0f },
        { "frequency", "12K", 12000.0f },   { "frequency", "4000 Hz", 4000.0f },
        { "frequency", "k", 2000.0f },      { "frequency", "25k", 12000.0f },
        { "bandTop", "7.25k", 7250.0f },    { "threshold", "-6.5 dB", -6.5f },
        { "threshold", "-6.5k", -6.5f },
    };

    for (const auto& row : rows)
    {
        auto& prm = param (p, row.id);
        const auto normalised = prm.getValueForText (row.text);
        EXPECT_NEAR (prm.convertFrom0to1 (normalised), row.expected, 1e-3) << row.id << " '" << row.text << "'";
    }

    // Called directly, without a range, so the bare "k" shows its unclamped 0.
    EXPECT_FLOAT_EQ (textToValue ("3.5k"), 3500.0f);
    EXPECT_FLOAT_EQ (textToValue ("k"), 0.0f);
}

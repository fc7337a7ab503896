// The spectrum panel's tick: columns from the analyser's spectra, the bin windows' rate, the
// reduction follower and the repaint decisions.
#include "tests/support/TestSupport.h"
#include "tests/ui/displays/SpectrumPanelRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace keldaro
{
namespace
{
using test::SpectrumPanelRig;

// Index of the highest column. Among equal levels the first wins, so flat columns give 0; empty
// columns also give 0, which is then no valid index.
int loudestColumn (const std::vector<float>& columns)
{
    return (int) (std::max_element (columns.begin(), columns.end()) - columns.begin());
}

// A tone at hz on the input, 20 dB lower on the output, over a -90 dB floor.
void loadTone (const SpectrumPanelRig& rig, double hz)
{
    // The 50 Hz wide tone catches at least one bin at each rate used here: at 96 kHz the bins of a
    // 2048-point transform lie 46.875 Hz apart. loadSpectra places the bins by the analyser's
    // current sampleRate, so a test sets the rate first.
    rig.loadSpectra ([hz] (double f) { return std::abs (f - hz) < 25.0 ? -10.0f : -90.0f; },
                     [hz] (double f) { return std::abs (f - hz) < 25.0 ? -30.0f : -90.0f; });
}

// Needed beside the peak checks, because a NaN compares false with everything and max_element can
// pass over it. Empty columns count as finite.
bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}
} // namespace

TEST (SpectrumPanelTick, BeforeItsFirstLayoutATickLeavesTheSpectraAlone)
{
    SpectrumPanelRig rig;
    // The rig's own panel already has its bounds, so a second one without any is made on the same
    // processor and analyser.
    SpectrumPanel panel (*rig.processor, *rig.analyser);
    loadTone (rig, 1000.0);
    panel.tick();
    EXPECT_TRUE (panel.getInputColumns().empty());

    // Laid out later, the next tick reads the spectrum it already saw.
    panel.setBounds (0, 0, 1094, 166);
    ASSERT_EQ (panel.getInputColumns().size(), 351u);
    EXPECT_EQ (panel.getInputColumns().front(), -120.0f);
    // No spectrum was loaded since the last tick, so a panel that went by spectrumCount alone
    // would stay at -120 dB here.
    panel.tick();
    EXPECT_NEAR (panel.getInputColumns()[(size_t) loudestColumn (panel.getInputColumns())], -10.0f, 1.0f);
}

TEST (SpectrumPanelTick, AToneShowsInTheColumnAtItsFrequencyAtEveryRate)
{
    SpectrumPanelRig rig;
    // Column i is drawn at x = 8 + 3i, so the division inverts that: column 199 stands at x = 605.
    const auto column = juce::roundToInt ((rig.geometry().frequencyToX (1000.0f) - 8.0f) / 3.0f); // 199

    for (const auto rate : { 48000.0, 44100.0, 96000.0 })
    {
        rig.analyser->sampleRate = rate;
        loadTone (rig, 1000.0);
        rig.panel->tick();

        const auto& in = rig.panel->getInputColumns();
        const auto& out = rig.panel->getOutputColumns();
        EXPECT_NEAR (loudestColumn (in), column, 1) << rate;
        EXPECT_NEAR (loudestColumn (out), column, 1) << rate;
        // Both peaks, -10 and -30 dB, lie above the -66 dB clamp, so their whole 20 dB difference
        // survives.
        EXPECT_NEAR (in[(size_t) column] - out[(size_t) column], 20.0f, 1.0f) << rate;
        // Far from the tone the floor shows, clamped to -66.
        EXPECT_FLOAT_EQ (in[20], -66.0f) << rate;
        // The column's upper edge, 1130 Hz, as a fractional bin: 48.2 at 48 kHz, 52.5 at 44.1 kHz
        // and 24.1 at 96 kHz. Windows kept from the previous rate would miss by more than the 0.5
        // allowed.
        EXPECT_NEAR (rig.panel->getColumnBins()[(size_t) column].high, 1130.0 * 2048.0 / rate, 0.5) << rate;
    }
}

TEST (SpectrumPanelTick, ARateOfZeroOrLessNeverMakesTheBinWindows)
{
    SpectrumPanelRig rig;

    for (const auto rate : { 0.0, -44100.0 })
    {
        rig.analyser->sampleRate = rate;
        // At these rates loadSpectra gives no bin a frequency near 1000 Hz, so the whole spectrum
        // is the -90 dB floor.
        loadTone (rig, 1000.0);
        rig.panel->tick();

        for (const auto& window : rig.panel->getColumnBins())
            ASSERT_TRUE (window.low == 0.0f && window.high == 0.0f) << rate;

        EXPECT_TRUE (allFinite (rig.panel->getInputColumns())) << rate;
        // Still the starting level, not the -66 that the floor would show: without windows the
        // spectrum is not read into the columns.
        EXPECT_EQ (rig.panel->getInputColumns()[199], -120.0f) << rate;
    }

    rig.analyser->sampleRate = 48000.0;
    loadTone (rig, 1000.0);
    rig.panel->tick();
    // Held by value rather than by reference, to compare with the windows after the bad rate
    // below.
    const auto windows = rig.panel->getColumnBins();
    EXPECT_GT (windows[199].high, 0.0f);
    EXPECT_NEAR (loudestColumn (rig.panel->getInputColumns()), 199, 1);

    // A bad rate later keeps the windows of the last good one, and the spectra still move.
    loadTone (rig, 5000.0);
    // Set only after the tone is written: at rate 0 loadSpectra would put every bin at 0 Hz and
    // there would be no tone to find.
    rig.analyser->sampleRate = 0.0;
    rig.panel->tick();
    EXPECT_EQ (rig.panel->getColumnBins()[199].high, windows[199].high);
    // The old peak at column 199 must have fallen as well: at an equal level loudestColumn would
    // return it, being the first.
    EXPECT_NEAR (loudestColumn (rig.panel->getInputColumns()),
                 juce::roundToInt ((rig.geometry().frequencyToX (5000.0f) - 8.0f) / 3.0f), 1);
    EXPECT_TRUE (allFinite (rig.panel->getInputColumns()));
}

TEST (SpectrumPanelTick, ANewLayoutStartsTheColumnsAgainFromTheCurrentSpectrum)
{
    SpectrumPanelRig rig;
    loadTone (rig, 1000.0);
    rig.panel->tick();

    rig.panel->setBounds (0, 0, 600, 166);
    const auto count = (size_t) SpectrumPanel::Geometry (600.0f, 166.0f).columnCount();
    ASSERT_EQ (rig.panel->getInputColumns().size(), count);
    EXPECT_EQ (rig.panel->getInputColumns()[50], -120.0f);

    rig.panel->tick(); // no new spectrum, but new columns
    // Worked out from the geometry after the resize, since 1000 Hz now lies at another x than in
    // the wide panel.
    const auto column = juce::roundToInt ((rig.geometry().frequencyToX (1000.0f) - 8.0f) / 3.0f);
    EXPECT_NEAR (loudestColumn (rig.panel->getInputColumns()), column, 1);
}

TEST (SpectrumPanelTick, RepaintsOnlyWhenWhatItShowsChanged)
{
    SpectrumPanelRig rig;
    test::RepaintProbe probe (*rig.panel);

    const auto tickRepaints = [&]
    {
        // Clearing here also drops repaints asked for between ticks, so the count is the tick's
        // own.
        probe.clear();
        rig.panel->tick();
        return probe.wholeRepaints();
    };

    EXPECT_EQ (tickRepaints(), 1); // the first tick always draws
    EXPECT_EQ (tickRepaints(), 0);

    struct Step { const char* what; float db; int repaints; };
    // The order matters, as each level is judged against the one before: -49.6 is 0.4 dB above -50
    // but only 0.19 above -49.79, and draws nothing. The last move goes from -66, where -70 is
    // clamped, to -63.
    const Step steps[] = {
        { "a spectrum appears at -50 dB", -50.0f, 1 },
        { "the same again", -50.0f, 0 },
        { "up 0.21 dB", -49.79f, 1 },
        { "up 0.19 dB", -49.6f, 0 },
        { "down below -60 dB", -70.0f, 1 },
        { "a move entirely below -60 dB", -63.0f, 0 },
    };

    for (const auto& s : steps)
    {
        // Each load raises spectrumCount, even with unchanged levels, so "the same again" shows
        // that a new count alone causes no repaint.
        rig.loadFlat (s.db, s.db);
        EXPECT_EQ (tickRepaints(), s.repaints) << s.what;
    }

    rig.setPlain (ParamIDs::frequency, 4000.0f);
    EXPECT_EQ (tickRepaints(), 1) << "frequency";
    rig.setPlain (ParamIDs::bandTop, 15000.0f);
    EXPECT_EQ (tickRepaints(), 1) << "band top";
    rig.setPlain (ParamIDs::threshold, -20.0f);
    EXPECT_EQ (tickRepaints(), 1) << "threshold";
    rig.setPlain (ParamIDs::range, 3.0f);
    EXPECT_EQ (tickRepaints(), 0) << "a parameter the panel does not show";
    rig.processor->engineReady = false;
    EXPECT_EQ (tickRepaints(), 1) << "engine state";
    // A changed state is drawn once, not on each tick while it lasts.
    EXPECT_EQ (tickRepaints(), 0);
    rig.panel->deviceRunning = false;
    EXPECT_EQ (tickRepaints(), 1) << "the device";
    EXPECT_EQ (tickRepaints(), 0);
    rig.panel->deviceRunning = true;
    EXPECT_EQ (tickRepaints(), 1) << "the device back";
}

TEST (SpectrumPanelTick, TheReductionFollowsADeeperValueAtOnceAndReturnsByATenthPerTick)
{
    SpectrumPanelRig rig;
    test::RepaintProbe probe (*rig.panel);
    // Uses up the first tick's unconditional repaint, which would otherwise break the first step.
    rig.panel->tick();

    struct Step { float bandReduction, shown; bool repaints; };
    // The follower carries over from step to step, so the rows depend on their order. It drops to
    // a deeper value in one tick and returns by 0.2 dB a tick, while the shown value is rounded:
    // -6.04 shows as -6.0.
    const Step steps[] = {
        { -0.04f, 0.0f, false }, // rounds to nothing
        { -3.0f, -3.0f, true },
        { 0.0f, -2.8f, true },
        { 0.0f, -2.6f, true },
        { -1.0f, -2.4f, true },  // shallower than the follower: still returning
        { -6.04f, -6.0f, true },
        { -6.0f, -6.0f, false }, // 0.04 dB less deep: the follower stays at -6.04
    };

    for (const auto& s : steps)
    {
        rig.processor->meters.bandReductionDb = s.bandReduction;
        probe.clear();
        rig.panel->tick();
        EXPECT_NEAR (rig.panel->getShownReduction(), s.shown, 1.0e-5f) << s.bandReduction;
        EXPECT_EQ (probe.wholeRepaints() > 0, s.repaints) << s.bandReduction;
    }

    rig.processor->meters.bandReductionDb = 0.0f;

    // Thirty ticks of 0.2 dB make up 6 dB. From -6.04 at most 0.04 dB is left, which shows as 0
    // like the first step above.
    for (int i = 0; i < 30; ++i)
        rig.panel->tick();

    EXPECT_EQ (rig.panel->getShownReduction(), 0.0f);
    probe.clear();
    rig.panel->tick();
    EXPECT_EQ (probe.totalRepaints(), 0);
}

TEST (SpectrumPanelTick, ATickAllocatesNothingOnceLaidOut)
{
    SpectrumPanelRig rig;
    // The first tick stays outside the count; only the later ones are held to zero allocations.
    rig.panel->tick();

    for (int i = 0; i < 6; ++i)
    {
        loadTone (rig, 1000.0 + 700.0 * i); // written outside the count
        rig.setPlain (ParamIDs::threshold, -10.0f - (float) i);
        rig.processor->meters.bandReductionDb = -2.0f * (float) i;
        // The rate alternates so that the ticks counted include ones that must make the bin
        // windows again. The tone was written for the rate before, which does not matter as no
        // level is checked.
        rig.analyser->sampleRate = (i % 2 == 0) ? 44100.0 : 48000.0;

        // Made after the setup, so that what loading the spectra and setting the parameter
        // allocate is not counted.
        test::AllocationCounter allocations;
        rig.panel->tick();
        EXPECT_EQ (allocations.count(), 0) << i;
    }
}
} // namespace keldaro

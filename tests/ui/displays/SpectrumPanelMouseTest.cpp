// The spectrum panel under the mouse: hover and cursors, the drags of the edges, the band and
// the threshold with their gestures and undo steps, double-click resets and tooltips.
#include "tests/ui/displays/SpectrumPanelRig.h"
#include "ui/translation/Translation.h"

#include <gtest/gtest.h>

#include <memory>

namespace keldaro
{
namespace
{
using test::GestureCounter;
using test::SpectrumPanelRig;
using Zone = SpectrumPanel::Zone;

// A point of each zone for the panel's current values, clear of the tags and handles.
juce::Point<float> pointIn (const SpectrumPanelRig& rig, Zone zone)
{
    // The parameters are read afresh on each call, so a point is valid only until a value changes:
    // call this after startFrom, and again after a drag.
    const auto& geometry = rig.geometry();
    const auto xf = geometry.frequencyToX (rig.plain (ParamIDs::frequency));
    const auto xb = geometry.frequencyToX (rig.plain (ParamIDs::bandTop));
    const auto ty = geometry.thresholdToY (rig.plain (ParamIDs::threshold));
    // Halfway between the two edges in pixels, as far from both as possible, so a point for the
    // band or the threshold doesn't land on an edge.
    const auto middle = (xf + xb) * 0.5f;

    switch (zone)
    {
        case Zone::frequencyEdge: return { xf, 100.0f };
        case Zone::bandTopEdge:   return { xb, 100.0f };
        // The band point keeps 25 px from the threshold line, on whichever side has room. With the
        // threshold at -12 the line is at y 75.5 and the point goes below it, to 100.5; at -20 the
        // line is near y 97 and the point goes above it, to about 72.
        case Zone::band:          return { middle, ty > 90.0f ? ty - 25.0f : ty + 25.0f };
        case Zone::threshold:     return { middle, ty };
        case Zone::none:          break;
    }

    // Left of the band for the values used here: on the 1094 px panel even 3000 Hz lies as far
    // right as x 771.
    return { 100.0f, 100.0f };
}

// Used only to label failures, so that a failed check inside a loop tells which zone it was for.
const char* nameOf (Zone zone)
{
    switch (zone)
    {
        case Zone::frequencyEdge: return "frequency edge";
        case Zone::bandTopEdge:   return "band-top edge";
        case Zone::band:          return "band";
        case Zone::threshold:     return "threshold";
        case Zone::none:          break;
    }

    return "none";
}

// Plain parameter values, not normalised ones: two frequencies in Hz, then the threshold in dB.
// The tables below fill it by position, as in { 3000, 11000, -12 }, so the order of the members
// matters.
struct Values
{
    float frequency, bandTop, threshold;
};

Values valuesOf (const SpectrumPanelRig& rig)
{
    return { rig.plain (ParamIDs::frequency), rig.plain (ParamIDs::bandTop), rig.plain (ParamIDs::threshold) };
}

// Compares all three values, so a drag that also moves a parameter it should leave alone fails as
// well. The tolerances leave room for rounding: 10 px on the threshold is 3.73 dB, which gives
// -15.73 where the table says -15.7.
void expectValues (const SpectrumPanelRig& rig, Values want, const char* what)
{
    const auto have = valuesOf (rig);
    EXPECT_NEAR (have.frequency, want.frequency, 1.0f) << what;
    EXPECT_NEAR (have.bandTop, want.bandTop, 1.0f) << what;
    EXPECT_NEAR (have.threshold, want.threshold, 0.051f) << what;
}
} // namespace

TEST (SpectrumPanelMouse, HoverSetsTheZoneAndItsCursorAndRepaintsOnlyOnAChange)
{
    SpectrumPanelRig rig;
    EXPECT_EQ (rig.panel->getTitle(), "Sibilance spectrum");
    test::RepaintProbe probe (*rig.panel);

    struct Case { Zone zone; juce::MouseCursor cursor; };
    // Each zone differs from the one before it, so every first move below is a real change of
    // zone. Zone::none stands last so that it is reached by leaving another zone.
    const Case cases[] = {
        { Zone::frequencyEdge, juce::MouseCursor::LeftRightResizeCursor },
        { Zone::bandTopEdge, juce::MouseCursor::LeftRightResizeCursor },
        { Zone::band, rig.panel->handCursor },
        { Zone::threshold, juce::MouseCursor::UpDownResizeCursor },
        { Zone::none, juce::MouseCursor::NormalCursor },
    };

    for (const auto& c : cases)
    {
        const auto at = pointIn (rig, c.zone);
        // The probe adds up repaints, so it is cleared before each move to count that move alone.
        probe.clear();
        rig.panel->mouseMove (test::mouseEvent (*rig.panel, at, juce::ModifierKeys()));
        EXPECT_EQ (rig.panel->getHoverZone(), c.zone) << nameOf (c.zone);
        EXPECT_TRUE (rig.panel->getMouseCursor() == c.cursor) << nameOf (c.zone);
        EXPECT_EQ (probe.totalRepaints(), 1) << nameOf (c.zone);

        probe.clear();
        // One pixel lower is still the same zone, also on the threshold line, whose hit area must
        // therefore be wider than the exact line.
        rig.panel->mouseMove (test::mouseEvent (*rig.panel, at + juce::Point<float> (0.0f, 1.0f), juce::ModifierKeys()));
        EXPECT_EQ (probe.totalRepaints(), 0) << "still over the " << nameOf (c.zone);
    }
}

TEST (SpectrumPanelMouse, LeavingClearsTheHoverExceptDuringADrag)
{
    SpectrumPanelRig rig;
    const auto band = pointIn (rig, Zone::band);
    const auto none = juce::ModifierKeys();

    rig.panel->mouseMove (test::mouseEvent (*rig.panel, band, none));
    rig.panel->mouseExit (test::mouseEvent (*rig.panel, { -5.0f, 50.0f }, none));
    EXPECT_EQ (rig.panel->getHoverZone(), Zone::none);

    // The same exit as above, now with the button held: the pointer is outside the panel, but the
    // band has to stay highlighted because it is still the zone being dragged.
    rig.panel->mouseDown (test::mouseEvent (*rig.panel, band));
    rig.panel->mouseExit (test::mouseEvent (*rig.panel, { -5.0f, 50.0f }, band, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (rig.panel->getHoverZone(), Zone::band);
    EXPECT_EQ (rig.panel->getDragZone(), Zone::band);

    // Released outside: the hover follows the release point.
    rig.panel->mouseUp (test::mouseEvent (*rig.panel, { -5.0f, 50.0f }, band, none));
    EXPECT_EQ (rig.panel->getHoverZone(), Zone::none);
    EXPECT_EQ (rig.panel->getDragZone(), Zone::none);
}

TEST (SpectrumPanelMouse, EachDragMovesItsParametersWithinTheirLimitsAsOneNamedUndoStep)
{
    const SpectrumPanel::Geometry g (1094.0f, 166.0f);
    // Worked out through the axis, not written as a number, because the frequency scale is not
    // linear: 30 px multiply the frequency by a fixed factor, from 3000 to about 3650 Hz.
    const auto thirtyRight = g.xToFrequency (g.frequencyToX (3000.0f) + 30.0f);

    struct Case
    {
        const char* what;
        Values start;
        Zone zone;
        juce::Point<float> offset;
        Values end;
        const char* step;
    };

    // The start values decide which limit is met first. From 3000/11000 the frequency edge stops
    // at 11000 / 1.15 = 9565 Hz, before its range end of 12000; with the band top at 20000 that
    // ratio would allow 17391, so the range end stops it. Likewise the band top stops at 8000 x
    // 1.15 = 9200, but with the frequency at 3000 the ratio would allow 3450 and the range start
    // of 6000 comes first.
    const Case cases[] = {
        { "frequency edge 30 px right", { 3000, 11000, -12 }, Zone::frequencyEdge, { 30, 0 }, { std::round (thirtyRight), 11000, -12 }, "Frequency" },
        { "frequency edge stops at band top / 1.15", { 3000, 11000, -12 }, Zone::frequencyEdge, { 500, 0 }, { 11000.0f / 1.15f, 11000, -12 }, "Frequency" },
        { "frequency edge stops at its range start", { 3000, 11000, -12 }, Zone::frequencyEdge, { -800, 0 }, { 2000, 11000, -12 }, "Frequency" },
        { "frequency edge stops at its range end", { 8000, 20000, -12 }, Zone::frequencyEdge, { 500, 0 }, { 12000, 20000, -12 }, "Frequency" },
        { "band top stops at frequency x 1.15", { 8000, 15000, -12 }, Zone::bandTopEdge, { -800, 0 }, { 8000, 9200, -12 }, "Frequency" },
        { "band top stops at its range start", { 3000, 11000, -12 }, Zone::bandTopEdge, { -800, 0 }, { 3000, 6000, -12 }, "Frequency" },
        { "band top stops at its range end", { 3000, 11000, -12 }, Zone::bandTopEdge, { 500, 0 }, { 3000, 20000, -12 }, "Frequency" },
        // The band keeps its ratio 11/3: the band top reaches 20000 first, the frequency 2000.
        { "band to the right end", { 3000, 11000, -12 }, Zone::band, { 500, 0 }, { 3000.0f * 20000.0f / 11000.0f, 20000, -12 }, "Frequency" },
        { "band to the left end", { 3000, 11000, -12 }, Zone::band, { -800, 0 }, { 2000, 11000.0f * 2000.0f / 3000.0f, -12 }, "Frequency" },
        { "threshold 10 px down", { 3000, 11000, -12 }, Zone::threshold, { 0, 10 }, { 3000, 11000, -15.7f }, "Threshold" },
        { "threshold stops at 0", { 3000, 11000, -12 }, Zone::threshold, { 0, -500 }, { 3000, 11000, 0 }, "Threshold" },
        { "threshold stops at -30", { 3000, 11000, -12 }, Zone::threshold, { 0, 500 }, { 3000, 11000, -30 }, "Threshold" },
    };

    for (const auto& c : cases)
    {
        SpectrumPanelRig rig;
        rig.startFrom (c.start.frequency, c.start.bandTop, c.start.threshold);
        const auto from = pointIn (rig, c.zone);
        // Makes sure the press lands on the intended zone; otherwise the checks below would fail
        // for a reason that has nothing to do with the drag.
        ASSERT_EQ (rig.panel->hitTestZone (from), c.zone) << c.what;

        // Attached after the start values are set, so they count the drag alone. Declared after
        // the rig, they are also destroyed before the processor that owns the parameters.
        GestureCounter frequency (rig.parameter (ParamIDs::frequency));
        GestureCounter bandTop (rig.parameter (ParamIDs::bandTop));
        GestureCounter threshold (rig.parameter (ParamIDs::threshold));

        rig.drag (from, c.offset);
        expectValues (rig, c.end, c.what);

        // A band drag moves two parameters, so it needs a gesture on each, yet it must still be a
        // single undo step, named "Frequency" like those of the edges.
        const auto movesFrequency = c.zone == Zone::frequencyEdge || c.zone == Zone::band;
        const auto movesBandTop = c.zone == Zone::bandTopEdge || c.zone == Zone::band;
        EXPECT_EQ (frequency.begun, movesFrequency ? 1 : 0) << c.what;
        EXPECT_EQ (bandTop.begun, movesBandTop ? 1 : 0) << c.what;
        EXPECT_EQ (threshold.begun, c.zone == Zone::threshold ? 1 : 0) << c.what;
        // Comparing with begun also covers the parameters that don't move: they must have no end
        // without a beginning.
        EXPECT_EQ (frequency.ended, frequency.begun) << c.what;
        EXPECT_EQ (bandTop.ended, bandTop.begun) << c.what;
        EXPECT_EQ (threshold.ended, threshold.begun) << c.what;

        // The whole list is compared, not just the latest name: it shows that the drag made one
        // step and that setting the start values left none. One undo must then bring back every
        // start value.
        EXPECT_EQ (rig.processor->undoManager.getUndoDescriptions(), juce::StringArray (c.step)) << c.what;
        ASSERT_TRUE (rig.processor->undoManager.undo()) << c.what;
        expectValues (rig, c.start, c.what);
    }
}

TEST (SpectrumPanelMouse, TheBandKeepsItsRatioWhereverItStops)
{
    // From 3000/11000 the band can move about 62 px left before the frequency reaches 2000 and
    // about 91 px right before the band top reaches 20000. So 75 moves freely and the other three
    // run into a limit; clamping the two edges separately would change the ratio there.
    for (const auto dx : { -800.0f, -120.0f, 75.0f, 500.0f })
    {
        SpectrumPanelRig rig;
        rig.startFrom (3000.0f, 11000.0f, -12.0f);
        rig.drag (pointIn (rig, Zone::band), { dx, 0.0f });

        const auto values = valuesOf (rig);
        // Without this check a band that never moved would pass, since its ratio is right from the
        // start.
        EXPECT_NE (values.frequency, 3000.0f) << dx;
        EXPECT_NEAR (values.bandTop / values.frequency, 11000.0f / 3000.0f, 0.002f) << dx;
    }
}

TEST (SpectrumPanelMouse, ARightPressStartsNoDragGestureOrUndoStepButAMiddleOneDoes)
{
    SpectrumPanelRig rig;
    rig.startFrom (3000.0f, 11000.0f, -12.0f);
    GestureCounter frequency (rig.parameter (ParamIDs::frequency));

    rig.processor->undoManager.beginNewTransaction ("Range");
    rig.setPlain (ParamIDs::range, 3.0f);
    // copyState() first writes pending parameter values into the state tree, which is what records
    // them with the undo manager. Without it the range change would reach the undo history only
    // when the state's timer runs.
    rig.processor->apvts.copyState();

    rig.drag (pointIn (rig, Zone::frequencyEdge), { 60.0f, 0.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rig.panel->getDragZone(), Zone::none);
    EXPECT_EQ (rig.plain (ParamIDs::frequency), 3000.0f);
    EXPECT_EQ (frequency.begun, 0);

    // Nothing began a new step: a later change still joins the one before.
    rig.setPlain (ParamIDs::range, 4.0f);
    // Written into whatever step is open now. Had the right press begun a transaction, this change
    // would show up as a second entry.
    rig.processor->apvts.copyState();
    EXPECT_EQ (rig.processor->undoManager.getUndoDescriptions(), juce::StringArray ("Range"));

    rig.drag (pointIn (rig, Zone::frequencyEdge), { 60.0f, 0.0f }, juce::ModifierKeys::middleButtonModifier);
    EXPECT_GT (rig.plain (ParamIDs::frequency), 3000.0f);
    EXPECT_EQ (frequency.begun, 1);
    EXPECT_EQ (frequency.ended, 1);
    EXPECT_EQ (rig.processor->undoManager.getUndoDescription(), "Frequency");
}

TEST (SpectrumPanelMouse, ChangesBeforeAndBetweenDragsStayInTheirOwnUndoSteps)
{
    // Nothing lets the parameter state's timer run here: its late writes would otherwise put
    // the range and the first drag into the step of the second.
    SpectrumPanelRig rig;
    rig.startFrom (3000.0f, 11000.0f, -12.0f);

    rig.processor->undoManager.beginNewTransaction ("Range");
    // Left unwritten on purpose, with no copyState() as in the test above. The order expected
    // below holds only if a drag writes pending changes into the open step before it begins its
    // own.
    rig.setPlain (ParamIDs::range, 3.0f);

    rig.drag (pointIn (rig, Zone::threshold), { 0.0f, 20.0f });
    const auto dragged = rig.plain (ParamIDs::threshold);
    // 20 px down is about 7.5 dB, so the value should be near -19.5. This and the frequency check
    // below make sure both drags had something to record.
    ASSERT_LT (dragged, -12.5f);
    rig.drag (pointIn (rig, Zone::frequencyEdge), { 40.0f, 0.0f });
    ASSERT_GT (rig.plain (ParamIDs::frequency), 3100.0f);
    rig.processor->apvts.copyState(); // what the timer would write now

    // The undo manager lists the newest step first.
    EXPECT_EQ (rig.processor->undoManager.getUndoDescriptions(), juce::StringArray ({ "Frequency", "Threshold", "Range" }));

    ASSERT_TRUE (rig.processor->undoManager.undo());
    expectValues (rig, { 3000, 11000, dragged }, "after undoing the frequency drag");
    ASSERT_TRUE (rig.processor->undoManager.undo());
    expectValues (rig, { 3000, 11000, -12 }, "after undoing the threshold drag");
    // The range belongs to the oldest step, which has not been undone, so it must survive both
    // undos.
    EXPECT_EQ (rig.plain (ParamIDs::range), 3.0f);
}

TEST (SpectrumPanelMouse, ADoubleClickResetsWhatItLandsOnInOneUnnamedStep)
{
    struct Case { Zone zone; Values end; };
    // All three start values differ from their reset values of 3000, 11000 and -12, so the table
    // shows exactly what each zone resets: an edge only itself, the band both edges but not the
    // threshold.
    const Case cases[] = {
        { Zone::frequencyEdge, { 3000, 15000, -20 } },
        { Zone::bandTopEdge, { 5000, 11000, -20 } },
        { Zone::band, { 3000, 11000, -20 } },
        { Zone::threshold, { 5000, 15000, -12 } },
    };

    for (const auto& c : cases)
    {
        SpectrumPanelRig rig;
        rig.startFrom (5000.0f, 15000.0f, -20.0f);
        GestureCounter frequency (rig.parameter (ParamIDs::frequency));
        GestureCounter bandTop (rig.parameter (ParamIDs::bandTop));
        GestureCounter threshold (rig.parameter (ParamIDs::threshold));

        rig.doubleClick (pointIn (rig, c.zone));
        expectValues (rig, c.end, nameOf (c.zone));

        // The two clicks open and close their own gestures; the reset brackets its own.
        EXPECT_EQ (frequency.ended, frequency.begun) << nameOf (c.zone);
        EXPECT_EQ (bandTop.ended, bandTop.begun) << nameOf (c.zone);
        EXPECT_EQ (threshold.ended, threshold.begun) << nameOf (c.zone);

        // One entry in all: the two clicks add no steps of their own, and a reset of the band,
        // which changes two parameters, is undone in one go.
        EXPECT_EQ (rig.processor->undoManager.getUndoDescriptions(), juce::StringArray ("")) << nameOf (c.zone);
        ASSERT_TRUE (rig.processor->undoManager.undo()) << nameOf (c.zone);
        expectValues (rig, { 5000, 15000, -20 }, nameOf (c.zone));
        EXPECT_FALSE (rig.processor->undoManager.canUndo()) << nameOf (c.zone);
    }

    SpectrumPanelRig rig;
    rig.startFrom (5000.0f, 15000.0f, -20.0f);
    // The point that pointIn gives for Zone::none. Here the clicks must change nothing and leave
    // no undo step.
    rig.doubleClick ({ 100.0f, 100.0f });
    expectValues (rig, { 5000, 15000, -20 }, "outside the band");
    EXPECT_FALSE (rig.processor->undoManager.canUndo());
}

TEST (SpectrumPanelMouse, ADoubleClickDuringADragResetsInsideItsGestureAndTheDragGoesOnFromThere)
{
    SpectrumPanelRig rig;
    rig.startFrom (3000.0f, 11000.0f, -20.0f);
    GestureCounter threshold (rig.parameter (ParamIDs::threshold));
    const auto from = pointIn (rig, Zone::threshold);
    const auto left = juce::ModifierKeys::leftButtonModifier;

    rig.panel->mouseDown (test::mouseEvent (*rig.panel, from, left, 1, false));
    rig.panel->mouseDrag (test::mouseEvent (*rig.panel, from + juce::Point<float> (0.0f, 20.0f), from, left));
    // From -20, 20 px down gives about -27.5: clear of the limit at -30, so the value is not
    // clamped before the reset.
    ASSERT_LT (rig.plain (ParamIDs::threshold), -25.0f);

    rig.panel->mouseDoubleClick (test::mouseEvent (*rig.panel, from + juce::Point<float> (0.0f, 20.0f), from, left, 2));
    EXPECT_FLOAT_EQ (rig.plain (ParamIDs::threshold), -12.0f);
    // The reset happens inside the gesture the press opened. A second begin, or an end at this
    // point, would break the pairing while the button is still down.
    EXPECT_EQ (threshold.begun, 1);
    EXPECT_EQ (threshold.ended, 0);

    // The drag goes on from the reset value: 20 px further down is 7.46 dB lower.
    rig.panel->mouseDrag (test::mouseEvent (*rig.panel, from + juce::Point<float> (0.0f, 20.0f), from, left));
    // -12 - 7.46 = -19.46. The event is the same as the first drag event, so if the drag still
    // counted from its old start it would give -27.5 again.
    EXPECT_NEAR (rig.plain (ParamIDs::threshold), -19.5f, 0.051f);

    rig.panel->mouseUp (test::mouseEvent (*rig.panel, from + juce::Point<float> (0.0f, 20.0f), from, juce::ModifierKeys()));
    EXPECT_EQ (threshold.ended, 1);
    // The drag, the reset and the rest of the drag form one step, because all of it happened
    // between one press and one release.
    EXPECT_EQ (rig.processor->undoManager.getUndoDescriptions(), juce::StringArray ("Threshold"));
}

TEST (SpectrumPanelMouse, APanelDestroyedInTheMiddleOfADragEndsItsGestures)
{
    for (const auto zone : { Zone::frequencyEdge, Zone::bandTopEdge, Zone::band, Zone::threshold })
    {
        SpectrumPanelRig rig;
        GestureCounter frequency (rig.parameter (ParamIDs::frequency));
        GestureCounter bandTop (rig.parameter (ParamIDs::bandTop));
        GestureCounter threshold (rig.parameter (ParamIDs::threshold));

        const auto from = pointIn (rig, zone);
        const auto left = juce::ModifierKeys::leftButtonModifier;
        rig.panel->mouseDown (test::mouseEvent (*rig.panel, from, left, 1, false));
        // The offset is diagonal so that it suits every zone: the edges and the band follow its
        // horizontal part, the threshold its vertical part.
        rig.panel->mouseDrag (test::mouseEvent (*rig.panel, from + juce::Point<float> (15.0f, 15.0f), from, left));
        // Needed before the panel goes: with no gesture open, the comparisons of ended with begun
        // below would pass as 0 == 0.
        ASSERT_EQ (frequency.begun + bandTop.begun + threshold.begun, zone == Zone::band ? 2 : 1) << nameOf (zone);

        // Destroys the panel with no mouseUp, as when an editor is closed with the button held.
        // The processor and its parameters live on in the rig, so the counters can still be read.
        rig.panel.reset();
        EXPECT_EQ (frequency.ended, frequency.begun) << nameOf (zone);
        EXPECT_EQ (bandTop.ended, bandTop.begun) << nameOf (zone);
        EXPECT_EQ (threshold.ended, threshold.begun) << nameOf (zone);
    }
}

TEST (SpectrumPanelMouse, DuringADragTheTooltipIsThatOfTheDraggedZone)
{
    for (const auto zone : { Zone::frequencyEdge, Zone::bandTopEdge, Zone::band, Zone::threshold })
    {
        SpectrumPanelRig rig;
        const auto from = pointIn (rig, zone);
        // A press alone is enough: the drag zone is set before the mouse moves.
        rig.panel->mouseDown (test::mouseEvent (*rig.panel, from, juce::ModifierKeys::leftButtonModifier, 1, false));
        EXPECT_EQ (rig.panel->getTooltip(), SpectrumPanel::tooltipText (zone)) << nameOf (zone);
        rig.panel->mouseUp (test::mouseEvent (*rig.panel, from, juce::ModifierKeys()));
    }

    EXPECT_TRUE (SpectrumPanel::tooltipText (Zone::band).startsWith ("The sibilance band. Drag it"));
    EXPECT_TRUE (SpectrumPanel::tooltipText (Zone::none).startsWith ("The spectrum of the voice"));

    // tooltipText is static and takes only the zone, so the language is state shared by the whole
    // program. It is set back to "en" below, or later tests that compare English text would fail;
    // the checks in between are EXPECTs, which don't leave the test early and skip that.
    setLanguage ("es");
    EXPECT_TRUE (SpectrumPanel::tooltipText (Zone::none).startsWith ("El espectro de la voz"));
    setLanguage ("en");
}
} // namespace keldaro

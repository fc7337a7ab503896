/*
 * Drives the preset list, the modified flag, the A/B compare sides and the undo steps through a
 * real processor. A test changes parameters, calls the manager, and reads the result back from the
 * parameters or the manager's public fields. Loads and compare switches write into the same
 * parameters and undo history as the edits, so the order of calls inside a test matters. Entries
 * with chosen values are appended to the list in memory.
 */
#include "PresetTestHelpers.h"

#include "engine/processor/ParameterLayout.h"

using namespace keldaro;
using namespace keldaro::test;

namespace
{
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { removeUserPresetFolder(); }
    void TearDown() override { removeUserPresetFolder(); }

    KeldaroAudioProcessor p { false };
    // Refers into p, so p has to stay declared first: members are built in the order they are
    // declared.
    PresetManager& pm = *p.presetManager;

    // Appends an entry to the list in memory and returns its index, 32 for the first one after the
    // 32 factory presets. It writes no file and leaves numFactoryPresets and currentIndex as they
    // were.
    int addUserEntry (std::vector<ParamValue> values, const juce::String& name = "Test")
    {
        PresetEntry e;
        e.name = name;
        e.isFactory = false;
        e.values = std::move (values);
        pm.presets.push_back (e);
        return (int) pm.presets.size() - 1;
    }
};

// Keeps one total for all parameters it is registered with. The parameter state holds only a
// pointer to it, so a test has to unregister it before it goes out of scope.
struct CountingListener : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float) override { ++count; }
    int count = 0;
};
} // namespace

TEST_F (PresetManagerTest, StartsAtInitWithTheFactoryList)
{
    EXPECT_EQ (pm.numFactoryPresets, 32);
    EXPECT_EQ (pm.presets.size(), 32u);
    EXPECT_EQ (pm.currentIndex.load(), 0);
    EXPECT_EQ (pm.getCurrentPresetName(), "Init");
    EXPECT_FALSE (pm.dirty.load());
    EXPECT_EQ (pm.compareSide.load(), 0);
    EXPECT_TRUE (pm.compareSlots[0].empty());
    EXPECT_TRUE (pm.compareSlots[1].empty());

    for (const auto& id : parameterIDs())
        EXPECT_EQ (plain (p, id), defaultPlain (p, id)) << id;

    // The processor's program interface maps onto the list.
    EXPECT_EQ (p.getNumPrograms(), 32);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), "Close Mic Airy");
    EXPECT_EQ (p.getProgramName (-1), "Init");
    EXPECT_EQ (p.getProgramName (32), "Init");
    p.setCurrentProgram (7);
    EXPECT_EQ (pm.getCurrentPresetName(), "Rock Vocal");
    EXPECT_EQ (p.getCurrentProgram(), 7);
}

TEST_F (PresetManagerTest, LoadingOutOfRangeChangesNothing)
{
    // Preset 3 stores a threshold of -28, so -7 differs from it and from the default of -12. A
    // refused load that had already written a value or cleared the flag would show.
    ASSERT_TRUE (pm.loadPreset (3));
    setPlain (p, "threshold", -7.0f);
    ASSERT_TRUE (pm.dirty.load());

    for (const int index : { -1, 32, 1000 })
    {
        SCOPED_TRACE (index);
        EXPECT_FALSE (pm.loadPreset (index));
        EXPECT_FLOAT_EQ (plain (p, "threshold"), -7.0f);
        EXPECT_EQ (pm.getCurrentPresetName(), "Bright Belter");
        EXPECT_EQ (pm.currentIndex.load(), 3);
        EXPECT_TRUE (pm.dirty.load());
    }
}

TEST_F (PresetManagerTest, InitResetsAllButOutputAndBypass)
{
    // Moves output and bypass off their defaults; they must come through both loads with -4.5 and
    // 1.
    setAllToOtherValues (p);
    ASSERT_TRUE (pm.loadPreset (12));
    ASSERT_TRUE (pm.loadInitPreset());

    for (const auto& v : otherValues())
    {
        SCOPED_TRACE (v.id);
        const juce::String id (v.id);

        // These two went through 0..1 and back and may miss the literal by a rounding error. The
        // others are compared with a default that took the same path.
        if (id == "output" || id == "bypass")
            EXPECT_NEAR (plain (p, id), v.value, 1.0e-5f);
        else
            EXPECT_EQ (plain (p, id), defaultPlain (p, id));
    }

    EXPECT_EQ (pm.getCurrentPresetName(), "Init");
    EXPECT_EQ (pm.currentIndex.load(), 0);
    EXPECT_FALSE (pm.dirty.load());
}

TEST_F (PresetManagerTest, StoredValuesAreClampedAndSnapped)
{
    struct Case { const char* id; float stored; float loaded; };
    // The pairs cover the ends of the ranges and the rounding between them. Hold has steps of 0.5,
    // so 0.3 goes up to 0.5 and 0.2 down to 0. Mode 1.6 would round to 2, but 1 is its highest
    // value, so it ends at 1.
    const Case cases[] = {
        { "threshold", -40.0f, -30.0f },  { "threshold", 3.0f, 0.0f },     { "threshold", -12.34f, -12.3f },
        { "frequency", 3000.4f, 3000.0f }, { "frequency", 50.0f, 2000.0f }, { "bandTop", 99999.0f, 20000.0f },
        { "attack", 0.504f, 0.5f },        { "attack", 0.0f, 0.05f },       { "hold", 0.3f, 0.5f },
        { "hold", 0.2f, 0.0f },            { "ratio", 1.0f, 1.5f },         { "release", 500.0f, 200.0f },
        { "mode", 1.6f, 1.0f },            { "listen", 1.4f, 1.0f },        { "stereo", -3.0f, 0.0f },
        { "phase", 7.0f, 2.0f },           { "range", 12.5f, 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.stored));
        // The entry lists a single value, and the load sends the others a preset covers to their
        // defaults, so no case depends on the one before.
        const auto index = addUserEntry ({ { c.id, c.stored } });
        ASSERT_TRUE (pm.loadPreset (index));
        EXPECT_NEAR (plain (p, c.id), c.loaded, 1.0e-5f);
    }
}

TEST_F (PresetManagerTest, FirstOfTwoEqualIdsWinsAndMissingOnesGoToDefaults)
{
    // Moved off its default of 4, since otherwise a load that left missing parameters alone would
    // pass too.
    setPlain (p, "ratio", 9.0f);
    const auto index = addUserEntry ({ { "threshold", -25.0f }, { "threshold", -5.0f }, { "output", 8.0f }, { "bypass", 1.0f } });
    ASSERT_TRUE (pm.loadPreset (index));

    EXPECT_FLOAT_EQ (plain (p, "threshold"), -25.0f);
    EXPECT_FLOAT_EQ (plain (p, "ratio"), 4.0f);
    // A preset never sets output or bypass, even when it lists them.
    EXPECT_FLOAT_EQ (plain (p, "output"), 0.0f);
    EXPECT_EQ (plain (p, "bypass"), 0.0f);
}

TEST_F (PresetManagerTest, ModifiedFlagFollowsEveryParameterButOutputAndBypass)
{
    for (const auto& v : otherValues())
    {
        const juce::String id (v.id);
        SCOPED_TRACE (id);
        // Lowers the flag that an earlier round raised; without this, later rounds could not tell
        // their own change from an old one.
        ASSERT_TRUE (pm.loadPreset (0));
        ASSERT_FALSE (pm.dirty.load());

        setPlain (p, id, v.value);
        // No message loop runs in between, so the flag has to be right as soon as the parameter
        // call returns.
        EXPECT_EQ (pm.dirty.load(), id != "output" && id != "bypass");

        setPlain (p, id, defaultPlain (p, id));
    }
}

TEST_F (PresetManagerTest, LoadingWhatIsAlreadySetSendsNoNotification)
{
    // Brings the parameters to preset 9 before the listener is registered, so that the second load
    // finds nothing to change.
    ASSERT_TRUE (pm.loadPreset (9));

    CountingListener listener;

    for (const auto& id : parameterIDs())
        p.apvts.addParameterListener (id, &listener);

    ASSERT_TRUE (pm.loadPreset (9));
    EXPECT_EQ (listener.count, 0);

    ASSERT_TRUE (pm.loadPreset (10)); // "Crooner" differs from "Gritty Singer" in nine values
    EXPECT_EQ (listener.count, 9);

    for (const auto& id : parameterIDs())
        p.apvts.removeParameterListener (id, &listener);
}

TEST_F (PresetManagerTest, Stepping)
{
    enum Step { next, previous, init };
    struct Case { int from; Step step; int expected; };
    // A current index of -1, meaning no entry of the list, steps as if it were 0: next gives 1 and
    // previous wraps to 31.
    const Case cases[] = {
        { 0, next, 1 },   { -1, next, 1 },      { 5, next, 6 },      { 31, next, 0 },
        { 0, previous, 31 }, { -1, previous, 31 }, { 1, previous, 0 }, { 31, previous, 30 },
        { 17, init, 0 },  { -1, init, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " step " + juce::String ((int) c.step));
        pm.currentIndex = c.from;
        const auto ok = c.step == next ? pm.loadNextPreset() : c.step == previous ? pm.loadPreviousPreset() : pm.loadInitPreset();
        EXPECT_TRUE (ok);
        EXPECT_EQ (pm.currentIndex.load(), c.expected);
        EXPECT_EQ (pm.getCurrentPresetName(), pm.presets[(size_t) c.expected].name);
    }

    // With a user preset the list wraps after it.
    const auto user = addUserEntry ({});
    // The new entry has index 32, so the way on from the last factory preset is now 31, 32, 0.
    pm.currentIndex = 31;
    EXPECT_TRUE (pm.loadNextPreset());
    EXPECT_EQ (pm.currentIndex.load(), user);
    EXPECT_TRUE (pm.loadNextPreset());
    EXPECT_EQ (pm.currentIndex.load(), 0);
}

TEST_F (PresetManagerTest, FirstCompareSwitchCopiesAToB)
{
    ASSERT_TRUE (pm.loadPreset (4));
    // Must neither raise the modified flag nor turn up in the slots, both checked below.
    setPlain (p, "output", 2.0f);
    const auto before = stateText (p);
    const auto a = pm.captureValues();

    CountingListener listener;

    for (const auto& id : parameterIDs())
        p.apvts.addParameterListener (id, &listener);

    pm.toggleCompare();

    for (const auto& id : parameterIDs())
        p.apvts.removeParameterListener (id, &listener);

    EXPECT_EQ (listener.count, 0) << "nothing audible may change";
    EXPECT_EQ (pm.compareSide.load(), 1);
    // Twelve of the fourteen parameters, as output and bypass are left out.
    ASSERT_EQ (pm.compareSlots[0].size(), 12u);
    ASSERT_EQ (pm.compareSlots[1].size(), 12u);

    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ (pm.compareSlots[0][i].id, a[i].id);
        EXPECT_EQ (pm.compareSlots[0][i].value, a[i].value);
        EXPECT_EQ (pm.compareSlots[1][i].value, a[i].value);
    }

    // Apart from the side and the slots the state is the same.
    EXPECT_EQ (pm.getCurrentPresetName(), "Soft Ballad");
    EXPECT_EQ (pm.currentIndex.load(), 4);
    EXPECT_FALSE (pm.dirty.load());
    EXPECT_NE (stateText (p), before);
}

TEST_F (PresetManagerTest, BothSidesComeBackExactly)
{
    ASSERT_TRUE (pm.loadPreset (2));
    const auto a = pm.captureValues();

    pm.toggleCompare(); // to B, a copy of A
    setPlain (p, "threshold", -3.3f);
    setPlain (p, "phase", 2.0f);
    setPlain (p, "output", -6.0f);
    const auto b = pm.captureValues();
    ASSERT_TRUE (pm.dirty.load());

    // Leaving B has to store its live values first, or the edits above would be lost when A is
    // written over them.
    pm.toggleCompare(); // back to A
    EXPECT_EQ (pm.compareSide.load(), 0);

    const auto nowA = pm.captureValues();

    // Compared exactly: a stored value has to survive the way through 0..1, or it would drift with
    // repeated switches.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ (nowA[i].value, a[i].value) << a[i].id;

    EXPECT_FLOAT_EQ (plain (p, "output"), -6.0f) << "output is not part of a side";
    EXPECT_TRUE (pm.dirty.load()) << "switching sides leaves the modified flag alone";

    pm.toggleCompare(); // to B again
    const auto nowB = pm.captureValues();

    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ (nowB[i].value, b[i].value) << b[i].id;
}

TEST_F (PresetManagerTest, CopyToOtherSide)
{
    ASSERT_TRUE (pm.loadPreset (6));
    pm.toggleCompare(); // B
    setPlain (p, "ratio", 12.0f);
    pm.toggleCompare(); // A, ratio 4

    setPlain (p, "range", 1.0f);
    // This also replaces B's ratio of 12, so the switch below may bring back neither that nor B's
    // old range.
    pm.copyToOtherSide(); // B = A as it is now
    EXPECT_EQ (pm.compareSide.load(), 0);
    EXPECT_FLOAT_EQ (plain (p, "range"), 1.0f);

    const auto before = pm.captureValues();
    pm.toggleCompare();
    EXPECT_EQ (pm.compareSide.load(), 1);

    const auto after = pm.captureValues();

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (after[i].value, before[i].value) << before[i].id;
}

TEST_F (PresetManagerTest, UndoingALoadIsOneStep)
{
    setAllToOtherValues (p);
    // Writes the changes into the history so that the next line can clear them out. Still pending,
    // they could turn up later in a step of their own.
    flush (p);
    p.undoManager.clearUndoHistory();
    const auto before = pm.captureValues();

    ASSERT_TRUE (pm.loadPreset (15));
    EXPECT_TRUE (p.undoManager.canUndo());
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Load Preset");

    // The parameter state's own timer adds nothing afterwards.
    runMessageLoop (250);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Load Preset");

    ASSERT_TRUE (p.undoManager.undo());
    // Nothing is left to undo, so all changes of the load went into a single step.
    EXPECT_FALSE (p.undoManager.canUndo());

    const auto restored = pm.captureValues();

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (restored[i].value, before[i].value) << before[i].id;

    ASSERT_TRUE (p.undoManager.redo());
    EXPECT_FLOAT_EQ (plain (p, "threshold"), -18.0f);
}

// The name still says the loaded preset, but the sound is what it was before: an undone load
// shows as modified, and so does the redo that follows it.
TEST_F (PresetManagerTest, UndoingALoadMarksThePresetModified)
{
    ASSERT_TRUE (pm.loadPreset (1));
    ASSERT_TRUE (pm.loadPreset (20));
    ASSERT_FALSE (pm.dirty.load());

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (pm.getCurrentPresetName(), "Choir Wide");
    EXPECT_FLOAT_EQ (plain (p, "threshold"), -20.0f);
    EXPECT_FLOAT_EQ (plain (p, "frequency"), 6000.0f);
    EXPECT_TRUE (pm.dirty.load());

    ASSERT_TRUE (p.undoManager.redo());
    EXPECT_FLOAT_EQ (plain (p, "frequency"), 5500.0f);
    // The values match preset 20 again, but a match alone does not lower the flag.
    EXPECT_TRUE (pm.dirty.load());
}

// A change that the parameter state had not written into the history yet belongs to the step
// before the load, so undoing the load comes back to it.
TEST_F (PresetManagerTest, AChangeJustBeforeALoadSurvivesItsUndo)
{
    p.undoManager.beginNewTransaction ("Threshold");
    setPlain (p, "threshold", -17.0f); // not flushed

    // The load has to write the pending -17 into the Threshold step before it opens its own. With
    // both in one step, the first undo would go straight to -12.
    ASSERT_TRUE (pm.loadPreset (8));
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (plain (p, "threshold"), -17.0f);

    EXPECT_EQ (p.undoManager.getUndoDescription(), "Threshold");
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (plain (p, "threshold"), -12.0f);
}

TEST_F (PresetManagerTest, UndoingACompareSwitchIsOneStep)
{
    ASSERT_TRUE (pm.loadPreset (3));
    pm.toggleCompare(); // B as a copy: nothing to undo for this switch
    // Gives the two edits on B a step of their own, so that undoing the switch does not take them
    // along.
    p.undoManager.beginNewTransaction ("Threshold");
    setPlain (p, "threshold", -2.0f);
    setPlain (p, "ratio", 15.0f);

    pm.toggleCompare(); // back to A
    EXPECT_FLOAT_EQ (plain (p, "threshold"), -28.0f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Compare");

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_FLOAT_EQ (plain (p, "threshold"), -2.0f);
    EXPECT_FLOAT_EQ (plain (p, "ratio"), 15.0f);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Threshold");
}

/*
 * Pins down how a routing is packed into one integer and how the crossfader moves between such
 * integers. The fader holds three slots, each with a code and a weight. A test sets the fade
 * length, resets to a starting code, calls select for a new one and then advance once per sample.
 * select returns the slot that fades in, or -1 when that code is already the target, and the
 * weights keep summing to 1 throughout, also when one fade interrupts another.
 */
#include "engine/deesser/RoutingCode.h"
#include "engine/deesser/RoutingCrossfader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace keldaro
{
namespace
{
float weightSum (const RoutingCrossfader& fader)
{
    return fader.getWeight (0) + fader.getWeight (1) + fader.getWeight (2);
}

// Advances n samples, checking that the weights sum to 1 and stay within 0..1 at every sample.
void advanceChecked (RoutingCrossfader& fader, int n)
{
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    for (int i = 0; i < n; ++i)
    {
        fader.advance();
        ASSERT_NEAR (weightSum (fader), 1.0f, 2.0e-6f) << "sample " << i;

        for (int s = 0; s < RoutingCrossfader::numSlots; ++s)
        {
            ASSERT_GE (fader.getWeight (s), 0.0f);
            ASSERT_LE (fader.getWeight (s), 1.0f);
        }
    }
}

// These four encode to 3, 4, 6 and 15, so no two share a slot by accident.
constexpr int splitOff = RoutingCode::encode (Stereo::linked, Mode::split, true, Listen::off);
constexpr int splitBand = RoutingCode::encode (Stereo::linked, Mode::split, true, Listen::band);
constexpr int wideOff = RoutingCode::encode (Stereo::linked, Mode::wide, false, Listen::off);
constexpr int midOff = RoutingCode::encode (Stereo::mid, Mode::split, true, Listen::off);
} // namespace

TEST (RoutingCode, EncodesAndDecodesEveryRouting)
{
    // Counts the combinations in loop order, which equals 12 * stereo + 6 * mode + 3 * linear +
    // listen. It sits in the loop header, so it also steps past the Wide combinations that leave
    // by continue.
    int expected = 0;

    for (int stereo = 0; stereo < 3; ++stereo)
        for (int mode = 0; mode < 2; ++mode)
            for (int linear = 0; linear < 2; ++linear)
                for (int listen = 0; listen < 3; ++listen, ++expected)
                {
                    const auto code = RoutingCode::encode ((Stereo) stereo, (Mode) mode, linear != 0, (Listen) listen);

                    // The linear-phase bit only exists for Split.
                    if ((Mode) mode == Mode::wide)
                    {
                        // Asking for linear phase in Wide gives the same code as not asking, so
                        // two equal-sounding routings compare equal and no fade starts between
                        // them.
                        EXPECT_EQ (code, RoutingCode::encode ((Stereo) stereo, (Mode) mode, false, (Listen) listen));
                        EXPECT_FALSE (RoutingCode::linearPhaseOf (code));
                        continue;
                    }

                    EXPECT_EQ (code, expected);
                    EXPECT_EQ ((int) RoutingCode::stereoOf (code), stereo);
                    EXPECT_EQ ((int) RoutingCode::modeOf (code), mode);
                    EXPECT_EQ (RoutingCode::linearPhaseOf (code), linear != 0);
                    EXPECT_EQ ((int) RoutingCode::listenOf (code), listen);
                    // Side is the last stereo value and starts at 2 * 12 = 24, so one comparison
                    // is enough to recognise it.
                    EXPECT_EQ (RoutingCode::stereoOf (code) == Stereo::side, code >= 24);
                }

    // 24 for side, 6 for Wide, 0 for the phase bit and 2 for removed.
    EXPECT_EQ (RoutingCode::encode (Stereo::side, Mode::wide, false, Listen::removed), 32);
}

TEST (RoutingCode, PhaseChoicesAndTheLookahead)
{
    struct Case { Mode mode; Phase phase; int lookahead; int expected; };
    // At 48 kHz: 72 samples of look-ahead, 24 of splitter latency.
    const Case cases[] = {
        { Mode::split, Phase::automatic, 72, 3 },
        { Mode::split, Phase::linear, 72, 3 },
        { Mode::split, Phase::fast, 72, 0 },
        { Mode::split, Phase::automatic, 24, 3 },
        { Mode::split, Phase::automatic, 23, 0 },
        { Mode::split, Phase::linear, 0, 0 },
        { Mode::wide, Phase::automatic, 72, 6 },
        { Mode::wide, Phase::fast, 72, 6 },
    };

    // The latency has to fit into the look-ahead, and an equal length still fits: 24 gives code 3,
    // while 23 falls back to 0. Choosing linear explicitly does not override this, as the case
    // with no look-ahead shows. Wide gives 6 whatever the phase.
    for (const auto& c : cases)
        EXPECT_EQ (RoutingCode::encode (Stereo::linked, c.mode, RoutingCode::isLinearPhaseActive (c.phase, c.lookahead, 24),
                                        Listen::off),
                   c.expected) << (int) c.mode << " " << (int) c.phase << " " << c.lookahead;
}

TEST (RoutingCrossfader, StartsWithSlotZeroAlone)
{
    RoutingCrossfader fader;
    EXPECT_EQ (fader.getSlotCode (0), 0);
    EXPECT_EQ (fader.getWeight (0), 1.0f);
    EXPECT_EQ (fader.getWeight (1), 0.0f);
    EXPECT_EQ (fader.getWeight (2), 0.0f);
    // A progress of 1 means that no fade is running.
    EXPECT_EQ (fader.getProgress(), 1.0f);
    EXPECT_EQ (fader.getCrossfadeSamples(), 480);
    EXPECT_FALSE (fader.isFading());

    fader.reset (17);

    // A reset writes the code into all three slots, so none keeps a stale routing.
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ (fader.getSlotCode (s), 17);

    EXPECT_EQ (fader.select (17), -1);
}

TEST (RoutingCrossfader, FadeIsLinearAndLastsExactlyTheCrossfadeLength)
{
    // Rounding of a summed float step would stretch these fades by a sample; counted in
    // whole samples they end exactly on time.
    for (const auto samples : { 441, 480, 882, 960, 1764, 1920 })
    {
        RoutingCrossfader fader;
        // These are 10 ms at 44.1, 48, 88.2, 96, 176.4 and 192 kHz.
        fader.setCrossfadeSamples (samples);
        fader.reset (splitOff);

        ASSERT_EQ (fader.select (wideOff), 1);
        EXPECT_EQ (fader.getProgress(), 0.0f);
        EXPECT_TRUE (fader.isFading());

        // Stops one sample short of the end, as the fade must still be running there. With 480
        // samples, step 240 gives a weight of 0.5.
        for (int k = 1; k < samples; ++k)
        {
            fader.advance();
            ASSERT_TRUE (fader.isFading()) << samples << " at " << k;
            ASSERT_NEAR (fader.getWeight (1), (double) k / samples, 1.0e-6);
            ASSERT_NEAR (weightSum (fader), 1.0f, 2.0e-6f);
        }

        fader.advance();
        EXPECT_FALSE (fader.isFading()) << samples;
        EXPECT_EQ (fader.getProgress(), 1.0f);
        // Compared exactly: the last step has to land on 0 and 1, with no rounding residue that
        // would keep the old routing faintly audible.
        EXPECT_EQ (fader.getWeight (0), 0.0f);
        EXPECT_EQ (fader.getWeight (1), 1.0f);
        EXPECT_EQ (fader.getTargetCode(), wideOff);

        // Nothing moves once the fade is over.
        fader.advance();
        EXPECT_EQ (fader.getWeight (1), 1.0f);
    }
}

TEST (RoutingCrossfader, SelectingTheRoutingBeingFadedInChangesNothing)
{
    RoutingCrossfader fader;
    fader.reset (splitOff);
    ASSERT_EQ (fader.select (wideOff), 1);
    advanceChecked (fader, 100);
    const auto before = fader.getWeight (1);

    // The target is already wideOff, so the fade goes on from 100 of 480 samples and does not
    // restart.
    EXPECT_EQ (fader.select (wideOff), -1);
    EXPECT_EQ (fader.getWeight (1), before);
    fader.advance();
    EXPECT_GT (fader.getWeight (1), before);
}

TEST (RoutingCrossfader, ListenBandAndBackWithinHalfAFadeReusesTheOffSlot)
{
    RoutingCrossfader fader;
    fader.reset (splitOff);

    ASSERT_EQ (fader.select (splitBand), 1);
    advanceChecked (fader, 240); // 5 ms at 48 kHz

    const float reached[3] = { fader.getWeight (0), fader.getWeight (1), fader.getWeight (2) };
    EXPECT_NEAR (reached[0], 0.5f, 1.0e-6f);

    // Back to Off: slot 0 still sounds with that routing, so it is faded back in from where
    // it stands; no third slot is taken and nothing jumps.
    ASSERT_EQ (fader.select (splitOff), 0);

    for (int s = 0; s < 3; ++s)
        EXPECT_EQ (fader.getWeight (s), reached[s]);

    // The way back takes the full 480 samples although only half the weight is left to cover, so
    // each step is 0.5 / 480, half that of a full fade.
    for (int k = 0; k < 480; ++k)
    {
        const auto previous = fader.getWeight (0);
        fader.advance();
        // Slot 2 was not needed and has to stay silent.
        ASSERT_EQ (fader.getWeight (2), 0.0f);
        ASSERT_NEAR (weightSum (fader), 1.0f, 2.0e-6f);
        ASSERT_GE (fader.getWeight (0), previous);
        ASSERT_LE (fader.getWeight (0) - previous, 0.5f / 480.0f + 1.0e-6f);
    }

    EXPECT_FALSE (fader.isFading());
    EXPECT_EQ (fader.getWeight (0), 1.0f);
    EXPECT_EQ (fader.getTargetSlot(), 0);
}

TEST (RoutingCrossfader, ThirdChangeWithinAFadeEvictsTheLightestSlot)
{
    RoutingCrossfader fader;
    fader.reset (splitOff);

    ASSERT_EQ (fader.select (wideOff), 1);
    advanceChecked (fader, 120);
    ASSERT_EQ (fader.select (splitBand), 2);
    // After 120 of 480 samples the weights are 0.75 and 0.25. The second fade scales both by 1 -
    // 60 / 480 = 0.875 while slot 2 rises to 0.125.
    advanceChecked (fader, 60);

    // Three routings sound now.
    for (int s = 0; s < 3; ++s)
        EXPECT_GT (fader.getWeight (s), 0.0f) << s;

    const float w[3] = { fader.getWeight (0), fader.getWeight (1), fader.getWeight (2) };
    // 0.656, 0.219 and 0.125: the routing faded in last is the lightest.
    ASSERT_LT (w[2], w[0]);
    ASSERT_LT (w[2], w[1]);

    // No slot is free, so the lightest gives up its place, although it was the target of the
    // running fade.
    ASSERT_EQ (fader.select (midOff), 2);
    EXPECT_EQ (fader.getSlotCode (2), midOff);
    EXPECT_EQ (fader.getWeight (2), 0.0f);
    // The evicted share is spread over the others in proportion: dividing by 0.875 brings them
    // back to 0.75 and 0.25. Without this the sum would drop to 0.875 and the level would dip.
    EXPECT_NEAR (fader.getWeight (0), w[0] / (1.0f - w[2]), 1.0e-6f);
    EXPECT_NEAR (fader.getWeight (1), w[1] / (1.0f - w[2]), 1.0e-6f);
    EXPECT_NEAR (weightSum (fader), 1.0f, 2.0e-6f);

    advanceChecked (fader, 480);
    EXPECT_FALSE (fader.isFading());
    EXPECT_EQ (fader.getWeight (2), 1.0f);
    EXPECT_EQ (fader.getTargetCode(), midOff);
}

TEST (RoutingCrossfader, EvictionPrefersTheLowerSlotOnATie)
{
    RoutingCrossfader fader;
    // With four samples the weights are multiples of 1/8, which floats hold exactly, so the tie
    // below is a true equality.
    fader.setCrossfadeSamples (4);
    fader.reset (splitOff);

    ASSERT_EQ (fader.select (wideOff), 1);
    fader.advance();
    fader.advance(); // slots 0 and 1 at 0.5 each
    ASSERT_EQ (fader.select (splitBand), 2);
    fader.advance(); // 0.375, 0.375, 0.25
    ASSERT_EQ (fader.getWeight (0), fader.getWeight (1));

    // Fading slot 2 further makes it the heaviest; the tie between 0 and 1 goes to slot 0.
    fader.advance();
    fader.advance(); // 0.125, 0.125, 0.75
    ASSERT_EQ (fader.select (midOff), 0);
    EXPECT_EQ (fader.getSlotCode (0), midOff);
    // The survivors divide by 1 - 0.125, giving 1/7 and 6/7.
    EXPECT_NEAR (fader.getWeight (1), 0.125f / 0.875f, 1.0e-6f);
    EXPECT_NEAR (fader.getWeight (2), 0.75f / 0.875f, 1.0e-6f);
}

TEST (RoutingCrossfader, InterruptedFadeStartsFromTheWeightsReached)
{
    RoutingCrossfader fader;
    fader.reset (splitOff);
    ASSERT_EQ (fader.select (wideOff), 1);
    advanceChecked (fader, 300);

    const float before[3] = { fader.getWeight (0), fader.getWeight (1), fader.getWeight (2) };
    // At 300 of 480 samples the weights are 0.375, 0.625 and 0. Slot 2 is still silent, so it can
    // be taken without evicting a routing.
    ASSERT_EQ (fader.select (midOff), 2);

    for (int s = 0; s < 3; ++s)
    {
        // Selecting moves no weight by itself; the reached weights become the start of the new
        // fade, so the output does not jump.
        EXPECT_EQ (fader.getWeight (s), before[s]);
        EXPECT_EQ (fader.getStartWeight (s), before[s]);
    }

    fader.advance();
    // One sample in, each old weight is scaled by 479/480 and the new slot has the missing 1/480.
    EXPECT_NEAR (fader.getWeight (0), before[0] * (1.0f - 1.0f / 480.0f), 1.0e-6f);
    EXPECT_NEAR (fader.getWeight (2), 1.0f / 480.0f, 1.0e-6f);
}

TEST (RoutingCrossfader, ShortestFadeIsOneSample)
{
    RoutingCrossfader fader;
    fader.setCrossfadeSamples (0);
    // A length of 0 is raised to 1, so select still starts a fade and the next advance completes
    // it.
    EXPECT_EQ (fader.getCrossfadeSamples(), 1);
    fader.reset (splitOff);
    ASSERT_EQ (fader.select (wideOff), 1);
    EXPECT_TRUE (fader.isFading());
    fader.advance();
    EXPECT_FALSE (fader.isFading());
    EXPECT_EQ (fader.getWeight (1), 1.0f);
}
} // namespace keldaro

#include "engine/deesser/BandReductionMeasure.h"
#include "engine/dsp/ListenBandFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace keldaro
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

namespace
{
// Drives a measure the way the engine does: the band signal of the undelayed input is pushed,
// the removed part of the delayed input is measured.
struct MeasureRig
{
    static constexpr int lookahead = 72;
    double rate = 48000.0;
    BandReductionMeasure measure;
    ListenBandFilter detectorBand;
    std::vector<float> delay = std::vector<float> (4096, 0.0f);
    int64_t t = 0;

    MeasureRig()
    {
        measure.prepare (rate, 240);
        measure.design (3000.0, 11000.0);
        detectorBand.design (3000.0, 11000.0, rate);
    }

    // Runs 32-sample sub-blocks of a 6 kHz tone; the output keeps gain g of the delayed input.
    void run (int blocks, float g)
    {
        float in[32], band[32];
        double removed[32];

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i, ++t)
            {
                in[i] = (float) (0.3 * std::sin (2.0 * pi * 6000.0 * (double) t / rate));
                delay[(size_t) (t & 4095)] = in[i];
                const auto delayed = t >= lookahead ? delay[(size_t) ((t - lookahead) & 4095)] : 0.0f;
                removed[i] = (double) delayed - (double) (g * delayed);
            }

            detectorBand.process (0, in, band, 32);
            measure.pushBand (band, 32);
            measure.process (g == 1.0f ? nullptr : removed, 32, lookahead, g == 1.0f);
        }
    }
};
} // namespace

TEST (BandReductionMeasure, ReadsWhatTheBandLost)
{
    struct Case { float gain; double db; };
    const Case cases[] = { { 0.5f, -6.02 }, { 0.25f, -12.04 }, { 0.9f, -0.915 } };

    for (const auto& c : cases)
    {
        MeasureRig rig;
        rig.run (150, 1.0f);
        EXPECT_EQ (rig.measure.computeReductionDb(), 0.0f);

        rig.run (1000, c.gain); // 667 ms: thirteen time constants of the energies
        EXPECT_NEAR (rig.measure.computeReductionDb(), c.db, 0.1) << c.gain;
    }
}

TEST (BandReductionMeasure, ReturnsToExactlyZeroAfterAQuarterSecondUntouched)
{
    MeasureRig rig;
    rig.run (200, 0.5f);
    ASSERT_LT (rig.measure.computeReductionDb(), -3.0f);

    // 250 ms is 375 sub-blocks at 48 kHz; one short of it the reading is still recovering.
    rig.run (374, 1.0f);
    EXPECT_LT (rig.measure.computeReductionDb(), 0.0f);
    EXPECT_EQ (rig.measure.getUnityRunSamples(), 374 * 32);

    rig.run (1, 1.0f);
    EXPECT_EQ (rig.measure.computeReductionDb(), 0.0f);
    EXPECT_EQ (rig.measure.getEnergyAfter(), rig.measure.getEnergyBefore());

    // A touched sub-block restarts the count.
    rig.run (1, 0.5f);
    EXPECT_EQ (rig.measure.getUnityRunSamples(), 0);
}

TEST (BandReductionMeasure, PreparedSizesAndReset)
{
    BandReductionMeasure measure;
    measure.prepare (192000.0, 960);
    EXPECT_EQ (measure.getRingSize(), 1024);
    EXPECT_EQ (measure.getUnityResetSamples(), 48000);

    measure.prepare (48000.0, 240);
    EXPECT_EQ (measure.getRingSize(), 512);
    EXPECT_EQ (measure.getUnityResetSamples(), 12000);

    MeasureRig rig;
    rig.run (100, 0.5f);
    rig.measure.reset();
    EXPECT_EQ (rig.measure.getEnergyBefore(), 0.0);
    EXPECT_EQ (rig.measure.getEnergyAfter(), 0.0);
    EXPECT_EQ (rig.measure.computeReductionDb(), 0.0f);
}
} // namespace keldaro

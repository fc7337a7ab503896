#pragma once

namespace keldaro
{
// A second-order Butterworth section (Q = 1/sqrt 2) in the trapezoidal state-variable form,
// in double precision. Every filter of the engine is built from it. A redesign keeps the two
// integrator states, so a filter can be retuned while it runs.
class TptFilter
{
public:
    enum class Type
    {
        highPass,
        lowPass
    };

    explicit TptFilter (Type type = Type::lowPass) noexcept;

    // Designs for the cutoff (clamped to 0.45 times the rate); does nothing when the clamped
    // cutoff and the rate are those in force.
    void design (double cutoffHz, double sampleRate) noexcept;

    inline double processSample (double x) noexcept
    {
        const auto out = step (x);
        return m0 * x + m1 * out.bandPass + m2 * out.lowPass;
    }

    // The same step for a section known to be a low-pass or a high-pass: the output mix
    // without its zero and unit factors, bit for bit what processSample gives.
    inline double processLowPass (double x) noexcept
    {
        return step (x).lowPass;
    }

    inline double processHighPass (double x) noexcept
    {
        const auto out = step (x);
        return x - k * out.bandPass - out.lowPass;
    }

    void reset() noexcept { ic1 = ic2 = 0.0; }

    // Sets states of magnitude below 1e-15 to 0.
    void flushDenormals() noexcept;

    bool isAtRest() const noexcept { return ic1 == 0.0 && ic2 == 0.0; }

    double getCutoff() const noexcept { return cutoffHz; }
    double getG() const noexcept { return g; }

    // tan (x) for x in [0, pi/2) by its [6/6] Pade approximant, folded at pi/4.
    static double padeTan (double x) noexcept;

private:
    // The detector runs several sections at a time in one vector of doubles (DetectorBank.cpp),
    // with the same step.
    friend struct DetectorPass;

    struct StepOutputs
    {
        double bandPass, lowPass;
    };

    // One step of the two integrators.
    inline StepOutputs step (double x) noexcept
    {
        const auto d = x - ic2;
        const auto bp = a1 * ic1 + a2 * d;
        const auto lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0 * bp - ic1;
        ic2 = 2.0 * lp - ic2;
        return { bp, lp };
    }

    double a1 = 1.0, a2 = 0.0, a3 = 0.0;
    double k = 1.4142135623730951;
    double m0 = 0.0, m1 = 0.0, m2 = 1.0;
    double ic1 = 0.0, ic2 = 0.0;
    double cutoffHz = -1.0, designedRate = -1.0;
    double g = 0.0;
};
} // namespace keldaro

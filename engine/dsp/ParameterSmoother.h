#pragma once

namespace keldaro
{
// One smoothed engine setting, advanced once per control step by a one-pole glide. The glide
// runs on the value itself or, for logarithmic settings, on its log2 (frequencies and the
// ratio move in octaves). Single precision throughout.
class ParameterSmoother
{
public:
    ParameterSmoother() = default;

    // Domain and output bounds (plain units).
    void configure (bool isLogarithmic, float minimumValue, float maximumValue) noexcept;
    void setCoefficient (float newCoefficient) noexcept { coefficient = newCoefficient; }
    void unsettle() noexcept { settled = false; }

    // One control step towards the plain target v. On the first step after a reset the value
    // jumps to the target. Returns the new output.
    float update (float v, bool jumpToTarget) noexcept;

    float getOutput() const noexcept { return output; }
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    float getCoefficient() const noexcept { return coefficient; }
    bool isSettled() const noexcept { return settled; }
    bool isLogarithmic() const noexcept { return logarithmic; }

private:
    float toDomain (float v) const noexcept;
    float clampToBounds (float v) const noexcept;

    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
    bool logarithmic = false;
    float minimum = -1.0e30f;
    float maximum = 1.0e30f;
    float output = 0.0f;
    float lastInput = 0.0f;
    bool settled = false;
};
} // namespace keldaro

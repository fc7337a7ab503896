#pragma once

namespace keldaro
{
// Fades the engine's output between routings (see RoutingCode) over a fixed number of samples.
// Three slots can sound at once: the routing being faded in and up to two that are fading out.
// The weights of the slots always sum to 1.
class RoutingCrossfader
{
public:
    static constexpr int numSlots = 3;

    RoutingCrossfader() noexcept;

    // The fade length in samples (at least 1); the step is 1 / samples. Takes effect with the
    // next fade.
    void setCrossfadeSamples (int samples) noexcept;

    // Every slot holds the code, slot 0 sounds alone, no fade runs.
    void reset (int code) noexcept;

    // Starts fading the code in; returns the slot chosen, or -1 when the code already sounds
    // alone or is already being faded in. When all three slots sound, the lightest one is
    // dropped and the other two are scaled so that the weights again sum to 1.
    int select (int code) noexcept;

    // One sample of fade; does nothing when no fade runs.
    void advance() noexcept
    {
        if (fadeCount >= crossfadeSamples)
            return;

        ++fadeCount;

        if (fadeCount >= crossfadeSamples)
        {
            progress = 1.0f;

            for (int i = 0; i < numSlots; ++i)
                weight[i] = 0.0f;

            weight[targetSlot] = 1.0f;
            return;
        }

        // Counted in whole samples, so the fade lasts exactly crossfadeSamples samples.
        progress = (float) fadeCount * step;
        const auto remaining = 1.0f - progress;

        for (int i = 0; i < numSlots; ++i)
            weight[i] = startWeight[i] * remaining;

        weight[targetSlot] += progress;
    }

    bool isFading() const noexcept               { return progress < 1.0f; }
    float getProgress() const noexcept           { return progress; }
    float getStep() const noexcept               { return step; }
    int getCrossfadeSamples() const noexcept     { return crossfadeSamples; }
    int getTargetSlot() const noexcept           { return targetSlot; }
    int getTargetCode() const noexcept           { return slotCode[targetSlot]; }
    int getSlotCode (int slot) const noexcept    { return slotCode[slot]; }
    float getWeight (int slot) const noexcept    { return weight[slot]; }
    float getStartWeight (int slot) const noexcept { return startWeight[slot]; }

private:
    int slotCode[numSlots] {};
    float weight[numSlots] { 1.0f, 0.0f, 0.0f };
    float startWeight[numSlots] { 1.0f, 0.0f, 0.0f };
    float progress = 1.0f;
    float step = 1.0f / 480.0f;
    int crossfadeSamples = 480;
    int fadeCount = 480;
    int targetSlot = 0;
};
} // namespace keldaro

#include "engine/deesser/RoutingCrossfader.h"

#include <algorithm>

namespace keldaro
{
RoutingCrossfader::RoutingCrossfader() noexcept = default;

void RoutingCrossfader::setCrossfadeSamples (int samples) noexcept
{
    const auto wasFading = isFading();
    crossfadeSamples = std::max (1, samples);
    step = 1.0f / (float) crossfadeSamples;

    // A fade in progress keeps its position; without one the counter marks the fade as done.
    if (! wasFading)
        fadeCount = crossfadeSamples;
    else
        fadeCount = std::min (fadeCount, crossfadeSamples - 1);
}

void RoutingCrossfader::reset (int code) noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        slotCode[i] = code;
        weight[i] = i == 0 ? 1.0f : 0.0f;
        startWeight[i] = weight[i];
    }

    progress = 1.0f;
    fadeCount = crossfadeSamples;
    targetSlot = 0;
}

int RoutingCrossfader::select (int code) noexcept
{
    if (slotCode[targetSlot] == code && (weight[targetSlot] >= 1.0f || progress < 1.0f))
        return -1;

    int chosen = -1;

    // A slot that still sounds with this routing is faded back in from where it stands.
    for (int i = numSlots; --i >= 0;)
    {
        if (weight[i] > 0.0f && slotCode[i] == code)
        {
            chosen = i;
            break;
        }
    }

    if (chosen < 0)
    {
        for (int i = 0; i < numSlots; ++i)
        {
            if (weight[i] <= 0.0f)
            {
                chosen = i;
                break;
            }
        }

        if (chosen < 0)
        {
            // All three sound: drop the lightest and share its weight out among the others.
            chosen = weight[1] < weight[0] ? 1 : 0;

            if (weight[2] < weight[chosen])
                chosen = 2;

            const auto removed = weight[chosen];
            weight[chosen] = 0.0f;
            const auto rest = 1.0f - removed;

            if (rest > 0.0f)
                for (int i = 0; i < numSlots; ++i)
                    if (i != chosen)
                        weight[i] /= rest;
        }

        slotCode[chosen] = code;
    }

    for (int i = 0; i < numSlots; ++i)
        startWeight[i] = weight[i];

    targetSlot = chosen;
    progress = 0.0f;
    fadeCount = 0;
    return chosen;
}
} // namespace keldaro

#pragma once

#include <atomic>

namespace keldaro
{
// A peak magnitude that the audio thread raises with every block and that each display takes at
// its tick: a taker is handed the largest value raised since its own previous take, so that no
// block between two ticks goes unseen, however short the blocks. Every taker has a slot of its
// own, so two displays of one peak never take a value from each other. Lock-free on both sides,
// nothing allocated: the audio thread raises each slot with a compare-exchange maximum, a taker
// empties its slot with one exchange, so a value is handed over exactly once and never comes
// back after it was taken.
class HeldPeak
{
public:
    // The displays that take a peak.
    enum Taker
    {
        levelMeter = 0,
        inputLamp = 1
    };

    static constexpr int numTakers = 2;

    // Audio thread: a new magnitude (0 or more). A value that is not above the held one, a NaN
    // included, changes nothing.
    void raise (float magnitude) noexcept
    {
        for (auto& slot : held)
        {
            auto current = slot.load();

            while (magnitude > current && ! slot.compare_exchange_weak (current, magnitude))
            {
            }
        }
    }

    // Message thread: the largest magnitude since this taker's previous take (0 when nothing
    // came), leaving the slot empty.
    float take (Taker taker) noexcept { return held[taker].exchange (0.0f); }

    // What a take would hand over now, without taking it.
    float peek (Taker taker) const noexcept { return held[taker].load(); }

private:
    std::atomic<float> held[numTakers] { { 0.0f }, { 0.0f } };
};
} // namespace keldaro

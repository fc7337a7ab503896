#pragma once

#include "engine/feeds/HeldPeak.h"

#include <atomic>

namespace keldaro
{
// The meters that the audio thread writes at the end of each block and the interface reads.
// The peaks are held until each display has taken them (HeldPeak), so a display that ticks
// every 33 ms still sees the loudest sample of every block in between; everything else is the
// block's own value, stored relaxed.
struct ProcessorMeters
{
    HeldPeak inputPeak[2];
    HeldPeak outputPeak[2];
    std::atomic<bool> outputClipped { false };
    std::atomic<float> bandReductionDb { 0.0f };
    std::atomic<float> reductionDb { 0.0f };
    std::atomic<float> detectorLevelDb { -120.0f };
    std::atomic<bool> sibilantActive { false };
};
} // namespace keldaro

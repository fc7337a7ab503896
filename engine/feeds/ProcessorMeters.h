#pragma once

#include <atomic>

namespace keldaro
{
// The meters that the audio thread writes at the end of each block and the interface reads.
// Peaks are stored with sequentially consistent stores, everything else relaxed.
struct ProcessorMeters
{
    std::atomic<float> inputPeak[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> outputPeak[2] { { 0.0f }, { 0.0f } };
    std::atomic<bool> outputClipped { false };
    std::atomic<float> bandReductionDb { 0.0f };
    std::atomic<float> reductionDb { 0.0f };
    std::atomic<float> detectorLevelDb { -120.0f };
    std::atomic<bool> sibilantActive { false };
};
} // namespace keldaro

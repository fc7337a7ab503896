#pragma once

// PLACEHOLDER: the analysis feeds replace this file.

namespace keldaro
{
class SibilanceMeter
{
public:
    void prepare (double sampleRate);
    void reset();
    void process (const float* dry, const float* processed, int numSamples, float frequencyHz,
                  float reductionDb, float detectorLevelDb, bool sibilantActive);
};
} // namespace keldaro

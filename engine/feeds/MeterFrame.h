#pragma once

namespace keldaro
{
// One 5 ms analysis frame of the sibilance meter. A default frame is the blank one: silence,
// no reduction, no sibilant.
struct MeterFrame
{
    float inputDb = -120.0f;     // peak of the dry signal
    float bandInDb = -120.0f;    // peak of the dry signal's sibilance band
    float bandOutDb = -120.0f;   // peak of the processed signal's sibilance band
    float bandChangeDb = 0.0f;   // what the band lost: min (out - in, 0), 0 while the band is below -80 dB
    float reductionDb = 0.0f;    // deepest engine gain reduction of the frame, 0 or negative
    float detectorDb = -120.0f;  // highest detector level of the frame
    bool active = false;         // a sibilant was active at some point of the frame
};
} // namespace keldaro

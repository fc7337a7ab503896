/*
 * Accepts blocks of audio and discards them, returning at once.
 */
#include "engine/Recorder.h"

namespace keldaro
{
Recorder::Recorder() = default;
Recorder::~Recorder() = default;
void Recorder::write (const float* const*, int) {}
} // namespace keldaro

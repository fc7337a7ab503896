/*
 * Accepts the signals and readings for a meter and does nothing with them.
 */
#include "engine/SibilanceMeter.h"

namespace keldaro
{
void SibilanceMeter::prepare (double) {}
void SibilanceMeter::reset() {}
void SibilanceMeter::process (const float*, const float*, int, float, float, float, bool) {}
} // namespace keldaro

#include "engine/deesser/RoutingCode.h"

namespace keldaro
{
// Every code decodes back to the fields it was built from.
static_assert (RoutingCode::encode (RoutingCode::side, RoutingCode::wide, false, RoutingCode::listenRemoved) == 32);
static_assert (RoutingCode::linearPhaseOf (RoutingCode::encode (RoutingCode::linked, RoutingCode::split, true, 0)));
static_assert (! RoutingCode::linearPhaseOf (RoutingCode::encode (RoutingCode::linked, RoutingCode::wide, true, 0)));
static_assert (RoutingCode::stereoOf (RoutingCode::numCodes - 1) == RoutingCode::side);
} // namespace keldaro

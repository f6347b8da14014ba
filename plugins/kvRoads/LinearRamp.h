#pragma once
// One straight road ramp cut into a height field: inside the road bed the
// terrain becomes a straight incline from P1 to P2; beside it, out to
// edgeMaxWidth pixels from the centre line, it is cut or filled so that it
// never leaves the road faster than edgeGradient (height per metre).
// Positions are pixels (x column, y row); heights are the map's own units.
#include "host/qel_api.h"
#include "sdk/qelVector.h"

namespace kvRoads
{
// False (reported) for a map that is not an initialised height field or
// end points at the same (x, y); the map is then unchanged.
bool LinearRamp(qelVar hMap, const qel::vector3d& p1, const qel::vector3d& p2, float rampWidth,
                float edgeGradient, float edgeMaxWidth);
} // namespace kvRoads

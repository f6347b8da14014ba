#pragma once
// Rescaling a height field's altitudes onto a new range, which the project
// needs when it imports height fields and the calculations offer by name.
// Progress and the workers come from the maps shell, which runs the clamp
// (IMapsShell::ClampMap) so that tests can stand in for it.

class CMapWrap;

// Maps the current range [min, max] linearly onto [minAlt, maxAlt] and
// stores that as the map's range; a failed run leaves the range to be
// recomputed. Refuses a flat map ("invalid input range") and an empty or
// reversed new range ("invalid output range"); a busy map fails in the run.
// With showProgress it logs its line and shows progress (a stage of the
// running calculation, else a box of its own). Failures are reported as
// calc_HF_ClampMap's, the name it is offered by.
[[nodiscard]] bool maps_ClampMap(CMapWrap* pMap, float minAlt, float maxAlt, bool showProgress);

#pragma once
// Terraces and cliffs: inside a disc, the altitudes within a band are moved
// by a random staircase profile indexed by their place in the band, fading
// to nothing at the disc's edge. The pass places such discs where the design
// map's cliffs layer asks for them; the variant without a design map
// sprinkles them over a whole height field.
//
// The random draws come from the process-wide generator (base/M4TRMath.h) in
// a fixed order; none of these seeds it.
#include <array>

class CMapGroup;
class CMapWrap;

constexpr int kTerraceProfilePoints = 129; // 2^7 + 1

// The staircase profile as the overlay builds it (the same draws): midpoint
// displacement over seven levels, 0 at both ends, scaled so that its larger
// extreme has magnitude Amplitude / 2.
std::array<float, kTerraceProfilePoints> calc_HF_TerraceProfile(float Persistence, float Amplitude);

// Remaps the altitudes strictly inside Level +- Band / 2 within the disc of
// Radius around (x, y): a wrapping map takes the disc across its edges, a
// plain one clips it. Radius must be at least 2. Takes no busy flag.
bool calc_HF_TerraceOverlay(CMapWrap* pHF, int x, int y, int Radius, float Level, float Band,
                            float Persistence, float Amplitude);

// The cliffs-layer pass: for every design-map pixel with a cliffs value (and
// no mountain or volcano mark) a number of discs grows with the value, their
// radius with the value and with the height field's size over the design
// map's. Null maps are the project's "HF" and "DM". Works on the project
// given (progress grid, abort, CPU throttle); holds both maps busy; visits
// the height field's tiles in the opposite order to the previous run.
[[nodiscard]] bool calc_HF_TerracePass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM);

// About S discs of Radius per Radius^2 pixels at random places of a height
// field in RAM, where the local relief is enough for a band of 5. Quiet on an
// unusable map or a busy one.
[[nodiscard]] bool calc_HF_TerracePassNoDM(CMapWrap* pHF, float S, int Radius);

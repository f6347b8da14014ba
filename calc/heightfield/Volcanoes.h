#pragma once
// Volcanoes: a body built as one overlay (a stack of cones meeting at the rim
// height, a bump up to the ground found at the centre, a deepened skirt,
// fractal noise and channel erosion) merged into the height field with a
// soft maximum above the lowest ground of its base, then a crater with a
// flat floor cut near the centre. The pass places one volcano, large or
// small, at every design-map pixel marked as a volcano.
//
// The random draws come from the process-wide generator (base/M4TRMath.h) in
// a fixed order; none of these seeds it.
#include "calc/heightfield/Overlays.h"

class CMapGroup;
class CMapWrap;

constexpr int kVolcanoSpecial = 4; // the design map's special type of a volcano

// The cone stack of a body: an extended cone of BaseRadius (int(3 x
// BaseRadius) + 1 pixels a side) and five rings, each cone standing its
// share of RimHeight at RimRadius so that together they reach RimHeight
// there. W gets the stack's height at the centre. Reports under the
// overlay's heading. Needs 0 < RimRadius < BaseRadius with the smallest ring
// wider than RimRadius (calc_HF_VolcanoOverlay checks that).
[[nodiscard]] bool calc_HF_VolcanoCones(CMapWrap* pBody, int BaseRadius, int RimRadius, float RimHeight, float& W);

// The power of two of the noise fractal laid over a body of that width: the
// smallest k >= 0 with 2^k at least the width.
int calc_HF_VolcanoNoisePower(int bodyWidth);

// Builds a volcano centred at (xpos, ypos) and merges it into the height
// field. Needs 0 < CoreRadius < RimRadius < BaseRadius, BaseRadius at least
// RimRadius + 4 and finite heights. Takes no busy flag of its own: hold says
// whether the caller holds the height field busy. Reported false on
// failure; a failure after the merge leaves the body without its crater.
[[nodiscard]] bool calc_HF_VolcanoOverlay(CMapGroup& group, CMapWrap* pHF, int xpos, int ypos, int BaseRadius, int RimRadius,
                                          float RimHeight, int CoreRadius, float CoreDepth,
                                          OverlayHold hold = OverlayHold::Take);

// One volcano at every design-map pixel of special type 4: large where its
// parameter is 1, small otherwise, placed near the pixel's centre. Null maps
// are the project's "HF" and "DM". Holds both maps busy; a volcano that
// fails is counted, the pass goes on and reports the count at the end (false).
// Quiet false on missing maps.
[[nodiscard]] bool calc_HF_VolcanoPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM);

// The pass with another builder of each volcano in place of
// calc_HF_VolcanoOverlay (the tests watch and fail it).
using VolcanoBuilder = bool (*)(CMapGroup& group, CMapWrap* pHF, int xpos, int ypos, int BaseRadius, int RimRadius, float RimHeight,
                                int CoreRadius, float CoreDepth, OverlayHold hold);
[[nodiscard]] bool calc_HF_VolcanoPassWith(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, VolcanoBuilder build);

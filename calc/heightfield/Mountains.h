#pragma once
// Feature passes that turn single design-map marks into relief: a small
// fractal mountain, grown and eroded, at each mountain mark (special type 2),
// and a height field read from a file at each file-overlay mark (type 5).
// Each lands within 0.2 design-map pixels of its mark's centre.
//
// The random draws come from the process-wide generator (base/M4TRMath.h) in
// a fixed order; none of these seeds it.
#include "calc/heightfield/Overlays.h"

class CMapGroup;
class CMapWrap;

// The mountain's size from its mark's parameter: 1 asks for the large kind.
struct MountainSize
{
    int p;   // the fractal's edge is 2^p
    float T; // height scale
};
MountainSize calc_MountainSize(int param);
// The fractal's altitude range at horizontal scale HS: the mountain grows
// less tall on finely sampled ground.
float calc_MountainAltRange(float T, float HS);

// Grows one mountain (radial fractal, curvature filter, phase filter, thermal,
// channel and thermal erosion) and adds it centred at (x, y). False when the
// height field is not initialised (quietly) or any step fails (reported).
[[nodiscard]] bool calc_HF_MountainOverlay(CMapGroup& group, CMapWrap* pHF, int x, int y, int p, float R, float AltRange, int CentreMode,
                                           OverlayHold hold = OverlayHold::Take);

// The passes. Null maps are the project's "HF" and "DM". They work on the
// project given (progress grid, abort, settings), hold both maps busy while they
// work, and stop at the first failed mark; relief already added stays.
[[nodiscard]] bool calc_HF_MountainPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM);
// The overlays are the application's list "Overlays"; each file is loaded and
// prepared once per pass, however many marks name it.
[[nodiscard]] bool calc_HF_FileOverlayPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM);

#pragma once
// Peaks: small square height fields holding one radially symmetric bump
// (a peak overlay), the single peak added to a height field, and the pass
// that turns each design-map pixel's peak value into many small peaks and
// pits of varied size within that pixel.
//
// The random draws come from the process-wide generator (base/M4TRMath.h) in
// a fixed order; none of these seeds it.
#include "calc/heightfield/Overlays.h"

class CMapGroup;
class CMapWrap;

// Peak shapes; t = 1 - d / Radius, held at 0 or above.
enum : int
{
    PEAK_CONE = 0,   // Height x t (any mode not below)
    PEAK_COSINE = 1, // Height x myCosRamp(t)
    PEAK_EXPCOS = 2  // Height x e^(t - 1) x myCosRamp(t)
};

// Makes the map a (2 Radius + 1)^2 height field, scale 1, no wrap, whose
// pixel (dx + Radius, dy + Radius) holds the shape at offset (dx, dy). A map
// of another size or type is freed and re-created; one of that size keeps
// its scale and wrap. Radius at least 1.
[[nodiscard]] bool calc_HF_GenPeakOverlay(CMapWrap* pMap, int Radius, float Height, int ShapeMode);

// An extended cone: int(2 Radius RadFactor) + 1 pixels a side, with
// E = int(Radius RadFactor) the pixel (dx + E, dy + E) holds
// (1 - d / Radius) x Height, negative beyond Radius. RadFactor at least 1.
// The map is (re-)created.
[[nodiscard]] bool calc_HF_GenPeakOverlay2(CMapWrap* pMap, int Radius, float Height, float RadFactor);

// Adds one peak centred at (x, y) through a working overlay.
[[nodiscard]] bool calc_HF_AddPeak(CMapWrap* pHF, int x, int y, int Radius, float Height, int ShapeMode,
                                   OverlayHold hold = OverlayHold::Take);

// The ladder of peak radii for R height-field pixels per design-map pixel:
// Count + 1 radii MinR, MinR + Step, ..., MinR + Count x Step, and the
// largest radius a peak is given (MaxR).
struct PeakLadder
{
    int MinR = 4;
    int MaxR = 4;
    int Step = 1;
    int Count = 0;
};
PeakLadder calc_HF_PeakLadder(int R);

// The peak-layer pass: up to 100 alternating peaks and pits per design-map
// pixel, their number, height and radius growing with the pixel's peak
// value. Null maps are the project's "HF" and "DM". Works on the project
// given (progress grid, abort, CPU throttle); holds both maps busy; visits
// the design-map pixels in the height field's tile order. Quiet false on
// missing maps.
[[nodiscard]] bool calc_HF_PeakPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM);

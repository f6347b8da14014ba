#pragma once
// Plateaux: a plateau shape (a 256 x 256 height field, values of 0 or more
// inside: 0 at the foot, 1 on the top) is the maximum of several thresholded
// radial fractal blobs, smoothed; the height field under it is raised towards
// a flat top whose levels come from the terrain already there. The pass
// builds one per plateau mark of the design map.
//
// The random draws come from the process-wide generator (base/M4TRMath.h) in
// a fixed order; none of these seeds it.
class CMapGroup;
class CMapWrap;

constexpr float kPlateauOutside = -100.0f; // a shape or blob pixel outside the plateau
constexpr int kPlateauShapeSize = 256;

// A blob of 2^p x 2^p pixels (p at most 9; the fractal takes 4 and more):
// a radial fractal normalised onto 0..1 by its own range and shaped by
// calc_HF_ShapePlateauBlob. An initialised map is freed first.
[[nodiscard]] bool calc_HF_CalcPlateauOverlay(CMapWrap* pMap, int p, float lo, float hi);

// The shaping of a blob in place, with g the altitude normalised onto 0..1 by
// the map's range: below lo kPlateauOutside, above hi 1, between
// ((g - lo) / (hi - lo))^2. A flat map has no plateau: every pixel becomes
// kPlateauOutside, with a warning. lo must be below hi.
[[nodiscard]] bool calc_HF_ShapePlateauBlob(CMapWrap* pMap, float lo, float hi);

// Raises the height field under the shape centred on (x, y): the shape's
// pixel (c, r) lies on (x - W / 2 + c, y - H / 2 + r). Low is the lowest
// ground under the slope (0 < m < 0.9, read across the edges of a wrapping
// height field), High the highest under the top (m > 0.9); without either
// nothing changes. Mode 1: Base = Low + c, Top = High + d; other modes put
// Base and Top at the fractions c and d of Low..High. Every pixel inside the
// height field with m >= 0 is raised to Base + (Top - Base) m where it lies
// lower; no ground is lowered. Takes no busy flag.
[[nodiscard]] bool calc_HF_ApplyPlateauOverlay(CMapWrap* pHF, CMapWrap* pShape, int x, int y, float c, float d,
                                               int mode);

// One plateau for each design-map pixel of special type 3, its kind taken
// from the parameter byte. Null maps are the project's "HF" and "DM". Works
// on the project given (progress grid, abort); holds both maps busy, except
// when there is no mark. False after any failed step or an abort.
[[nodiscard]] bool calc_HF_PlateauPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM);

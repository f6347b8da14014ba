#pragma once
// Random fractal height fields by midpoint displacement (diamond-square) on a
// square working grid of (2^p + 1) x (2^p + 1) points. Each generator fills a
// target that is not initialised yet and gives it 2^p x 2^p pixels: the last
// row and column of the grid are dropped.
//
// The random draws come from the process-wide generator (base/M4TRMath.h) in
// a fixed order, so one seed and one sequence of calls give one map. None of
// them seeds it.
class CMapGroup;
class CMapWrap;

// The plain generator, normalised onto 0..AltRange (a flat grid gives a flat
// map at 0). p 4..13, R (roughness, the amplitude factor between levels)
// 0.01..0.99. WrapFlag makes the map tile seamlessly and is given to the
// target. Needs the open project: its abort flag, progress and CPU throttle.
// An abort still leaves the target initialised (all 0 when it came before the
// fill) and gives false.
[[nodiscard]] bool MapGroup_HF_DiamondSquare(CMapGroup& group, CMapWrap* pTarget, int p, float R, float AltRange, bool WrapFlag,
                                             bool ShowProgress);

// One radial landform: the centre (2^(p-1), 2^(p-1)) set by CentreMode, the
// border held at 0 and the displacement fading to 0 at the inscribed circle.
// p 4..12. The values are not rescaled.
//
// CentreMode: -2 -AltRange, -1 -myRand() x AltRange, 0 myRandSigned() x
// AltRange x 0.66, 1 myRand() x AltRange, 2 AltRange, 3 AltRange x 0.66,
// anything else 0.
[[nodiscard]] bool calc_HF_DiamondSquareR(CMapWrap* pTarget, int p, float R, float AltRange, int CentreMode);

// A radial landform grown level by level from 3 x 3, its displacement drawn
// from the lattice noise at a random key. p 4..10. EdgeMode 0 holds the
// border at 0 (the centre set by CentreMode), 1 leaves random edges, 2 makes
// the last row and column repeat the first (both with random corners and
// centre); other modes start from a flat grid.
[[nodiscard]] bool calc_HF_DiamondSquareR2(CMapWrap* pTarget, int p, float R, float AltRange, int CentreMode,
                                           int EdgeMode);

// The working grids as the generators build them, before the drop: the same
// draws in the same order as the generators above. The grid must be a height
// field in RAM of (2^p + 1) x (2^p + 1) pixels, all 0, and the other
// arguments already checked; another grid is refused with a report.
//
// The plain generator's levels (corners, progress window, every level), each
// level's rows on the workers with the draws they would take in one pass
// from the top. False when the run was aborted; the grid then holds the
// levels that ran.
[[nodiscard]] bool DiamondSquare_PlainGrid(CMapGroup& group, CMapWrap& grid, int p, float R, bool WrapFlag,
                                           bool ShowProgress);
// The plain generator's fill: the target (initialised at the grid's size
// less one) gets the grid onto 0..AltRange, a mosaic tile by tile, a map in
// RAM in bands of rows on the workers, the abort flag read before every row
// (a row is a few microseconds of work). A flat grid gives 0
// everywhere. False after an abort or a failed write, the target then partly
// filled.
[[nodiscard]] bool DiamondSquare_FillNormalised(CMapGroup& group, CMapWrap& target, CMapWrap& grid,
                                                float AltRange);
// The radial grid of calc_HF_DiamondSquareR2.
[[nodiscard]] bool DiamondSquare_Radial2Grid(CMapWrap& grid, int p, float R, float AltRange, int CentreMode,
                                             int EdgeMode);

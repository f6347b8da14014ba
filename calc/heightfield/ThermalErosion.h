#pragma once
// Thermal erosion: slopes steeper than a threshold (a talus rule) lose part
// of their excess, which slides a few steps down the steepest path. It runs
// in levels; a byte mask says in how many levels each area takes part. It
// works on the project given (progress grid, abort, CPU throttle).
class CMapGroup;
class CMapWrap;

// The engine. The mask's horizontal scale, truncated, is its block size G
// (height-field pixels per mask pixel, at least 1); a pixel takes part in
// level j (from 0) while its bilinear mask value is at least j, and the run
// has as many levels as the largest mask value, stopping early after a level
// that moved nothing. Runs in place, holding the height field busy: a map
// in RAM that does not wrap, and a mosaic tile by tile (in a copy of the
// tile's pixels and those around it), has its blocks taken by the thread
// manager's workers in waves that give the same heights to the bit as one
// thread; other maps run on the caller's thread. False, reported, after a failure or an abort; the
// changes made so far stay.
[[nodiscard]] bool calc_HF_ErodeThermal(CMapGroup& group, CMapWrap* pHF, CMapWrap* pMask, int maxLength, float lossFraction,
                                        float gradThreshold, bool showProgress);
// Every area takes part in maxCycles levels (held within 0..255).
[[nodiscard]] bool calc_HF_ErodeThermal(CMapGroup& group, CMapWrap* pHF, int maxCycles, int maxLength, float lossFraction,
                                        float gradThreshold, bool showProgress);
// The levels of each area from the design map's erosion byte:
// (erosion - levelOffset) x levelMultiplier, 0 when not positive, held at 255.
[[nodiscard]] bool calc_HF_ThermalPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, int levelMultiplier, int levelOffset,
                                       int maxLength, float lossFraction, float gradThreshold);

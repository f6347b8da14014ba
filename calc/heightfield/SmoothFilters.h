#pragma once
// Smoothing filters that soften a height field where it is rough: each
// replaces a pixel by the mean of itself and its four direct neighbours
// (those that can be read), in a chequerboard order within square blocks,
// and with a Threshold above 0 only where the slope (gradient filter) or the
// second difference (curvature filter), divided by the horizontal scale,
// exceeds it in x or y. A smoothed value is written at once, so later pixels
// of the same sub-pass read it.
//
// The block edge is 32, or with a byte mask (one pixel per block, non-zero =
// filter the block) max(W / mask width, H / mask height). A mask larger than
// the map is refused. The filters but the one of a disc work on the project
// given (progress, abort, CPU throttle).
class CMapGroup;
class CMapWrap;

// nLevels chequerboard sub-passes per block; a block stops after a sub-pass
// that smoothed nothing. The mask must measure exactly the block grid.
[[nodiscard]] bool calc_HF_GradFilter(CMapGroup& group, CMapWrap* pHF, int nLevels, float Threshold,
                                      bool ShowProgress, CMapWrap* pMask);

// nLevels passes over the map, nLevelsPerBlock sub-passes per block in each.
// A mask of another size than the block grid is warned about and its size
// used as the grid. progressMode 0: none; 1: a progress window in grid mode
// on pProgMap, or on a new grid when that is null or empty; other: pProgMap
// (which must exist) is updated without a window. pTileOrder is the
// caller's tile-order flag, read and inverted before each pass (set: the
// tiles from the last to the first); null uses one of the call's own.
[[nodiscard]] bool calc_HF_CurvFilter(CMapGroup& group, CMapWrap* pHF, int nLevels, int nLevelsPerBlock, float Threshold,
                                      int progressMode, CMapWrap* pMask, CMapWrap* pProgMap, bool* pTileOrder);

// The same with the block edge given (above 0), for callers whose mask pixels
// stand for blocks of a known edge whatever the map's size.
[[nodiscard]] bool calc_HF_CurvFilterBlocks(CMapGroup& group, CMapWrap* pHF, int blockSize, int nLevels, int nLevelsPerBlock,
                                            float Threshold, int progressMode, CMapWrap* pMask, CMapWrap* pProgMap,
                                            bool* pTileOrder);

// nLevels chequerboard passes over the disc of radius rad around (xpos,
// ypos), with the curvature threshold. No busy flag, progress or abort.
[[nodiscard]] bool calc_HF_CurvFilterAreaRad(CMapWrap* pHF, int xpos, int ypos, int rad, int nLevels,
                                             float Threshold);

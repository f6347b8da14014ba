#pragma once
// Channel erosion: short flow paths start at random points in the blocks a
// byte mask selects, walk downhill from pixel to pixel, and record a lowering
// of each pixel left and a half as large raising of each pixel entered. One
// pass (a level) gathers its changes in a delta map, smooths it where paths
// ran and adds it to the height field. Each mask pixel stands for a block of
// G x G height-field pixels, G being the mask's horizontal scale, and holds
// the number of levels its block still receives.
//
// Start points are drawn from the process-wide generator (base/M4TRMath.h);
// a fixed seed and call sequence repeat a result.
#include "base/ValueTypes.h"

class CMapGroup;
class CMapWrap;

// The engine. The mask (one byte per pixel, scale G >= 1, ceil(W/G) x
// ceil(H/G) pixels) is consumed: every non-zero pixel loses one per level,
// so it is all 0 afterwards. MinLength: steps before a path starts eroding;
// MaxLength: steps per path; DeltaHF: erosion factor; MemDecay has no
// effect; BlurDir forbids two successive steps in one direction. Holds the
// busy flags of the height field and the mask. False after a failure or an
// abort; levels already applied stay.
[[nodiscard]] bool calc_HF_ErodeChannelEx(CMapGroup& group, CMapWrap* pHF, CMapWrap* pMask, int MinLength, int MaxLength, float DeltaHF,
                                          float MemDecay, bool BlurDir, bool ShowProgress);

// The whole height field, MaxCycles levels (held to 0..255) in blocks of 32.
[[nodiscard]] bool calc_HF_ErodeChannel(CMapGroup& group, CMapWrap* pHF, int MaxCycles, int MinLength, int MaxLength, float DeltaHF,
                                        float MemDecay, bool BlurDir, bool ShowProgress);

// The levels of each block from the design map's erosion layer:
// LevelMultiplier x (erosion byte + LevelOffset), held to 0..255, one mask
// pixel per design-map pixel and blocks of (height-field width / design-map
// width).
[[nodiscard]] bool calc_HF_ChannelPass(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDM, int LevelMultiplier, int LevelOffset,
                                       int MinLength, int MaxLength, float DeltaHF, float MemDecay, bool BlurDir);

// The engine's step for the blocks of a rectangle (height-field pixels,
// inclusive): traces the paths that start there into the delta map and marks
// the blocks they cross with 2 in the result map (the mask's size, scale G).
// The height field is only read. 0 on success, -1 on failure or abort.
int calc_HF_CalcChannelOverlay(CMapGroup& group, CMapWrap* pHF, CMapWrap* pDelta, CMapWrap* pResult, CMapWrap* pMask, const rect32& rect,
                               int MinLength, int MaxLength, float DeltaHF, float MemDecay, bool BlurDir);

// Erodes the disc of radius Radius around (xPos, yPos) on a copy at half
// resolution (every second pixel of the square of MaxLength + Radius around
// it) and adds the change, interpolated back, to the height field.
[[nodiscard]] bool calc_HF_ErodeChannelAreaRad(CMapGroup& group, CMapWrap* pHF, int xPos, int yPos, int Radius, int MaxCycles,
                                               int MinLength, int MaxLength, float DeltaHF, float MemDecay,
                                               bool BlurDir);

#pragma once
// The water flooding engine: water of one type and level spreads from seed
// pixels over every connected pixel whose ground lies at or below the level;
// the dry pixels it touches become its shore. The test map "AuxWM" holds
// each pixel's flood state, and a BYTE flood-tile map (one pixel per flood
// tile of T x T height-field pixels, T its horizontal scale) says which
// tiles still have water to spread. Each pixel is decided by the pixel flood
// test (PixelFlood.h).
//
// Results: a count >= 0 of pixels flooded, or one of the codes below. All
// need the open project (abort flag, throttle) and run on the calculation
// thread, the callers holding the maps' busy flags.
#include <cstdint>
#include <vector>

// What a flood gives instead of a count.
enum FloodEngineCode : int
{
    kFloodMetSea = -1,      // lake water met sea
    kFloodCancelled = -2,   // the user cancelled the calculation
    kFloodNoMap = -3,       // a map is not initialised or cannot be made
    kFloodPixelFailed = -4, // a pixel could not be read or written
};

class CMapGroup;
class CMapWrap;

// Inclusive pixel bounds of a flood; the engine grows it to enclose what it
// flooded plus one pixel.
struct FloodBox
{
    int x0 = 0;
    int x1 = 0;
    int y0 = 0;
    int y1 = 0;
};

// Marks the tiles of the box pending and floods until nothing spreads, block
// by block over the water map's mosaic tiles in serpentine order. A limit
// above 0 ends the run once more pixels than that were flooded. The tile
// map is made (ceil(width / 64) x ceil(height / 64), scale 64) unless it is
// a BYTE map already, whose states are kept.
[[nodiscard]] int MapGroup_WM_RunFlood_Tiled(CMapGroup& group, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM,
                                             FloodBox& box, CMapWrap* pByteMap, int64_t limit);

// The same flood from one seed pixel that holds its water already (state
// 1), of a body that writes the water map (the test map holds no water
// type): the flood tiles the water reached run side by side on the thread
// manager's workers, round after round, and the maps and the count come out
// as the tiled flood gives them. The tiles it ran are marked done in the
// flood-tile map (a BYTE map whose scale is the tile edge).
[[nodiscard]] int MapGroup_WM_RunFlood_Split(CMapGroup& group, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM, int x,
                                             int y, CMapWrap* pByteMap);

// Spreads the water of one flood tile from its pixels in state 1; an id
// filter other than 0 lets only that water body's pixels spread. Tiles that
// the water enters are marked pending.
[[nodiscard]] int MapGroup_WM_FloodTile(CMapGroup& group, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM, int tx,
                                        int ty, FloodBox& box, uint16_t idFilter, CMapWrap* pByteMap);

// Floods one water body of type 10, 20 or 30 (other types give 0) from
// (x, y) up to the level. Mode 0 writes straight into the water map as a
// new water body; mode 1 tests and commits as a new body only when the count
// lies within minPixels..maxPixels (0: no bound); other modes only test.
// Test pixels are reset afterwards, a failed test's to failType. Gives the
// count (also when out of bounds), 0 when nothing could start. A given
// flood-tile map is used and left marked (the caller zeroes it), else a
// temporary one is made. pNewBodyId receives the id of a body this call
// added (0 when none). pMarked receives the pixel bounds of the flood: the
// tiles it marked in a clean flood-tile map all lie within them (x0 > x1
// when it marked none). readWholeTiles makes every run of a flood tile read
// the whole tile for its pixels in state 1, as the first run of each does
// (the same flood either way; tests compare the two).
[[nodiscard]] int MapGroup_WM_FloodLake(CMapGroup& group, CMapWrap* pHF, CMapWrap* pWM, CMapWrap* pAuxWM, int x,
                                        int y, float level, int minPixels, int maxPixels, uint8_t type,
                                        uint8_t mode, uint8_t failType, CMapWrap* pByteMap = nullptr,
                                        uint16_t* pNewBodyId = nullptr, FloodBox* pMarked = nullptr,
                                        bool readWholeTiles = false);

// Makes the project's test map "AuxWM" afresh for the height field. False
// without such a map (no report) or when it cannot be made.
[[nodiscard]] bool MapGroup_WM_ClearTests(CMapGroup& group);

// Takes the given water bodies out of the water map (id 0, no water, level
// -1e10) and out of the project's water-body list. False when a pixel could
// not be read or written.
bool WM_RemoveBodies(CMapGroup& group, CMapWrap& wm, const std::vector<uint16_t>& ids);

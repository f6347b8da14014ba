#pragma once
// The project's attributes map "AM": one land-type code per pixel from the
// design map, height field, water map and salinity map, calculated tile by
// tile on the thread manager's workers through the registered tile function
// "calc.AM.GenTile". A map finer than the height field (AM.AM_in_HF > 1) is
// made in two passes: a survey at height-field resolution, then the fine map,
// whose pixels may only take land types the survey found nearby.

class CMapGroup;
class CVar;
struct TileInfo;

// The tiling of one pass over an nx x ny map: tile size (the mosaic's tile
// size, else 512), block size (about 64 blocks along the longer side, never
// more than a tile) and the progress grid (one cell per block).
struct AMTilePlan
{
    int TileSize = 512;
    int BlockSize = 1;
    int TilesX = 0;
    int TilesY = 0;
    int GridX = 0;
    int GridY = 0;
};
AMTilePlan calc_AM_PlanTiles(int nx, int ny, int mosaicTileSize);
// The block size of the survey pass: that of the fine map scaled down by
// AM_in_HF, at least 1.
int calc_AM_SurveyBlockSize(int blockSize, int amInHF);

// One tile of the attributes map, the body of "calc.AM.GenTile": tile.Maps
// holds AM, HF, DM, WM, WS and the survey mask in that order (the last four
// may be null), r = amInHF. False after a failed lock or pixel (both
// reported) or an abort (silent).
[[nodiscard]] bool calc_AM_GenTile2(const TileInfo& tile, int amInHF, int blockSize);

// Calculates the attributes map of the project given; run on the calculation
// thread.
// After success "TX" and the alpha maps are stale and the step "GenAM" done;
// after a failure the project has no attributes map.
[[nodiscard]] bool calc_AM_GenMap(CMapGroup& group);

// The registered names "calc.AM.GenMap" and "calc.AM.GenTile".
bool qelfunc_calc_AM_GenMap(CVar* pRval, CVar* pArgs);
bool qelfunc_calc_AM_GenTile(CVar* pRval, CVar* pArgs);

#pragma once
// Area operations on maps of any type: zero a rectangle, resample a map to a
// new size (bilinear), copy a rectangle from one map into another or crop a
// map in place. They need the open project (its progress) and hold the busy
// flags of the maps they work on for the whole pixel walk.
//
// Flags of resize and copy: bit 0 shows a progress box of the operation's
// own (no Cancel), else bit 1 reports to the project's progress window as a
// calculation stage (an abort there stops the walk); with neither no
// progress is shown and nothing can abort.
#include <cstdint>

#include "maps/MapAreaBlocks.h"

class CMapGroup;
class CMapWrap;

// Sets every pixel of x0..x0+nx-1, y0..y0+ny-1 to zero bytes. A rectangle
// that is not wholly inside the map writes nothing.
[[nodiscard]] bool calc_map_ZeroArea(CMapWrap* pMap, int x0, int y0, int nx, int ny);

// Resamples the source to nx x ny (each at least 2) into the destination, or
// in place when the destination is null or the source itself. The result
// covers the same ground: its horizontal scale is the source's times
// sqrt(source pixels / (nx x ny)) when it is created here. A destination of
// the requested size is written as it is (it must be of the source's type);
// one of another size is re-created. In place, a file mosaic stays a file
// mosaic with its file, format and tile size. The map layer's resample
// (maps/MapResample.h) under its registered name.
[[nodiscard]] bool calc_map_Resize(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags);

// Copies the source's sx0..sx0+snx-1, sy0..sy0+sny-1 to (dx0, dy0) of the
// destination, created at snx x sny when it is not initialised. A wrapping
// source is read across its edges, a wrapping destination written across
// its edges (the size cut to what fits from the origin). With the source as
// destination the map is cropped to the area.
[[nodiscard]] bool calc_map_CopyArea(CMapGroup& group, CMapWrap* pSrc, int sx0, int sy0, int snx, int sny,
                                     CMapWrap* pDst, int dx0, int dy0, uint32_t flags);

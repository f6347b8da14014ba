#pragma once
// Resampling a map to a new size (bilinear), which the project needs when it
// saves, exports or lays out maps and the calculations offer by name. Needs
// the open project (the maps shell's); progress goes through the maps shell,
// which runs the resample (IMapsShell::ResampleMap) so that tests can stand
// in for it.
#include <cstdint>

#include "maps/MapAreaBlocks.h"

class CMapWrap;

// Resamples the source to nx x ny (each at least 2) into the destination, or
// in place when the destination is null or the source itself. The result
// covers the same ground: its horizontal scale is the source's times
// sqrt(source pixels / (nx x ny)) when it is created here. A destination of
// the requested size is written as it is (it must be of the source's type);
// one of another size is re-created. In place, a file mosaic stays a file
// mosaic with its file, format and tile size. Flags are MAPAREA_*. Failures
// are reported as calc_map_Resize's, the name it is offered by.
[[nodiscard]] bool maps_ResampleMap(CMapWrap* pSrc, CMapWrap* pDst, int nx, int ny, uint32_t flags);

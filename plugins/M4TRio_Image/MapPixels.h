#pragma once
// The bytes of a map's pixels moved between the map and a raster, a row at a
// time through the host's scan-line pointers. A map in memory lends its rows
// directly; a mosaic's rows run across its tiles, each locked only while its
// part of the row is copied. The raster has the map's pixel size as its
// channels. The raster runs top down and the map bottom up, so image row y is
// map row height - 1 - y. Reports nothing itself: the caller says what a refusal means.
#include "imagecodec/Raster.h"
#include "host/qel_api.h"

// The whole map into the raster, sized to fit; false when a row is refused.
[[nodiscard]] bool MAPPIXELS_Read(qelVar hMap, Raster& raster);
// The raster into a map of its size and pixel size.
[[nodiscard]] bool MAPPIXELS_Write(qelVar hMap, const Raster& raster);

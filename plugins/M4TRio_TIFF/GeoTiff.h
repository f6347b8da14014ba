#pragma once
// The GeoTIFF step of a TIFF load: the model tags and the GeoKeys of the
// first directory give the map's horizontal scale in metres per pixel, a
// vertical scale for the samples and, when the caller passes a store, the
// project's georeference.
#include <cstdint>

#include "TiffReader.h"

namespace tiff
{
// Items of the project's "Georeferencing" list, by dotted name and host
// type id (6 signed 16-bit, 10 double, 105 unsigned 16-bit).
class GeorefStore
{
  public:
    virtual ~GeorefStore() = default;
    virtual void Set(const char* name, int32_t typeId, const void* value) = 0;
};

struct GeoScales
{
    float Horizontal = 1.0f;
    float Vertical = 1.0f;
};

// The UTM zone of an EPSG projected coordinate system code: positive in the
// north, negative in the south, 0 when the code names no UTM zone.
int32_t UtmZoneOfProjectedCS(uint32_t code);

// False when the load must stop (reported). store may be null.
bool ReadGeoTiff(Reader& reader, Channel& channel, GeorefStore* store, GeoScales& scales);
} // namespace tiff

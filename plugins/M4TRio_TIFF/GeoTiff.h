#pragma once
// The GeoTIFF step of a TIFF load: the model tags and the GeoKeys of the
// first directory give the map's horizontal scale in metres per pixel, a
// vertical scale for the samples and, when the caller passes a store, the
// project's georeference.
//
// What the step cannot use and goes on without (a tag it cannot read, a key
// it does not know) is a note in the log. Where that changes the result (a
// scale, position or height unit the file holds but the map does not take),
// the load tells the user once, after it succeeded (NotTakenText).
#include <cstdint>
#include <string>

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
    // Why the file's model scale, its tie point (only when a store was
    // passed) or its height unit was not taken; empty when it was, or when
    // the file holds none.
    std::string ScaleNotTaken;
    std::string PositionNotTaken;
    std::string HeightUnitNotTaken;
};

// The UTM zone of an EPSG projected coordinate system code: positive in the
// north, negative in the south, 0 when the code names no UTM zone.
int32_t UtmZoneOfProjectedCS(uint32_t code);

// False when the load must stop (reported). store may be null.
bool ReadGeoTiff(Reader& reader, Channel& channel, GeorefStore* store, GeoScales& scales);

// The text that tells what of the file the loaded map does not take, and
// what it has instead; empty when it took everything the file holds.
std::string NotTakenText(const std::string& file, const GeoScales& scales);
} // namespace tiff

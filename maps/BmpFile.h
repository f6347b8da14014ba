#pragma once
// Maps from and to BMP files through our own codec (imagecodec/BmpCodec.h),
// so that the program can load the texture images of materials without an
// image-file plug-in.
#include <string>

#include "imagecodec/BmpCodec.h"

class CMapWrap;

// Loads the image into the map as map type 3 (RGB) or 30 (terrain normals,
// each byte b stored as the signed value b - 128), in RAM, with the scale and
// wrap flag given. Grey images are repeated into colour and alpha is dropped.
// The map keeps its old content when the file cannot be read. The map runs
// bottom up: the image's top row is the map's last row.
[[nodiscard]] bool BMP_LoadMapFile(const std::string& path, CMapWrap& map, int mapType, float horizScale, bool wrap);
// Writes a map of type 3 or 30 as a 24-bit image (the inverse of the load).
[[nodiscard]] bool BMP_SaveMapFile(const std::string& path, CMapWrap& map);
